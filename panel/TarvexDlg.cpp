// The panel's members, data exchange, dispatch table, start-up and stop.
#include "panel/TarvexDlg.h"

#include "TarvexVersion.h"
#include "link/LinkWorker.h"
#include "panel/AboutDlg.h"
#include "panel/PanelLogic.h"
#include "panel/Recording.h"
#include "protocol/WireCodes.h"

using namespace tarvex;

namespace {

// The panel's keys: Ctrl+T opens the trend window; the keyboard Stop
// (panel::kStopKey) chooses Stop from any focus.
constexpr ACCEL kPanelShortcuts[] = {
    {FVIRTKEY | FCONTROL, 'T', IDM_TRENDS},
    {FVIRTKEY, panel::kStopKey, IDM_KEYBOARD_STOP},
};

}  // namespace

CTarvexDlg::CTarvexDlg(CWnd* parent)
    : CDialog(IDD, parent),
      m_hIcon(AfxGetApp() ? AfxGetApp()->LoadIcon(IDR_MAINFRAME) : LoadIconResource(IDR_MAINFRAME)),
      m_rcClient{} {}

// The worker is stopped in OnDestroy; m_worker's own destructor covers a
// panel whose window was never created (and is stopped before the recording
// and the tap go, being declared after them).
CTarvexDlg::~CTarvexDlg() = default;

void CTarvexDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, IDC_PORT, m_cbPort);
    DDX_Control(dx, IDC_MODE_STOP, m_btnStop);
    DDX_Control(dx, IDC_MODE_READY, m_btnReady);
    DDX_Control(dx, IDC_MODE_START, m_btnStart);
    DDX_Control(dx, IDC_THROTTLE, m_throttleStick);
    DDX_Text(dx, IDC_ENGINE_STATUS, m_strEngineStatus);
    DDX_Text(dx, IDC_ERROR_CODE, m_strErrorCode);
    DDX_Text(dx, IDC_RPM, m_strRpm);
    DDX_Text(dx, IDC_TEMP, m_strTemp);
    DDX_Text(dx, IDC_PUMP_VOL, m_strPumpVol);
    DDX_Text(dx, IDC_PWR_VOL, m_strPwrVol);
    DDX_Text(dx, IDC_RC_VOL, m_strRcVol);
    DDX_Text(dx, IDC_THROTTLE_PERCENT, m_strThrottle);
    DDX_Text(dx, IDC_SWITCH, m_strSwitch);
    DDX_Text(dx, IDC_MAX_PUMP_VOL, m_strMaxPumpVol);
    DDX_Text(dx, IDC_MAX_RPM, m_strMaxRpm);
    DDX_Text(dx, IDC_IGN_PUMP_VOL, m_strIgnPumpVol);
    DDX_Text(dx, IDC_RPM_ACC, m_strRpmAcc);
    DDX_Control(dx, IDC_EXHAUST_AIR, m_btnExhaustAir);
    DDX_Control(dx, IDC_TEST_GLOW_PLUG, m_btnTestGlowPlug);
    DDX_Control(dx, IDC_TEST_FUEL_VALVE, m_btnTestFuelValve);
    DDX_Control(dx, IDC_TEST_IGNI_VALVE, m_btnTestIgniValve);
    DDX_Control(dx, IDC_TEST_PUMP, m_btnTestPump);
    DDX_Control(dx, IDC_TEST_STARTER, m_btnTestStarter);
    DDX_Text(dx, IDC_CURRENT, m_strCurrent);
    DDX_Control(dx, IDC_ENABLE_CTRL, m_btnEnableCtrl);
    DDX_Text(dx, IDC_PROTOCOL_VERSION, m_strProtocolVersion);
    DDX_Control(dx, IDC_UPDATE_RATE, m_cbUpdateRate);
}

// clang-format off
BEGIN_MESSAGE_MAP(CTarvexDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_DEVICECHANGE()
    ON_WM_QUERYDRAGICON()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_MESSAGE(WM_ECU_UPDATE, &CTarvexDlg::OnEcuUpdate)
    ON_MESSAGE(WM_LINK_STATUS, &CTarvexDlg::OnLinkStatus)
    ON_MESSAGE(WM_LINK_NEW_CONTROLLER, &CTarvexDlg::OnNewController)
    ON_MESSAGE(WM_RECORDING_ENDED, &CTarvexDlg::OnRecordingEnded)
    ON_MESSAGE(WM_PORT_LIST_READ, &CTarvexDlg::OnPortListRead)
    ON_WM_CTLCOLOR()
    ON_CBN_SELCHANGE(IDC_PORT, &CTarvexDlg::OnPortChange)
    ON_CBN_CLOSEUP(IDC_PORT, &CTarvexDlg::OnPortListClosed)
    ON_WM_TIMER()
    ON_STN_CLICKED(IDC_MODE_STOP, &CTarvexDlg::OnModeStop)
    ON_STN_CLICKED(IDC_MODE_READY, &CTarvexDlg::OnModeReady)
    ON_STN_CLICKED(IDC_MODE_START, &CTarvexDlg::OnModeStart)
    ON_CONTROL(EN_CHANGE, IDC_THROTTLE, &CTarvexDlg::OnThrottleChange)
    ON_BN_CLICKED(IDC_EXHAUST_AIR, &CTarvexDlg::OnExhaustAir)
    ON_BN_CLICKED(IDC_TEST_GLOW_PLUG, &CTarvexDlg::OnTestGlowPlug)
    ON_BN_CLICKED(IDC_TEST_FUEL_VALVE, &CTarvexDlg::OnTestFuelValve)
    ON_BN_CLICKED(IDC_TEST_IGNI_VALVE, &CTarvexDlg::OnTestIgniValve)
    ON_BN_CLICKED(IDC_TEST_PUMP, &CTarvexDlg::OnTestPump)
    ON_BN_CLICKED(IDC_TEST_STARTER, &CTarvexDlg::OnTestStarter)
    ON_NOTIFY(UDN_DELTAPOS, IDC_IGN_PUMP_SPIN, &CTarvexDlg::OnIgnPumpDeltaPos)
    ON_NOTIFY(UDN_DELTAPOS, IDC_RPM_ACC_SPIN, &CTarvexDlg::OnRpmAccDeltaPos)
    ON_WM_SIZE()
    ON_BN_CLICKED(IDC_ENABLE_CTRL, &CTarvexDlg::OnEnableCtrl)
    ON_CBN_SELCHANGE(IDC_UPDATE_RATE, &CTarvexDlg::OnUpdateRateChange)
    ON_ACCELERATOR(IDM_TRENDS, &CTarvexDlg::OnTrends)
    ON_ACCELERATOR(IDM_KEYBOARD_STOP, &CTarvexDlg::OnKeyboardStop)
END_MESSAGE_MAP()
// clang-format on

void CTarvexDlg::ResetReadouts() {
    // The list shows the rate that the link keeps asking for: the chosen rate
    // outlives a port change, so showing "20Hz" here would show a rate that
    // is not the one requested. Selecting sends no notification, so the
    // chosen rate itself stays as it is.
    m_cbUpdateRate.SetCurSel(panel::RateEntryFor(m_link.rateSelection, m_cbUpdateRate.GetCount()));
    m_strEngineStatus.Empty();
    m_strErrorCode.Empty();
    m_strRpm.Empty();
    m_strTemp.Empty();
    m_strPumpVol.Empty();
    m_strRcVol.Empty();
    m_strPwrVol.Empty();
    m_strCurrent.Empty();
    m_strThrottle.Empty();
    m_strSwitch.Empty();
    m_strMaxPumpVol.Empty();
    m_strIgnPumpVol.Empty();
    m_strMaxRpm.Empty();
    m_strRpmAcc.Empty();
    UpdateData(FALSE);
}

BOOL CTarvexDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The panel scales its controls and fonts to its client size (OnSize),
    // also when the scale of its monitor changes.
    KeepOwnLayoutOnDpiChange();

    m_trends.Install(*this);
    SetAccelerators(kPanelShortcuts);
    if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
        AddRecordingMenuItems(*systemMenu);  // before the About entry, which ends the menu
        CString aboutText;
        LoadStringResource(IDS_ABOUTBOX, aboutText);
        if (!aboutText.IsEmpty()) {
            systemMenu->AppendMenu(MF_SEPARATOR);
            systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutText);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(LoadIconResource(IDR_MAINFRAME, GetSystemMetrics(SM_CXSMICON)), FALSE);
    SetWindowText("Tarvex V" TARVEX_VERSION);  // with the recording, if any, below

    ResetReadouts();
    SetActionButtonsEnabled(FALSE);

    // The I/O contexts start cleared; they need no events here, since nothing
    // ever waits on them.
    m_ovRead = IoContext{};
    m_ovWrite = IoContext{};

    GetClientRect(&m_rcClient);

    m_btnStop.SetCaption("Stop", panel::kTileIdle);
    m_btnReady.SetCaption("Ready", panel::kTileIdle);
    m_btnStart.SetCaption("Start", panel::kTileIdle);

    m_throttleStick.SetMax(1000);
    m_throttleStick.SetPos(0);

    // The first listed port is taken when the first reading arrives; the
    // worker waits for a name until then.
    StartPortListReader();
    RequestPortList();

    // The port lock exists from construction on (count 1, free): nothing can
    // take it before the worker starts.
    StartLinkWorker(*this, m_worker);
    if (m_pendingRecordFile) {
        StartRecording(std::move(m_pendingRecordFile), std::move(m_strPendingRecordPath));
    }
    ShowRecordingState();

    ShowWindow(SW_SHOWMAXIMIZED);
    return TRUE;
}

void CTarvexDlg::OnSysCommand(UINT id, LPARAM lParam) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
        return;
    }
    if ((id & 0xFFF0) == IDM_TRENDS) {
        OnTrends();
        return;
    }
    if ((id & 0xFFF0) == IDM_OPEN_RECORD) {
        m_trends.OpenRecord(*this);
        return;
    }
    if (OnRecordingCommand(id & 0xFFF0)) {
        return;
    }
    CDialog::OnSysCommand(id, lParam);
}

void CTarvexDlg::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    CRect client;
    GetClientRect(&client);
    const panel::Point at = panel::CentredIconOrigin(
        client.Width(), client.Height(), GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    dc.DrawIcon(at.x, at.y, m_hIcon);
}

HCURSOR CTarvexDlg::OnQueryDragIcon() {
    return m_hIcon;
}

void CTarvexDlg::OnDestroy() {
    m_trends.Destroy();
    CDialog::OnDestroy();
    // Nothing of the link acts after this returns: the worker honours the
    // stop at every pause and port call, and the wait ends with its thread.
    m_worker.Stop();
    // With the link closed, a reading under way costs the engine nothing:
    // it is waited for here, and nothing is posted after.
    StopPortListReader();
    // The link is closed: no tick waits for the writers any more.
    FinishRecordingsAtClose();
}

// Only the current controller's own report counts: a state read from a port
// that was left, or none yet, asks nothing. A controller that fell silent
// keeps its last report (its engine may still run) until the panel moves to
// another controller.
bool CTarvexDlg::EndingNeedsConfirmation() const {
    const std::uint32_t state = m_link.HasReported(wire::kStatusFrame)
                                    ? m_link.engineState.load()
                                    : m_lastReportedEngineState.value_or(0);
    return panel::EndingNeedsConfirmation(m_hPort.IsOpen(), state);
}

void CTarvexDlg::OnOK() {
    if (EndingNeedsConfirmation()) {
        return;  // a stray Enter on a readout
    }
    CDialog::OnOK();
}

void CTarvexDlg::OnCancel() {
    if (EndingNeedsConfirmation()) {
        return;  // a stray Esc
    }
    CDialog::OnCancel();
}

void CTarvexDlg::OnClose() {
    if (EndingNeedsConfirmation()) {
        // One question at a time: a close asked for while it is open (a
        // posted WM_CLOSE) waits for its answer. The transmit tick and the
        // refresh go on while it is open.
        if (m_bAskingToClose) {
            return;
        }
        m_bAskingToClose = true;
        const int answer = MessageBox(m_hWnd, panel::kCloseQuestion, panel::kCloseQuestionCaption,
                                      MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
        m_bAskingToClose = false;
        if (answer != IDYES || m_hWnd == nullptr) {
            return;
        }
    }
    EndDialog(IDCANCEL);
}

void CTarvexDlg::SetActionButtonsEnabled(BOOL enabled) {
    m_btnExhaustAir.EnableWindow(enabled);
    m_btnTestGlowPlug.EnableWindow(enabled);
    m_btnTestFuelValve.EnableWindow(enabled);
    m_btnTestIgniValve.EnableWindow(enabled);
    m_btnTestPump.EnableWindow(enabled);
    m_btnTestStarter.EnableWindow(enabled);
}
