#include "tests/support/PanelHarness.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

using namespace tarvex;

namespace tarvex::test {

INT_PTR RunPanel(CTarvexDlg& panel, const Body& body, PanelEnd end) {
    // Timers owned by this frame, so that none fires after the panel is gone.
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
        QWidget* window = panel.GetWidget();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window, kStuckAfterMs))
            << "awaited the panel's window becoming active";
        EXPECT_TRUE(WaitForPortList(panel)) << "the first port list never arrived";
        body(panel);
        if (end == PanelEnd::AfterTheBody) {
            panel.EndDialog(IDOK);
        } else if (end == PanelEnd::ByClosing && panel.GetSafeHwnd() != nullptr) {
            panel.PostMessage(WM_CLOSE);
        }
    });
    QTimer::singleShot(kStuckAfterMs, &scope, [&] {
        if (panel.m_hWnd != nullptr) {
            ADD_FAILURE() << "the panel was still open after " << kStuckAfterMs / 1000 << " s";
            panel.EndDialog(-2);
        }
    });
    return panel.DoModal();
}

INT_PTR RunPanel(const Body& body) {
    CTarvexDlg panel;
    return RunPanel(panel, body);
}

LRESULT SendCommand(CTarvexDlg& panel, int id, WORD code) {
    CWnd* control = panel.GetDlgItem(id);
    const LPARAM from = control != nullptr ? reinterpret_cast<LPARAM>(control->m_hWnd) : 0;
    return panel.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), from);
}

LRESULT SendDeltaPos(CTarvexDlg& panel, int id, int iDelta) {
    NMUPDOWN notice{};
    notice.hdr.hwndFrom = panel.GetDlgItem(id)->m_hWnd;
    notice.hdr.idFrom = static_cast<UINT_PTR>(id);
    notice.hdr.code = UDN_DELTAPOS;
    notice.iPos = 50;
    notice.iDelta = iDelta;
    return panel.SendMessage(WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&notice));
}

LRESULT SendDeviceChange(CTarvexDlg& panel, WPARAM eventType) {
    const LRESULT answer = panel.SendMessage(WM_DEVICECHANGE, eventType, 0);
    EXPECT_TRUE(WaitForPortList(panel)) << "the port list asked for never arrived";
    return answer;
}

bool WaitForPortList(const CTarvexDlg& panel) {
    return WaitUntil([&] { return !panel.PortListPending(); }, kLineSettles);
}

LRESULT SendSize(CTarvexDlg& panel, UINT type, int cx, int cy) {
    return panel.SendMessage(WM_SIZE, type,
                             MAKELPARAM(static_cast<WORD>(cx), static_cast<WORD>(cy)));
}

void PostRefresh(CTarvexDlg& panel) {
    // The speed was set by hand, as any frame brings it (a type-0 frame
    // brings nothing else); the other readouts show only what the caller
    // marked reported.
    panel.m_link.MarkReported(0);
    const std::string before = panel.m_strRpm.str();
    const std::string expected = std::to_string(panel.m_link.rpm.load());
    ASSERT_NE(before, expected) << "the refresh must change the RPM readout to be seen";
    ASSERT_TRUE(panel.PostMessage(WM_ECU_UPDATE, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return panel.m_strRpm.str() == expected; }))
        << "the posted refresh was not handled";
}

namespace {

// Reads what the other side has written so far, without waiting; the count.
std::size_t TakeWaitingBytes(PtyPeer& peer) {
    std::size_t taken = 0;
    std::uint8_t buffer[512];
    for (;;) {
        pollfd pfd{peer.Master(), POLLIN, 0};
        if (::poll(&pfd, 1, 0) <= 0 || (pfd.revents & POLLIN) == 0) {
            return taken;
        }
        const ssize_t n = ::read(peer.Master(), buffer, sizeof buffer);
        if (n <= 0) {
            return taken;
        }
        taken += static_cast<std::size_t>(n);
    }
}

}  // namespace

bool LineGetsFrames(PtyPeer& peer, std::chrono::milliseconds timeout) {
    TakeWaitingBytes(peer);
    return WaitUntil([&] { return TakeWaitingBytes(peer) > 0; }, timeout);
}

bool TakeUntilGap(const std::function<std::size_t()>& take) {
    // Bytes already under way arrive in a burst; on a busy machine that can
    // take a while, so they are taken until a gap longer than two ticks.
    constexpr auto kGap = 50ms;
    auto lastArrival = Clock::now();
    return WaitUntil(
        [&] {
            if (take() > 0) {
                lastArrival = Clock::now();
            }
            return Clock::now() - lastArrival >= kGap;
        },
        kLineSettles);
}

bool LineStaysQuiet(PtyPeer& peer, std::chrono::milliseconds quiet) {
    return TakeUntilGap([&] { return TakeWaitingBytes(peer); }) &&
           !WaitUntil([&] { return TakeWaitingBytes(peer) > 0; }, quiet);
}

std::string ControlText(const CTarvexDlg& panel, int id) {
    CString text;
    panel.GetDlgItem(id)->GetWindowText(text);
    return text.str();
}

std::vector<std::string> PortEntries(const CTarvexDlg& panel) {
    std::vector<std::string> entries;
    for (int i = 0; i < panel.m_cbPort.GetCount(); ++i) {
        CString entry;
        panel.m_cbPort.GetLBText(i, entry);
        entries.push_back(entry.str());
    }
    return entries;
}

std::string PortListText(const CTarvexDlg& panel) {
    CString text;
    panel.m_cbPort.GetWindowText(text);
    return text.str();
}

CRect ChildRect(const CTarvexDlg& panel, int id) {
    CRect rect;
    panel.GetDlgItem(id)->GetWindowRect(&rect);
    panel.ScreenToClient(&rect);
    return rect;
}

CommandFields Commands(const EcuLink& link) {
    return {link.modeCmd,    link.throttleCmd, link.testCmd,
            link.ignPumpCmd, link.rpmAccCmd,   link.rateSelection};
}

const std::vector<Readout>& Readouts() {
    static const std::vector<Readout> readouts = {
        {IDC_ENGINE_STATUS, &CTarvexDlg::m_strEngineStatus},
        {IDC_ERROR_CODE, &CTarvexDlg::m_strErrorCode},
        {IDC_RPM, &CTarvexDlg::m_strRpm},
        {IDC_TEMP, &CTarvexDlg::m_strTemp},
        {IDC_PUMP_VOL, &CTarvexDlg::m_strPumpVol},
        {IDC_PWR_VOL, &CTarvexDlg::m_strPwrVol},
        {IDC_RC_VOL, &CTarvexDlg::m_strRcVol},
        {IDC_THROTTLE_PERCENT, &CTarvexDlg::m_strThrottle},
        {IDC_SWITCH, &CTarvexDlg::m_strSwitch},
        {IDC_MAX_PUMP_VOL, &CTarvexDlg::m_strMaxPumpVol},
        {IDC_MAX_RPM, &CTarvexDlg::m_strMaxRpm},
        {IDC_IGN_PUMP_VOL, &CTarvexDlg::m_strIgnPumpVol},
        {IDC_RPM_ACC, &CTarvexDlg::m_strRpmAcc},
        {IDC_CURRENT, &CTarvexDlg::m_strCurrent},
        {IDC_PROTOCOL_VERSION, &CTarvexDlg::m_strProtocolVersion},
    };
    return readouts;
}

std::vector<std::string> SystemPortsSorted() {
    PortRegistry registry;
    std::vector<std::string> names;
    if (!registry.Open(LinkPortSources())) {
        return names;
    }
    std::string name;
    for (std::size_t i = 0;
         i < kMaxListedPorts && registry.Enum(i, name) == PortRegistry::EnumStatus::Ok; ++i) {
        names.push_back(name);
    }
    registry.Close();
    SortPortNames(names);
    return names;
}

void PickPort(CTarvexDlg& panel, bool last) {
    auto* box = qobject_cast<QComboBox*>(panel.m_cbPort.GetWidget());
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, last ? Qt::Key_End : Qt::Key_Home);
}

ResponsivenessProbe::ResponsivenessProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        const Clock::time_point now = Clock::now();
        largest_ = std::max(largest_, now - last_);
        last_ = now;
    });
    last_ = Clock::now();
    timer_.start(10);
}

std::chrono::milliseconds ResponsivenessProbe::LargestGap() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(largest_, Clock::now() - last_));
}

void PanelFaultTest::SetUp() {
    ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    folder_ = LinkPortSources().virtualFolder;
    ASSERT_TRUE(EnsureVirtualPortsFolder(folder_));
    static const bool registered = [] {
        RegisterPanelResources();
        return true;
    }();
    (void)registered;
}

void PanelFaultTest::TearDown() {
    ::unsetenv("XDG_RUNTIME_DIR");
}

std::unique_ptr<DeviceWatch> PanelFaultTest::WatchDevices() {
    return WatchPorts(LinkPortSources(),
                      [] { PostToTopLevelWindows(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0); });
}

}  // namespace tarvex::test
