// The control panel: one modal dialog that shows the controller's telemetry,
// turns the operator's actions into commands for the link, lists the serial
// ports and owns the link to the controller.
//
// Threads: everything here runs on the UI thread except the link worker,
// which uses the link members (m_dwWorkerThreadId to m_ovWrite,
// m_strPortName, m_link) by the rules in link/LinkWorker.h.
#pragma once

#include "controls/CColorButton.h"
#include "controls/CColorSlider.h"
#include "link/LinkOwner.h"
#include "panel/PanelLogic.h"
#include "panel/Trends.h"
#include "panel/resource.h"
#include "platform/sys/WorkerThread.h"
#include "platform/ui/Afx.h"
#include "protocol/EcuLink.h"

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

    // Rebuilds the port list from the machine's serial ports and repairs the
    // choice: a chosen port that is gone gives way to the first listed one.
    void RefreshPortList();

    // Shows what the link is doing now in the status line, and greys the
    // telemetry readouts while telemetry is stale.
    void RefreshLinkStatus();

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
    CFont m_fontStatus;
    BOOL m_bTelemetryStale = TRUE;

    // The trend window and the history it draws (Trends.cpp).
    tarvex::panel::PanelTrends m_trends;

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
    void OnPortChange();
    void OnTimer(UINT_PTR id);

    // Telemetry and the operator's commands.
    LRESULT OnEcuUpdate(WPARAM wParam, LPARAM lParam);
    LRESULT OnLinkStatus(WPARAM wParam, LPARAM lParam);
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
    void OnModeStop();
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
    // Closes the open port, if any, under the port lock; true when one was open.
    bool ClosePort();
    // Gives the status line the largest font in which its longest text fits
    // its rectangle, wrapped.
    void FitStatusFont();
    CSize m_szStatusFitted{};
    std::string m_strStatusFittedFor;

    bool m_bAskingToClose = false;  // the close question is open
};

static_assert(tarvex::LinkOwner<CTarvexDlg>, "the panel must provide what the link worker uses");
