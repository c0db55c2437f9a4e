// A dialog for the Win32 window tests: a template with one control of each
// standard class, a message map that records what reaches it, and a script
// of steps that run on the UI thread while the system's modal loop runs.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Afx.h"

namespace tarvex::wintest {

inline constexpr int kComboId = 1001;
inline constexpr int kEditId = 1002;
inline constexpr int kButtonId = 1003;
inline constexpr int kSpinId = 1004;
inline constexpr int kTileId = 1005;
inline constexpr UINT kIconId = 77;
inline constexpr UINT kStepMessage = WM_APP + 1;
inline constexpr UINT kPostedMessage = WM_APP + 2;
inline constexpr UINT_PTR kWatchdogTimer = 99;
inline constexpr UINT_PTR kTickTimer = 5;
inline constexpr INT_PTR kWatchdogResult = -2;

// The test template: a bold 10-point dialog with a combo box, a label, an
// edit, a push button, an up-down control, an icon and a tile, and OK.
[[nodiscard]] tarvex::platform::DialogTemplate TestTemplate();

struct Posted {
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;
};

// The dialog keeps its own copy of the template it runs (a base, so that
// it exists before the dialog's constructor takes its address).
struct TemplateCopy {
    tarvex::platform::DialogTemplate tmpl;
};

class ScriptedDialog : private TemplateCopy, public CDialog {
  public:
    using Step = std::function<void(ScriptedDialog&)>;
    explicit ScriptedDialog(tarvex::platform::DialogTemplate t)
        : TemplateCopy{std::move(t)}, CDialog(tmpl, nullptr) {}

    // Runs in OnInitDialog, after the base's.
    Step onInit;
    // Step i runs when kStepMessage with wParam i arrives; step 0 is posted
    // at the end of OnInitDialog, so it runs inside the modal loop.
    std::vector<Step> steps;
    // Asks for step i through the message queue.
    void Next(std::size_t i) { PostMessage(kStepMessage, i, 0); }

    // What reached the map.
    int buttonClicks = 0;
    int comboChanges = 0;
    std::vector<NMUPDOWN> deltas;
    LRESULT deltaResult = 0;  // the answer to UDN_DELTAPOS (non-zero cancels)
    std::vector<UINT> sysCommands;
    int deviceChanges = 0;
    std::vector<Posted> posted;
    std::function<void(ScriptedDialog&, const Posted&)> onPosted;
    UINT_PTR tickTimer = kTickTimer;  // the id whose ticks are counted
    std::atomic<int> ticks{0};
    std::vector<DWORD> tickThreads;
    std::atomic<bool> tickAfterKill{false};
    std::atomic<bool> killReturned{false};
    std::function<void(ScriptedDialog&)> onTick;
    DWORD uiThread = 0;
    std::vector<std::pair<int, int>> sizes;  // the client sizes WM_SIZE told of

    // A dialog that lays itself out: OnSize puts the push button at the
    // bottom right of the client area, in layoutFont. With
    // keepsLayoutOnDpiChange OnInitDialog asks to keep that layout on a DPI
    // change (the answer in dpiScalingOff).
    bool laysOut = false;
    bool keepsLayoutOnDpiChange = false;
    bool dpiScalingOff = false;
    CFont layoutFont;
    // What the dialog manager of Windows 10 1703 and later does in its
    // default handling of WM_DPICHANGED unless it was turned off: every
    // control back to its template's place, in the template's font. Wine's
    // dialog manager does nothing there, so the test dialog does it.
    bool actAsDialogManager = false;
    HFONT templateFont = nullptr;
    // "layout" for each layout, "default" for each default handling of a DPI
    // change.
    std::vector<std::string> events;
    [[nodiscard]] static CRect LayoutPlace(int cx, int cy) {
        return CRect(cx - 60, cy - 24, cx - 10, cy - 4);
    }

  protected:
    BOOL OnInitDialog() override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnButton();
    void OnComboChange();
    void OnSpinDelta(NMHDR* header, LRESULT* result);
    void OnSysCommand(UINT id, LPARAM lParam);
    BOOL OnDeviceChange(UINT eventType, DWORD_PTR data);
    void OnTimer(UINT_PTR id);
    void OnSize(UINT type, int cx, int cy);
    LRESULT OnStep(WPARAM index, LPARAM);
    LRESULT OnPosted(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};

}  // namespace tarvex::wintest
