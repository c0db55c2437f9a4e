// The refresh of the readouts and the operator's commands. No handler here
// writes to the port: each sets a command field of m_link, and the next
// transmit tick sends it.
#include <array>
#include <cstddef>

#include "link/LinkWorker.h"
#include "panel/PanelLogic.h"
#include "panel/TarvexDlg.h"
#include "platform/sys/Trace.h"
#include "protocol/ReadoutTexts.h"
#include "protocol/WireCodes.h"

using namespace tarvex;

namespace {

// The text member of each readout, in the order of kReadoutRules.
constexpr std::array<CString CTarvexDlg::*, kReadoutCount> kReadoutMembers = {
    &CTarvexDlg::m_strEngineStatus, &CTarvexDlg::m_strErrorCode,  &CTarvexDlg::m_strSwitch,
    &CTarvexDlg::m_strRpm,          &CTarvexDlg::m_strTemp,       &CTarvexDlg::m_strRcVol,
    &CTarvexDlg::m_strPwrVol,       &CTarvexDlg::m_strPumpVol,    &CTarvexDlg::m_strCurrent,
    &CTarvexDlg::m_strThrottle,     &CTarvexDlg::m_strMaxPumpVol, &CTarvexDlg::m_strIgnPumpVol,
    &CTarvexDlg::m_strMaxRpm,       &CTarvexDlg::m_strRpmAcc,     &CTarvexDlg::m_strProtocolVersion,
};

}  // namespace

LRESULT CTarvexDlg::OnEcuUpdate(WPARAM, LPARAM) {
    RecordFrames();
    // A readout whose value the current controller has not reported stays
    // empty (a refresh queued before the telemetry was forgotten included).
    for (std::size_t i = 0; i < kReadoutCount; ++i) {
        this->*kReadoutMembers[i] = ReportedText(m_link, kReadoutRules[i]);
    }
    UpdateData(FALSE);
    m_trends.AppendFrame(m_link);

    // The component tests are for an engine that its controller reports
    // stopped. The six buttons always move together, so the first one tells
    // their state.
    const bool stateReported = m_link.HasReported(wire::kStatusFrame);
    if (stateReported) {
        m_lastReportedEngineState = m_link.engineState.load();
    }
    const BOOL usable = stateReported && m_link.engineState == 0 ? TRUE : FALSE;
    if (m_btnExhaustAir.IsWindowEnabled() != usable) {
        SetActionButtonsEnabled(usable);
    }
    return 0;
}

void CTarvexDlg::ChooseMode(std::uint8_t mode) {
    m_link.modeCmd = mode;
    const panel::TileFills fills = panel::TileFillsForMode(mode);
    m_btnStop.m_crFill = fills.stop;
    m_btnStop.Invalidate(TRUE);
    m_btnReady.m_crFill = fills.ready;
    m_btnReady.Invalidate(TRUE);
    m_btnStart.m_crFill = fills.start;
    m_btnStart.Invalidate(TRUE);
}

void CTarvexDlg::OnModeStop() {
    ChooseMode(wire::kModeStop);
}
void CTarvexDlg::OnModeReady() {
    ChooseMode(wire::kModeReady);
}
void CTarvexDlg::OnModeStart() {
    ChooseMode(wire::kModeStart);
}

// While control is enabled the Stop tile is; before "Enable Ctrl" the key
// does nothing, as a click on the locked tile does nothing.
void CTarvexDlg::OnKeyboardStop() {
    if (m_btnStop.IsWindowEnabled()) {
        OnModeStop();
    }
}

void CTarvexDlg::OnThrottleChange() {
    const int live = m_throttleStick.m_nPos + m_throttleStick.m_nDragDelta;
    const int capped = live > 1000 ? 1000 : live;
    // The stick keeps its value within 0..1000; a negative value cannot
    // reach here, but would wrap into a full-throttle command, so it is
    // held at 0.
    m_link.throttleCmd = static_cast<std::uint16_t>(capped < 0 ? 0 : capped);
    m_trends.AppendCommand(m_link.throttleCmd);
}

void CTarvexDlg::OnExhaustAir() {
    m_link.testCmd = wire::kTestExhaustAir;
}
void CTarvexDlg::OnTestGlowPlug() {
    m_link.testCmd = wire::kTestGlowPlug;
}
void CTarvexDlg::OnTestFuelValve() {
    m_link.testCmd = wire::kTestFuelValve;
}
void CTarvexDlg::OnTestIgniValve() {
    m_link.testCmd = wire::kTestIgniValve;
}
void CTarvexDlg::OnTestPump() {
    m_link.testCmd = wire::kTestPump;
}
void CTarvexDlg::OnTestStarter() {
    m_link.testCmd = wire::kTestStarter;
}

// The step is taken from what the controller last reported, never from a
// command still waiting, so repeated clicks between two refreshes ask for
// the same value; until the controller has reported its settings, an arrow
// asks for nothing.
void CTarvexDlg::OnIgnPumpDeltaPos(NMHDR* notification, LRESULT* result) {
    const auto* upDown = reinterpret_cast<const NMUPDOWN*>(notification);
    *result = 0;
    if (!m_link.HasReported(wire::kSettingsFrame)) {
        return;
    }
    if (const auto wanted =
            panel::SteppedSetting(m_link.ignPumpVoltage, upDown->iDelta, panel::kIgnPumpRule)) {
        m_link.ignPumpCmd = static_cast<std::uint8_t>(*wanted / 2);
    }
}

void CTarvexDlg::OnRpmAccDeltaPos(NMHDR* notification, LRESULT* result) {
    const auto* upDown = reinterpret_cast<const NMUPDOWN*>(notification);
    *result = 0;
    if (!m_link.HasReported(wire::kSettingsFrame)) {
        return;
    }
    if (const auto wanted =
            panel::SteppedSetting(m_link.rpmAcc, upDown->iDelta, panel::kRpmAccRule)) {
        m_link.rpmAccCmd = static_cast<std::uint8_t>(*wanted);
    }
}

void CTarvexDlg::OnEnableCtrl() {
    ChooseMode(wire::kModeStop);
    m_btnStop.EnableWindow(TRUE);
    m_btnReady.EnableWindow(TRUE);
    m_btnStart.EnableWindow(TRUE);
    m_throttleStick.Invalidate(TRUE);
    m_throttleStick.EnableWindow(TRUE);
    m_btnEnableCtrl.ShowWindow(SW_HIDE);
    RefreshLinkStatus();  // a silent line no longer says that control is released
}

void CTarvexDlg::ReturnToLockedPhase() {
    // The component tests wait for the controller to report its engine
    // stopped (OnEcuUpdate).
    SetActionButtonsEnabled(FALSE);
    m_btnStop.EnableWindow(FALSE);
    m_btnReady.EnableWindow(FALSE);
    m_btnStart.EnableWindow(FALSE);
    // A drag still in progress ends here as it does when the cursor leaves
    // the stick: committed, and the cursor let go. Its last report comes
    // before the throttle is cleared below.
    m_throttleStick.EnableWindow(FALSE);
    m_throttleStick.SendMessage(WM_MOUSELEAVE);
    m_throttleStick.SetPos(0);
    m_throttleStick.Invalidate(TRUE);

    m_btnStop.m_crFill = panel::kTileIdle;
    m_btnStop.Invalidate(TRUE);
    m_btnReady.m_crFill = panel::kTileIdle;
    m_btnReady.Invalidate(TRUE);
    m_btnStart.m_crFill = panel::kTileIdle;
    m_btnStart.Invalidate(TRUE);
    m_btnEnableCtrl.ShowWindow(SW_SHOW);

    m_link.modeCmd = wire::kModeNone;
    m_link.throttleCmd = 0;
    m_trends.AppendCommand(0);
    m_link.testCmd = 0;
    m_link.ignPumpCmd = 0;
    m_link.rpmAccCmd = 0;
}

// The commands are held (link/ControllerGate.h): a new controller, or a
// line silent for so long that its controller may have changed. Either way
// the panel locks again before the hold is released. A new controller's
// readouts are cleared; a silent one's stay, greyed, with the last state it
// reported for the close question.
LRESULT CTarvexDlg::OnNewController(WPARAM holdNumber, LPARAM cause) {
    const bool silence =
        static_cast<ControllerGate::HoldCause>(cause) == ControllerGate::HoldCause::Silence;
    trace::Relock(silence ? "the controller was silent for over 2 s"
                          : "the port leads to a new controller");
    ReturnToLockedPhase();
    if (!silence) {
        m_lastReportedEngineState.reset();
        ResetReadouts();
    }
    [[maybe_unused]] const bool released =
        ReleaseNewController(*this, static_cast<std::uint32_t>(holdNumber));
    RefreshLinkStatus();
    return 0;
}

void CTarvexDlg::OnUpdateRateChange() {
    m_link.rateSelection = static_cast<std::uint8_t>(m_cbUpdateRate.GetCurSel());
}
