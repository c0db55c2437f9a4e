// What the panel's fault tests share: the real panel run modally on the
// offscreen platform with a scenario queued into its loop, live controllers
// on pseudo-terminals that stream telemetry and count the command frames
// they receive, and a probe of the UI thread's responsiveness.
//
// Scenarios run on the UI thread, so nothing in them may block: they wait
// with QTest::qWait (which keeps the panel's loop running) and read the
// lines without waiting.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/LinkPorts.h"
#include "link/PortListOrder.h"
#include "panel/TarvexDlg.h"
#include "panel/resources/PanelResources.h"
#include "tests/support/PtyPeer.h"
#include "tools/ecusim/SimProtocol.h"

namespace faults {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A port that is listed but cannot be opened: a pseudo-terminal published as
// a virtual port whose line another program holds exclusively. A panel that
// chooses it retries it every 200 ms, pausing with the port lock held.
class BusyPort {
  public:
    BusyPort(const std::string& folder, const std::string& name)
        : holder_((peer_.Publish(folder, name), SerialPort::Open(peer_.TerminalPath()))) {}

    [[nodiscard]] bool Held() const { return holder_ != nullptr; }

  private:
    PtyPeer peer_;
    std::unique_ptr<SerialPort> holder_;
};

// A controller on the far end of a pseudo-terminal, published as a virtual
// port: it streams a telemetry frame every 10 ms (dropped when the line is
// full, as a wire would) and decodes the command frames the panel sends.
class LiveController {
  public:
    LiveController(const std::string& folder, const std::string& name) : name_(name) {
        peer_.Publish(folder, name);
        feeder_ = std::thread([this] { Feed(); });
    }
    LiveController(const LiveController&) = delete;
    LiveController& operator=(const LiveController&) = delete;
    ~LiveController() { StopFeeding(); }

    [[nodiscard]] const std::string& Name() const { return name_; }

    // Command frames received since the last call; never waits.
    [[nodiscard]] std::vector<ecusim::Command> TakeCommands() {
        std::vector<ecusim::Command> commands;
        std::uint8_t buffer[512];
        ssize_t got = 0;
        while ((got = ::read(peer_.Master(), buffer, sizeof buffer)) > 0) {
            for (ssize_t i = 0; i < got; ++i) {
                if (const auto command = decoder_.Feed(buffer[i])) {
                    commands.push_back(*command);
                }
            }
        }
        return commands;
    }

    // The engine state the telemetry reports from the next frame on.
    void ReportEngineState(std::uint8_t state) { engineState_.store(state); }

    // Unplugged: the link goes and the panel's side sees a hang-up.
    void HangUp() {
        StopFeeding();
        peer_.HangUp();
    }
    void Unpublish() { peer_.Unpublish(); }
    // A controller that stops sending (and starts again) with its line up.
    void PauseSending(bool paused) { paused_.store(paused); }

  private:
    void Feed() {
        ecusim::Telemetry values;
        int type = 1;
        while (!stop_.load()) {
            if (paused_.load()) {
                std::this_thread::sleep_for(10ms);
                continue;
            }
            values.engineState = engineState_.load();
            const ecusim::TelemetryFrame frame = ecusim::EncodeTelemetry(type, values);
            type = type == 6 ? 1 : type + 1;
            [[maybe_unused]] const ssize_t put =
                ::write(peer_.Master(), frame.data(), frame.size());
            std::this_thread::sleep_for(10ms);
        }
    }
    void StopFeeding() {
        stop_.store(true);
        if (feeder_.joinable()) {
            feeder_.join();
        }
    }

    std::string name_;
    PtyPeer peer_;
    ecusim::CommandDecoder decoder_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint8_t> engineState_{0};
    std::atomic<bool> paused_{false};
    std::thread feeder_;
};

// The largest gap between the ticks of a 10 ms timer on the UI thread: how
// long the window was kept from handling its messages.
class ResponsivenessProbe {
  public:
    ResponsivenessProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            largest_ = std::max(largest_, now - last_);
            last_ = now;
        });
        last_ = Clock::now();
        timer_.start(10);
    }
    [[nodiscard]] std::chrono::milliseconds LargestGap() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(largest_, Clock::now() - last_));
    }

  private:
    QTimer timer_;
    Clock::time_point last_;
    Clock::duration largest_{};
};

// Keeps the panel's loop running until `done` holds or `timeout` passes.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const Clock::time_point until = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= until) {
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}

inline std::vector<std::string> ListedPorts(const CTarvexDlg& dlg) {
    std::vector<std::string> names;
    for (int i = 0; i < dlg.m_cbPort.GetCount(); ++i) {
        CString text;
        dlg.m_cbPort.GetLBText(i, text);
        names.push_back(text.str());
    }
    return names;
}

inline std::string SelectedPort(const CTarvexDlg& dlg) {
    CString text;
    dlg.m_cbPort.GetWindowText(text);
    return text.str();
}

// What the port list should show for the machine's ports as they are now.
inline std::vector<std::string> SystemPortsSorted() {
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

// The operator picks the first or the last entry of the port list with the
// keyboard, as a real choice (the list reports it as CBN_SELCHANGE).
inline void PickPort(CTarvexDlg& dlg, bool last) {
    auto* box = qobject_cast<QComboBox*>(dlg.m_cbPort.GetWidget());
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, last ? Qt::Key_End : Qt::Key_Home);
}

// Each test runs in a runtime folder of its own, so its virtual ports are
// the only ones besides the machine's real ports. The panel's resources are
// registered once.
class PanelFaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
        folder_ = VirtualPortsFolder();
        ASSERT_TRUE(EnsureVirtualPortsFolder(folder_));
        static const bool registered = [] {
            RegisterPanelResources();
            return true;
        }();
        (void)registered;
    }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    // The device watch the application runs beside the panel.
    [[nodiscard]] static std::unique_ptr<DeviceWatch> WatchDevices() {
        return WatchPorts(LinkPortSources(),
                          [] { PostToTopLevelWindows(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0); });
    }

    // Runs the panel modally; `scenario` runs inside its loop and closes it
    // (a scenario that returns early, a failed assertion, is closed for it).
    // Returns DoModal's result.
    static INT_PTR RunPanel(CTarvexDlg& dlg, const std::function<void(CTarvexDlg&)>& scenario) {
        QTimer::singleShot(0, [&dlg, &scenario] {
            scenario(dlg);
            if (dlg.GetSafeHwnd() != nullptr) {
                dlg.PostMessage(WM_CLOSE);
            }
        });
        return dlg.DoModal();
    }

    [[nodiscard]] const std::string& Folder() const { return folder_; }

  private:
    TempFolder runtime_;
    std::string folder_;
};

}  // namespace faults
