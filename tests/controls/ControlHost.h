// A small dialog that hosts one tile and one stick the way a panel does: its
// template holds static controls with the notify style, which the member
// objects subclass through data exchange. It records every WM_COMMAND it
// gets, and for the stick's change notifications the live value the stick
// shows at that moment.
#pragma once

#include <QImage>
#include <QPoint>
#include <functional>
#include <vector>

#include "controls/CColorButton.h"
#include "controls/CColorSlider.h"
#include "controls/PaintGeometry.h"
#include "platform/ui/Afx.h"
#include "tests/support/Input.h"

namespace tarvex::controls::test {

using namespace tarvex::test;

inline constexpr int kTileId = 1005;
inline constexpr int kStickId = 1008;
inline constexpr int kEditId = 1011;

struct RecordedCommand {
    UINT code;
    UINT id;
    LPARAM lParam;
};

class ControlHost : public CDialog {
  public:
    ControlHost();

    CColorButton m_tile;
    CColorSlider m_stick;
    std::vector<RecordedCommand> commands;  // every WM_COMMAND, in order
    std::vector<int> stickChanges;          // live value at each change notification

    // Control sizes in pixels, set after the dialog's initialisation.
    QSize tileSize{81, 63};
    QSize stickSize{90, 270};

    [[nodiscard]] int CommandsFrom(UINT id, UINT code) const;

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnStickChange();

    DECLARE_MESSAGE_MAP()
};

// Runs `body` inside the host's modal loop once the dialog is up and active,
// then ends the dialog.
void RunInHost(const std::function<void(ControlHost&)>& body,
               const std::function<void(ControlHost&)>& before = {});

// ---- Pixels ------------------------------------------------------------------

[[nodiscard]] QRgb ToQRgb(COLORREF colour);

// The first pixel of `area` that is not `colour`, as a readable message; empty
// when every pixel is.
[[nodiscard]] std::string FirstPixelNot(const QImage& image, const Rect& area, COLORREF colour);

// Text drawn by the framework's own context the way both controls draw it:
// `box` filled with `background`, then `text` centred on one line in
// `textColour`, transparent, in bold italic Times New Roman of `fontHeight`.
[[nodiscard]] QImage ReferenceText(QSize size, const Rect& box, COLORREF background,
                                   COLORREF textColour, const char* text, int fontHeight);

// The first pixel of `area` where the two images differ; empty when none does.
[[nodiscard]] std::string FirstDifference(const QImage& actual, const QImage& expected,
                                          const Rect& area);

// Pixels of `area` that are not `colour`.
[[nodiscard]] int CountNot(const QImage& image, const Rect& area, COLORREF colour);

}  // namespace tarvex::controls::test
