#include "PanelHarness.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include "../support/PtyPeer.h"

namespace panel_test {

INT_PTR RunPanel(CTarvexDlg& panel, const Body& body, PanelEnd end) {
    // Timers owned by this frame, so that none fires after the panel is gone.
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
        QWidget* window = panel.GetWidget();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        body(panel);
        if (end == PanelEnd::AfterTheBody) {
            panel.EndDialog(IDOK);
        }
    });
    QTimer::singleShot(20000, &scope, [&] {
        if (panel.m_hWnd != nullptr) {
            ADD_FAILURE() << "the panel was still open after 20 s";
            panel.EndDialog(-2);
        }
    });
    return panel.DoModal();
}

INT_PTR RunPanel(const Body& body) {
    CTarvexDlg panel;
    return RunPanel(panel, body);
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        QTest::qWait(5);
    }
    return true;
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
    return panel.SendMessage(WM_DEVICECHANGE, eventType, 0);
}

LRESULT SendSize(CTarvexDlg& panel, UINT type, int cx, int cy) {
    return panel.SendMessage(WM_SIZE, type,
                             MAKELPARAM(static_cast<WORD>(cx), static_cast<WORD>(cy)));
}

void PostRefresh(CTarvexDlg& panel) {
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

bool LineStaysQuiet(PtyPeer& peer, std::chrono::milliseconds quiet) {
    QTest::qWait(50);
    TakeWaitingBytes(peer);
    return !WaitUntil([&] { return TakeWaitingBytes(peer) > 0; }, quiet);
}

void ClickAt(CWnd& control, QPoint point) {
    QTest::mouseClick(control.GetWidget(), Qt::LeftButton, Qt::NoModifier, point);
}

void Press(CWnd& control, QPoint point) {
    QTest::mousePress(control.GetWidget(), Qt::LeftButton, Qt::NoModifier, point);
}

void Move(CWnd& control, QPoint point) {
    QTest::mouseMove(control.GetWidget(), point);
}

void Release(CWnd& control, QPoint point) {
    QTest::mouseRelease(control.GetWidget(), Qt::LeftButton, Qt::NoModifier, point);
}

void Wheel(CWnd& control, int angleDelta) {
    QWidget* widget = control.GetWidget();
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent wheel(local, widget->mapToGlobal(local), QPoint(), QPoint(0, angleDelta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

QPoint Centre(const CWnd& control) {
    CRect client;
    control.GetClientRect(&client);
    return {client.Width() / 2, client.Height() / 2};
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
        {1011, &CTarvexDlg::m_strEngineStatus},
        {1012, &CTarvexDlg::m_strErrorCode},
        {1013, &CTarvexDlg::m_strRpm},
        {1014, &CTarvexDlg::m_strTemp},
        {1015, &CTarvexDlg::m_strPumpVol},
        {1016, &CTarvexDlg::m_strPwrVol},
        {1017, &CTarvexDlg::m_strRcVol},
        {1018, &CTarvexDlg::m_strThrottle},
        {1019, &CTarvexDlg::m_strSwitch},
        {1020, &CTarvexDlg::m_strMaxPumpVol},
        {1021, &CTarvexDlg::m_strMaxRpm},
        {1022, &CTarvexDlg::m_strIgnPumpVol},
        {1023, &CTarvexDlg::m_strRpmAcc},
        {1032, &CTarvexDlg::m_strCurrent},
        {1033, &CTarvexDlg::m_strProtocolVersion},
    };
    return readouts;
}

}  // namespace panel_test
