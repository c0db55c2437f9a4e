// The panel's port list and transmit tick: which port the link uses, how the
// choice follows ports that come and go (a port that goes stays chosen; only
// the operator moves the panel to another), and the 20 ms write of command
// frames. The link itself (link/) knows nothing of the panel.
#include <string>
#include <vector>

#include "link/LinkPorts.h"
#include "link/LinkWorker.h"
#include "link/PortListOrder.h"
#include "panel/PanelLogic.h"
#include "panel/TarvexDlg.h"
#include "platform/sys/Trace.h"

using namespace tarvex;

void CTarvexDlg::UsePortLister(PortLister lister) {
    m_portLister = std::move(lister);
}

void CTarvexDlg::StartPortListReader() {
    m_portListReader =
        std::make_unique<PortListReader>(m_portLister ? m_portLister : PortLister(ReadLinkPorts),
                                         [this] { PostMessage(WM_PORT_LIST_READ, 0, 0); });
}

void CTarvexDlg::StopPortListReader() noexcept {
    if (m_portListReader) {
        m_portListReader->Stop();
    }
}

void CTarvexDlg::RequestPortList() {
    if (m_portListReader) {
        m_nPortListAsked = m_portListReader->Request();
    }
}

bool CTarvexDlg::PortListPending() const noexcept {
    return m_nPortListShown < m_nPortListAsked;
}

LRESULT CTarvexDlg::OnPortListRead(WPARAM, LPARAM) {
    if (!m_portListReader) {
        return 0;
    }
    // Readings posted before the latest was taken find nothing left.
    std::optional<PortListReader::Reading> reading = m_portListReader->Take();
    if (!reading) {
        return 0;
    }
    m_nPortListShown = reading->answers;
    if (!reading->names) {
        return 0;
    }
    // Rebuilding the open list would put its selection back on the chosen
    // port under the operator's keys, and the Enter meant for the move
    // would pick the port kept: the list waits until it closes.
    if (m_cbPort.GetDroppedState()) {
        m_deferredPortList = std::move(reading->names);
        return 0;
    }
    m_deferredPortList.reset();
    ShowPortList(std::move(*reading->names));
    return 0;
}

void CTarvexDlg::ShowPortList(std::vector<std::string> names) {
    SortPortNames(names);

    m_cbPort.ResetContent();
    for (std::size_t i = 0; i < names.size(); ++i) {
        m_cbPort.InsertString(static_cast<int>(i), names[i].c_str());
    }

    if (m_strPortName.IsEmpty()) {
        // Nothing chosen yet (start-up, or no port ever listed): the first
        // listed port is taken. The panel is still locked, so nothing was
        // meant for any controller.
        if (!names.empty()) {
            [[maybe_unused]] const bool wasOpen =
                SetPortNameUnderLock(*this, CString(names.front()));
            m_cbPort.SetCurSel(0);
        }
        RefreshLinkStatus();
        return;
    }
    if (const std::optional<std::size_t> kept = FindPortName(names, m_strPortName.str())) {
        m_cbPort.SetCurSel(static_cast<int>(*kept));
    } else {
        // The chosen port has gone. It stays chosen: its last readouts stay
        // (greyed as stale), nothing is sent to it or to any other port,
        // until it comes back or the operator picks another.
        m_cbPort.SetCurSel(-1);
        LosePortUnderLock(*this);
    }
    RefreshLinkStatus();
}

BOOL CTarvexDlg::OnDeviceChange(UINT eventType, DWORD_PTR) {
    if (eventType == DBT_DEVNODES_CHANGED) {
        RequestPortList();
    }
    return TRUE;
}

// The pick made in the open list comes first; then the list shows what the
// system listed while it was open.
void CTarvexDlg::OnPortListClosed() {
    OnPortChange();
    if (m_deferredPortList && !m_cbPort.GetDroppedState()) {
        std::vector<std::string> names = std::move(*m_deferredPortList);
        m_deferredPortList.reset();
        ShowPortList(std::move(names));
    }
}

// A pick takes effect once the list is closed. While it is open, the
// arrow, Home and End keys move the selection and each move notifies
// (CBN_SELCHANGE); a pick there, with its move of the focus, would close the
// list under the operator's keys, and the Enter meant for the list would go
// to the dialog. The closing of the list (CBN_CLOSEUP) makes the pick. The
// chosen entry is read by its index: the box's own text may not be updated
// yet when the selection changes.
// https://learn.microsoft.com/windows/win32/controls/cbn-selchange
// https://learn.microsoft.com/windows/win32/controls/cbn-closeup
void CTarvexDlg::OnPortChange() {
    if (m_cbPort.GetDroppedState() || m_bAskingToChangePort) {
        return;
    }
    CString chosen;
    m_cbPort.GetLBText(m_cbPort.GetCurSel(), chosen);
    if (!chosen.IsEmpty() && chosen != m_strPortName && PortChangeConfirmed()) {
        // Another port: back to the locked phase before the name changes, so
        // that the first frame on the new port carries no command, and
        // nothing read from the old port is shown under the new name.
        trace::Relock("another port was chosen");
        ReturnToLockedPhase();
        m_lastReportedEngineState.reset();
        [[maybe_unused]] const bool wasOpen = SetPortNameUnderLock(*this, chosen);
        ResetReadouts();
        RefreshLinkStatus();
    }
    // The list shows the port the panel is on: the one kept, or the one
    // taken, also when the system's list was read again (and the list rebuilt
    // on the port then chosen) while the question was open.
    ShowChosenPortInList();
    if (CWnd* engineStatus = GetDlgItem(IDC_ENGINE_STATUS)) {
        engineStatus->SetFocus();
    }
}

// Leaving an engine that may be running asks first, as closing does: a
// slip of the keys or the mouse in the list must not drop it. The transmit
// tick and the refresh go on while the question is open.
bool CTarvexDlg::PortChangeConfirmed() {
    if (!EndingNeedsConfirmation()) {
        return true;
    }
    m_bAskingToChangePort = true;
    const int answer = MessageBox(m_hWnd, panel::kPortChangeQuestion, panel::kCloseQuestionCaption,
                                  MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    m_bAskingToChangePort = false;
    return answer == IDYES && m_hWnd != nullptr;
}

// The list shows the port the panel is on (none while that one is unlisted).
void CTarvexDlg::ShowChosenPortInList() {
    const int count = m_cbPort.GetCount();
    for (int i = 0; i < count; ++i) {
        CString listed;
        m_cbPort.GetLBText(i, listed);
        if (listed == m_strPortName) {
            m_cbPort.SetCurSel(i);
            return;
        }
    }
    m_cbPort.SetCurSel(-1);
}

void CTarvexDlg::OnTimer(UINT_PTR id) {
    TransmitTick(*this);
    CDialog::OnTimer(id);
}
