// The control panel: one modal dialog that shows the controller's telemetry,
// turns the operator's actions into commands for the link, lists the serial
// ports and owns the link to the controller.
//
// Threads: everything here runs on the UI thread except the link worker,
// which uses the link members (m_dwWorkerThreadId to m_ovWrite,
// m_strPortName, m_link) by the rules in link/LinkWorker.h, and the port
// list's reader, which only reads the system's list and posts it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/CColorButton.h"
#include "controls/CColorSlider.h"
#include "link/LinkOwner.h"
#include "link/PortListReader.h"
#include "panel/PanelLogic.h"
#include "panel/Trends.h"
#include "panel/resource.h"
#include "platform/sys/RecordFile.h"
#include "platform/sys/WorkerThread.h"
#include "platform/ui/Afx.h"
#include "protocol/EcuLink.h"
#include "record/FrameTap.h"
#include "record/RecordWriter.h"

namespace tarvex::panel {
class Recording;
}

// Posted by a recording's writer thread once it has ended; wParam is the
// recording's number.
inline constexpr UINT WM_RECORDING_ENDED = WM_USER + 4;

// Posted by the port list's reader once a reading is ready to be taken.
inline constexpr UINT WM_PORT_LIST_READ = WM_USER + 5;

class CTarvexDlg : public CDialog {
  public:
    explicit CTarvexDlg(CWnd* parent = nullptr);
    ~CTarvexDlg() override;
    CTarvexDlg(const CTarvexDlg&) = delete;
    CTarvexDlg& operator=(const CTarvexDlg&) = delete;

    enum { IDD = IDD_TARVEX_DIALOG };

    // Empties fourteen readouts (the protocol version keeps its text), shows
    // the chosen rate in the update-rate list without changing it, and
    // pushes the texts to the controls.
    void ResetReadouts();

    // Asks for the machine's serial ports to be read again and returns at
    // once; the list is rebuilt when the reading arrives (panel/PanelPorts.cpp).
    // A chosen port that is gone stays chosen (unplugged, nothing sent
    // anywhere) until it comes back or the operator picks another; only with
    // nothing chosen yet is the first listed port taken.
    void RequestPortList();
    // True from a request until the list shows a reading begun after it.
    [[nodiscard]] bool PortListPending() const noexcept;
    // Reads the list with `lister` (a test's slow one) instead of the
    // system's; before the window opens.
    void UsePortLister(tarvex::PortLister lister);

    // Shows what the link is doing now in the status line, and greys the
    // telemetry readouts while telemetry is stale.
    void RefreshLinkStatus();
    // Shows `text` in the status line, whole in the largest font that fits
    // its box, or shortened at the smallest legible font (LinkStatusLine.cpp).
    void ShowStatusText(const std::string& text);
    // What the status line has to say, whole (the line may show it shortened
    // where its box has no room for it).
    [[nodiscard]] const std::string& StatusText() const noexcept { return m_strStatusText; }

    // Recording the run (panel/PanelRecording.cpp). Given before the window
    // opens, the file is recorded into from the start.
    void RecordFromStart(std::unique_ptr<tarvex::RecordFile> file, std::string path);
    void StartRecording(std::unique_ptr<tarvex::RecordFile> file, std::string path);
    // Ends the recording under way, if any, and returns at once: its writer
    // finishes on its own thread, and the title tells how it ended when it
    // has (WM_RECORDING_ENDED).
    void StopRecording();
    [[nodiscard]] bool IsRecording() const noexcept { return m_recording != nullptr; }

    // The members, in this order.
    HICON m_hIcon;
    CComboBox m_cbPort;
    CComboBox m_cbUpdateRate;
    CColorButton m_btnStop;
    CColorButton m_btnReady;
    CColorButton m_btnStart;
    CButton m_btnExhaustAir;
    CButton m_btnTestGlowPlug;
    CButton m_btnTestFuelValve;
    CButton m_btnTestIgniValve;
    CButton m_btnTestPump;
    CButton m_btnTestStarter;
    CButton m_btnEnableCtrl;
    CColorSlider m_throttleStick;
    CString m_strEngineStatus;
    CString m_strErrorCode;
    CString m_strRpm;
    CString m_strTemp;
    CString m_strPumpVol;
    CString m_strPwrVol;
    CString m_strRcVol;
    CString m_strThrottle;
    CString m_strSwitch;
    CString m_strMaxPumpVol;
    CString m_strMaxRpm;
    CString m_strIgnPumpVol;
    CString m_strRpmAcc;
    CString m_strCurrent;
    CString m_strProtocolVersion;
    DWORD m_dwWorkerThreadId = 0;
    tarvex::PortHandle m_hPort;
    tarvex::PortLock m_hPortLock;
    tarvex::IoContext m_ovRead;
    tarvex::IoContext m_ovWrite;
    RECT m_rcClient;
    CFont m_font;
    // Where each child stood when the layout first met it, and for which
    // client size: every layout scales from there (Layout.cpp).
    tarvex::panel::LayoutReference m_layoutReference;
    CString m_strPortName;
    tarvex::EcuLink m_link;

    // What the link is doing, told by the worker (link/LinkStatus.h), and
    // what the window shows of it: the status line under the port list, its
    // font, and whether the telemetry readouts are greyed as stale.
    tarvex::LinkStatus m_linkStatus;
    // Which controller the commands are meant for (link/ControllerGate.h).
    tarvex::ControllerGate m_controllerGate;
    CFont m_fontStatus;
    BOOL m_bTelemetryStale = TRUE;

    // Recording: the worker's copy of the link record after each frame (taken by
    // the worker, see link/LinkWorker.h), the recording under way, and the
    // one asked for on the command line until the window opens.
    tarvex::record::FrameTap m_frameTap;
    std::unique_ptr<tarvex::panel::Recording> m_recording;
    // Recordings stopped whose writers have not told their end yet, by their
    // number, and the number of the one under way.
    std::map<WPARAM, std::unique_ptr<tarvex::panel::Recording>> m_endingRecordings;
    WPARAM m_nRecording = 0;
    // The writer's queue and flush period for the next recording.
    tarvex::record::WriterOptions m_recordWriterOptions;
    CFont m_fontRecordMark;
    std::unique_ptr<tarvex::RecordFile> m_pendingRecordFile;
    std::string m_strPendingRecordPath;
    // The trend window and the history it draws (Trends.cpp).
    tarvex::panel::PanelTrends m_trends;

    // The port list's reader (link/PortListReader.h), running while the
    // window exists, and the requests made of it and answered in the list.
    tarvex::PortLister m_portLister;
    std::unique_ptr<tarvex::PortListReader> m_portListReader;
    std::uint64_t m_nPortListAsked = 0;
    std::uint64_t m_nPortListShown = 0;
    // A reading that came while the operator had the list open: shown once
    // the list closes, after the pick made there.
    std::optional<std::vector<std::string>> m_deferredPortList;

    // The link worker's thread: its stop request and its end. Declared last
    // so that it is stopped before anything it uses is destroyed, should the
    // window never have been destroyed.
    tarvex::WorkerThread m_worker;

  protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // Esc and Enter end the panel only while no engine may be running.
    void OnOK() override;
    void OnCancel() override;
    // The close box, Alt+F4 and the system menu's Close: while an engine may
    // be running they ask first.
    void OnClose();

    // Start-up, painting and stop.
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnDestroy();

    // Ports and the link.
    BOOL OnDeviceChange(UINT eventType, DWORD_PTR data);
    LRESULT OnPortListRead(WPARAM wParam, LPARAM lParam);
    void OnPortChange();
    void OnPortListClosed();
    void OnTimer(UINT_PTR id);

    // Telemetry and the operator's commands.
    LRESULT OnEcuUpdate(WPARAM wParam, LPARAM lParam);
    // A recording's writer has ended (wParam: the recording's number).
    LRESULT OnRecordingEnded(WPARAM wParam, LPARAM lParam);
    LRESULT OnLinkStatus(WPARAM wParam, LPARAM lParam);
    // The port just opened leads to another controller: lock again for it.
    LRESULT OnNewController(WPARAM wParam, LPARAM lParam);
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
    void OnModeStop();
    // The keyboard Stop (panel::kStopKey), from any focus.
    void OnKeyboardStop();
    void OnModeReady();
    void OnModeStart();
    void OnThrottleChange();
    void OnExhaustAir();
    void OnTestGlowPlug();
    void OnTestFuelValve();
    void OnTestIgniValve();
    void OnTestPump();
    void OnTestStarter();
    void OnIgnPumpDeltaPos(NMHDR* notification, LRESULT* result);
    void OnRpmAccDeltaPos(NMHDR* notification, LRESULT* result);
    void OnEnableCtrl();
    void OnUpdateRateChange();
    // "Trends" in the system menu and Ctrl+T.
    void OnTrends();

    // Proportional resizing.
    void OnSize(UINT type, int cx, int cy);

    DECLARE_MESSAGE_MAP()

  private:
    void ChooseMode(std::uint8_t mode);
    // Back to the phase before "Enable Ctrl": mode and throttle 0, the stick
    // at 0, the tiles grey and disabled, "Enable Ctrl" shown, nothing
    // pending. For a change of the chosen port, before anything is sent on
    // the new one: commands meant for one controller never reach another.
    void ReturnToLockedPhase();
    [[nodiscard]] bool EndingNeedsConfirmation() const;
    [[nodiscard]] tarvex::panel::LayoutAnchor AnchorOf(CWnd& child, const char* className,
                                                       int clientWidth, int clientHeight) const;
    void SetActionButtonsEnabled(BOOL enabled);
    // Recording (panel/PanelRecording.cpp): the system menu's two items and their
    // commands (true when `id` was one of them), the rows of the frames
    // decoded since the last update, and the window title that shows it.
    void AddRecordingMenuItems(CMenu& menu);
    bool OnRecordingCommand(UINT id);
    void RecordFrames();
    void ShowRecordingInTitle(const std::string& endText);
    // The recording under way goes to the ones ending.
    void LetRecordingEnd();
    // The mark and the menu's two items as the recording stands.
    void ShowRecordingState();
    void FitRecordMarkFont();
    // At the close: waits for every writer and says on the command line how
    // each recording ended.
    void FinishRecordingsAtClose();
    // Gives the status line the largest font, up to the panel's, in which the
    // text it shows fits its rectangle, wrapped; never smaller than
    // panel::SmallestStatusHeight, where a text too long is shortened.
    void FitStatusFont();
    [[nodiscard]] std::string FitStatusText(CSize size);
    static void ShowStatusLineText(CWnd& line, const std::string& text);
    void KeepStatusLineBelowPortList();
    std::string m_strStatusText;   // what the status line has to say
    std::string m_strStatusShown;  // that, shortened if it does not fit
    CSize m_szStatusFitted{};
    std::string m_strStatusFittedFor;

    // Port changes (panel/PanelPorts.cpp): the question before leaving an
    // engine that may be running, and the list put back on the port kept.
    [[nodiscard]] bool PortChangeConfirmed();
    void ShowChosenPortInList();
    // The reader's start and end with the window; the list rebuilt from a
    // reading.
    void StartPortListReader();
    void StopPortListReader() noexcept;
    void ShowPortList(std::vector<std::string> names);

    bool m_bAskingToClose = false;       // the close question is open
    bool m_bAskingToChangePort = false;  // the port-change question is open
    // The engine state the current controller last reported (OnEcuUpdate);
    // none for a controller that has not reported one.
    std::optional<std::uint32_t> m_lastReportedEngineState;
};

static_assert(tarvex::LinkOwner<CTarvexDlg>, "the panel must provide what the link worker uses");
static_assert(tarvex::RecordsFrames<CTarvexDlg>, "the panel records the run from its frame tap");
