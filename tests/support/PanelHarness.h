// Runs the real panel for a test and drives it the way the system and the
// operator do: messages sent through the window, real mouse and keyboard
// input on the control widgets, live controllers on pseudo-terminals.
//
// Bodies run on the UI thread inside the panel's modal loop, so nothing in
// them may block: they wait with WaitUntil or QTest::qWait (which keep the
// loop running) and read the lines without waiting.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "link/LinkPorts.h"
#include "link/PortListOrder.h"
#include "panel/TarvexDlg.h"
#include "panel/resources/PanelResources.h"
#include "platform/sys/DeviceWatch.h"
#include "platform/sys/posix/VirtualPorts.h"
#include "tests/support/CaseName.h"
#include "tests/support/Input.h"
#include "tests/support/LiveController.h"
#include "tests/support/PtyPeer.h"

// Rectangles in failure messages.
inline void PrintTo(const CRect& r, std::ostream* out) {
    *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace tarvex::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using Body = std::function<void(CTarvexDlg&)>;

// Who ends the panel once the body has run: the harness with IDOK, the body
// itself, or the harness with WM_CLOSE if the body left it open (as the
// operator's close would, through the panel's own close handling).
enum class PanelEnd { AfterTheBody, ByTheBody, ByClosing };

// Limits that only a stuck test reaches, however busy the machine: for the
// window to become active, and for the whole of a body.
inline constexpr int kStuckAfterMs = 120000;
// A limit for a line to fall quiet once its port has been left.
inline constexpr auto kLineSettles = 10s;

// Runs `panel` modally. `body` runs inside the modal loop once the window is
// shown and active and its first port list has arrived. A panel still open after kStuckAfterMs ends
// with -2, so that a stuck test fails instead of hanging. Returns what DoModal returned.
INT_PTR RunPanel(CTarvexDlg& panel, const Body& body, PanelEnd end = PanelEnd::AfterTheBody);
// The same with a panel of its own.
INT_PTR RunPanel(const Body& body);

// Messages, sent through the panel's window.
LRESULT SendCommand(CTarvexDlg& panel, int id, WORD code);
LRESULT SendDeltaPos(CTarvexDlg& panel, int id, int iDelta);
// The list is read on the reader's thread: this returns once the list
// shows a reading asked for by the notice (when it asked for one).
LRESULT SendDeviceChange(CTarvexDlg& panel, WPARAM eventType);
// Keeps the loop running until the list shows the latest reading asked for;
// false when it did not within kLineSettles.
[[nodiscard]] bool WaitForPortList(const CTarvexDlg& panel);
LRESULT SendSize(CTarvexDlg& panel, UINT type, int cx, int cy);
// Marks the speed reported (the caller set it by hand), posts WM_ECU_UPDATE
// as the link worker does and waits until it has been handled (the refresh
// rewrites m_strRpm, which the caller makes differ).
void PostRefresh(CTarvexDlg& panel);

// The far end of a port while the loop runs (the transmit tick runs on this
// thread): whether frames arrive within `timeout`; whether, once the bytes
// already under way have arrived, nothing more arrives for `quiet`.
[[nodiscard]] bool LineGetsFrames(PtyPeer& peer,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
[[nodiscard]] bool LineStaysQuiet(PtyPeer& peer, std::chrono::milliseconds quiet);
// Calls `take` (which takes what has arrived on a line and says how much)
// until nothing has arrived for a moment: what was under way has come. False
// when the line did not fall quiet within kLineSettles.
[[nodiscard]] bool TakeUntilGap(const std::function<std::size_t()>& take);

// What the panel shows.
[[nodiscard]] std::string ControlText(const CTarvexDlg& panel, int id);
[[nodiscard]] std::vector<std::string> PortEntries(const CTarvexDlg& panel);
[[nodiscard]] std::string PortListText(const CTarvexDlg& panel);
[[nodiscard]] CRect ChildRect(const CTarvexDlg& panel, int id);  // in the panel's client area

// What the port list should show for the machine's ports as they are now.
[[nodiscard]] std::vector<std::string> SystemPortsSorted();

// The operator picks the first or the last entry of the port list with the
// keyboard, as a real choice (the list reports it as CBN_SELCHANGE).
void PickPort(CTarvexDlg& panel, bool last);

// The command fields of the link record, compared as a whole.
struct CommandFields {
    std::uint8_t modeCmd;
    std::uint16_t throttleCmd;
    std::uint8_t testCmd;
    std::uint8_t ignPumpCmd;
    std::uint8_t rpmAccCmd;
    std::uint8_t rateSelection;
    friend bool operator==(const CommandFields&, const CommandFields&) = default;
};
[[nodiscard]] CommandFields Commands(const EcuLink& link);

// The ids of the fifteen readouts with their text members, in template order.
struct Readout {
    int id;
    CString CTarvexDlg::*member;
};
[[nodiscard]] const std::vector<Readout>& Readouts();

// The largest gap between the ticks of a 10 ms timer on the UI thread: how
// long the window was kept from handling its messages.
class ResponsivenessProbe {
  public:
    ResponsivenessProbe();
    [[nodiscard]] std::chrono::milliseconds LargestGap() const;

  private:
    QTimer timer_;
    Clock::time_point last_;
    Clock::duration largest_{};
};

// Each test runs in a runtime folder of its own, so its virtual ports are
// the only ones besides the machine's real ports. The panel's resources are
// registered once.
class PanelFaultTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The device watch the application runs beside the panel.
    [[nodiscard]] static std::unique_ptr<DeviceWatch> WatchDevices();

    // Runs the panel modally; `scenario` runs inside its loop and closes it
    // (a scenario that returns early, a failed assertion, is closed for it
    // with WM_CLOSE). Returns DoModal's result.
    static INT_PTR RunPanel(CTarvexDlg& panel, const Body& scenario) {
        return test::RunPanel(panel, scenario, PanelEnd::ByClosing);
    }

    [[nodiscard]] const std::string& Folder() const { return folder_; }

  private:
    TempFolder runtime_;
    std::string folder_;
};

}  // namespace tarvex::test
