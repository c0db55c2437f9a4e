// The panel's port list and transmit tick: which port the link uses, how the
// choice follows ports that come and go, and the 20 ms write of command
// frames. Members of the panel, kept beside the rest of the link.
#include <string>
#include <vector>

#include "link/LinkWorker.h"
#include "link/PortListOrder.h"
#include "panel/TarvexDlg.h"

using namespace tarvex;

namespace {

// The first kMaxListedPorts names of the system's list, in its order; an
// empty optional when there is no list at all.
std::optional<std::vector<std::string>> ReadSystemPorts() {
    PortRegistry registry;
    if (!registry.Open(LinkPortSources())) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (std::size_t index = 0; index < kMaxListedPorts; ++index) {
        std::string name;
        if (registry.Enum(index, name) == PortRegistry::EnumStatus::NoMoreItems) {
            break;
        }
        names.push_back(std::move(name));
    }
    registry.Close();
    return names;
}

}  // namespace

bool CTarvexDlg::ClosePort() {
    return ClosePortUnderLock(*this);
}

void CTarvexDlg::RefreshPortList() {
    std::optional<std::vector<std::string>> names = ReadSystemPorts();
    if (!names) {
        return;
    }
    SortPortNames(*names);

    CString previous;
    m_cbPort.GetWindowText(previous);
    const std::optional<std::size_t> kept = FindPortName(*names, previous.str());

    m_cbPort.ResetContent();
    for (std::size_t i = 0; i < names->size(); ++i) {
        m_cbPort.InsertString(static_cast<int>(i), (*names)[i].c_str());
    }

    if (kept) {
        m_cbPort.SetCurSel(static_cast<int>(*kept));
        RefreshLinkStatus();
        return;
    }
    ResetReadouts();
    if (!names->empty() && m_strPortName != CString(names->front())) {
        // Another port: back to the locked phase before the name changes.
        // The transmit tick runs on this thread, so nothing is sent between
        // the two.
        ReturnToLockedPhase();
    }
    {
        // The new name and the close in one hold of the lock, so that the
        // window waits for the worker at most once (one open attempt and its
        // pause), not once for each.
        PortLockGuard guard(m_hPortLock);
        if (!names->empty()) {
            m_strPortName = CString(names->front());
            m_linkStatus.SetOpening();
        }
        m_hPort.Close();
    }
    m_cbPort.SetCurSel(0);
    RefreshLinkStatus();
}

BOOL CTarvexDlg::OnDeviceChange(UINT eventType, DWORD_PTR) {
    if (eventType == DBT_DEVNODES_CHANGED) {
        RefreshPortList();
    }
    return TRUE;
}

void CTarvexDlg::OnPortChange() {
    CString chosen;
    m_cbPort.GetWindowText(chosen);
    if (chosen != m_strPortName) {
        // Another port: back to the locked phase before the name changes, so
        // that the first frame on the new port carries no command.
        ReturnToLockedPhase();
        bool wasOpen = false;
        {
            PortLockGuard guard(m_hPortLock);
            m_strPortName = chosen;
            m_linkStatus.SetOpening();
            wasOpen = m_hPort.Close();
        }
        if (wasOpen) {
            ResetReadouts();
        }
        RefreshLinkStatus();
    }
    if (CWnd* engineStatus = GetDlgItem(IDC_ENGINE_STATUS)) {
        engineStatus->SetFocus();
    }
}

void CTarvexDlg::OnTimer(UINT_PTR id) {
    TransmitTick(*this);
    CDialog::OnTimer(id);
}
