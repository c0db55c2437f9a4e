// The status line of the real panel, each text brought about by its real
// cause: no port at all, a terminal the user may not open, a port another
// program holds, a device that is no terminal, an unplugged line, a silent
// line, a live controller and one that stops sending. The readouts are
// greyed while telemetry is stale, and drawn as before once it is back.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <regex>

#include "platform/posix/UniqueFd.h"
#include "tests/support/PanelHarness.h"

using namespace tarvex;

namespace tarvex::faults {
using namespace tarvex::test;
namespace {

// A limit for what a test waits to see, that only a fault reaches however
// busy the machine is.
constexpr auto kSoon = 10000ms;

std::string ControlTextOf(const CWnd& control) {
    CString text;
    control.GetWindowText(text);
    return text.str();
}

// What the status line says, whole: the panel of these tests is smaller than
// any screen, and the line may show a long text shortened.
std::string StatusLine(const CTarvexDlg& panel) {
    return panel.StatusText();
}

bool StatusBecomes(const CTarvexDlg& panel, const std::string& wanted,
                   std::chrono::milliseconds timeout = kSoon) {
    return WaitUntil([&] { return StatusLine(panel) == wanted; }, timeout);
}

bool StatusMatches(const CTarvexDlg& panel, const std::regex& wanted,
                   std::chrono::milliseconds timeout = kSoon) {
    return WaitUntil([&] { return std::regex_match(StatusLine(panel), wanted); }, timeout);
}

// While it lives, threads this thread starts are without the file-access
// override that root has, so that root too is refused a terminal it has no
// permission for. Does nothing for a normal user, who has no override.
class WithoutFileAccessOverride {
  public:
    WithoutFileAccessOverride() {
        if (::geteuid() != 0 || ::syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    WithoutFileAccessOverride(const WithoutFileAccessOverride&) = delete;
    WithoutFileAccessOverride& operator=(const WithoutFileAccessOverride&) = delete;
    ~WithoutFileAccessOverride() {
        if (active_) {
            ::syscall(SYS_capset, &header_, saved_);
        }
    }
    [[nodiscard]] bool Usable() const { return ::geteuid() != 0 || active_; }

  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// The darkest channel of any pixel of a control: low for black text, about
// 128 for the grey of stale readouts.
int DarkestChannel(const CWnd& control) {
    const QImage image = control.RenderClient();
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            darkest = std::min({darkest, qRed(p), qGreen(p), qBlue(p)});
        }
    }
    return darkest;
}

class LinkStatusLine : public PanelFaultTest {};

// A cause held for the life of one panel run.
using Cause = std::shared_ptr<void>;

TEST_F(LinkStatusLine, EachOpenFailureIsNamedWithItsRealCause) {
    struct Case {
        const char* what;
        std::function<Cause(const std::string& folder)> bringAbout;
        std::string expected;
    };
    const Case cases[] = {
        {"a terminal the user may not open",
         [](const std::string& folder) -> Cause {
             auto peer = std::make_shared<PtyPeer>();
             peer->Publish(folder, "SIM0");
             if (::chmod(peer->TerminalPath().c_str(), 0) != 0) {
                 ADD_FAILURE() << "cannot take the permissions away";
             }
             return peer;
         },
         "SIM0: permission denied (join the dialout group, then log in again)"},
        {"a port another program holds",
         [](const std::string& folder) -> Cause {
             auto peer = std::make_shared<PtyPeer>();
             peer->Publish(folder, "SIM0");
             std::shared_ptr<SerialPort> holder = OpenListedPort("SIM0", LinkPortSources());
             if (!holder) {
                 ADD_FAILURE() << "the holder could not open SIM0";
             }
             return std::make_shared<
                 std::pair<std::shared_ptr<PtyPeer>, std::shared_ptr<SerialPort>>>(peer, holder);
         },
         "SIM0: in use by another program"},
        {"a terminal whose line is not ready",
         [](const std::string& folder) -> Cause {
             // The terminal side of a pseudo-terminal exists as soon as its
             // master does, but refuses every open (EIO) until the master
             // unlocks it.
             auto master = std::make_shared<UniqueFd>(::posix_openpt(O_RDWR | O_NOCTTY));
             char name[128] = {};
             if (!*master || ::grantpt(master->Get()) != 0 ||
                 ::ptsname_r(master->Get(), name, sizeof name) != 0 ||
                 ::symlink(name, (folder + "/BAD0").c_str()) != 0) {
                 ADD_FAILURE() << "cannot make a locked terminal BAD0";
             }
             return master;
         },
         "BAD0: cannot open (Input/output error)"},
        {"a line that is open but silent",
         [](const std::string& folder) -> Cause {
             auto peer = std::make_shared<PtyPeer>();
             peer->Publish(folder, "SIM0");
             return peer;
         },
         "SIM0: open, waiting for telemetry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder runtime;
        ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
        ASSERT_TRUE(EnsureVirtualPortsFolder(LinkPortSources().virtualFolder));
        const Cause cause = c.bringAbout(LinkPortSources().virtualFolder);
        WithoutFileAccessOverride asAUser;
        ASSERT_TRUE(asAUser.Usable());
        CTarvexDlg dlg;
        std::string seen;
        RunPanel(dlg, [&](CTarvexDlg& panel) {
            EXPECT_TRUE(StatusBecomes(panel, c.expected)) << "shown: " << StatusLine(panel);
            // The state holds: the worker keeps retrying, and each retry
            // reports the same.
            QTest::qWait(500);
            seen = StatusLine(panel);
        });
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(LinkStatusLine, NoPortAtAllSaysSoAndAPortThatAppearsIsTakenUp) {
    if (!SystemPortsSorted().empty()) {
        GTEST_SKIP() << "this machine has serial ports of its own";
    }
    auto watch = WatchDevices();
    CTarvexDlg dlg;
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        EXPECT_TRUE(StatusBecomes(panel, "No serial port found")) << StatusLine(panel);
        LiveController sim0(Folder(), "SIM0");
        EXPECT_TRUE(StatusMatches(panel, std::regex(R"(SIM0: [1-9][0-9]* frames/s)")))
            << StatusLine(panel);
        // The chosen port gone with nothing else listed: it is the chosen
        // port that the operator must read of, not an empty list.
        sim0.HangUp();
        sim0.Unpublish();
        EXPECT_TRUE(StatusBecomes(panel, "SIM0: unplugged")) << StatusLine(panel);
        QTest::qWait(500);
        EXPECT_EQ(StatusLine(panel), "SIM0: unplugged");
    });
}

TEST_F(LinkStatusLine, AnUnpluggedLineIsToldUntilItComesBack) {
    // No device watch: the list keeps the name, as it does for an adapter
    // whose node lingers, so the line itself must tell.
    auto sim0 = std::make_unique<LiveController>(Folder(), "SIM0");
    CTarvexDlg dlg;
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        ASSERT_TRUE(StatusMatches(panel, std::regex(R"(SIM0: [1-9][0-9]* frames/s)")))
            << StatusLine(panel);
        sim0->HangUp();
        EXPECT_TRUE(StatusBecomes(panel, "SIM0: unplugged")) << StatusLine(panel);
        QTest::qWait(500);  // the retries of the open report the same
        EXPECT_EQ(StatusLine(panel), "SIM0: unplugged");
        sim0 = std::make_unique<LiveController>(Folder(), "SIM0");
        EXPECT_TRUE(StatusMatches(panel, std::regex(R"(SIM0: [1-9][0-9]* frames/s)")))
            << StatusLine(panel);
    });
}

TEST_F(LinkStatusLine, AControllerThatStopsSendingGreysTheReadoutsUntilItSendsAgain) {
    LiveController sim0(Folder(), "SIM0");
    CTarvexDlg dlg;
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        // The controller sends a frame every 10 ms; the polls may lose some
        // to a busy machine, never most of them.
        const std::regex live(R"(SIM0: ([0-9]+) frames/s)");
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::smatch m;
                const std::string text = StatusLine(panel);
                return std::regex_match(text, m, live) && std::stoi(m[1]) >= 30 &&
                       std::stoi(m[1]) <= 110;
            },
            kSoon))
            << StatusLine(panel);
        CWnd& rpm = *panel.GetDlgItem(IDC_RPM);
        CWnd& state = *panel.GetDlgItem(IDC_ENGINE_STATUS);
        CWnd& version = *panel.GetDlgItem(IDC_PROTOCOL_VERSION);
        ASSERT_FALSE(panel.m_strEngineStatus.IsEmpty());
        EXPECT_LT(DarkestChannel(state), 80) << "live readouts are drawn in black";

        sim0.PauseSending(true);
        const CString stateText = panel.m_strEngineStatus;
        const CString rpmText = panel.m_strRpm;
        // Two seconds after the last frame, however late the UI thread gets
        // to it.
        EXPECT_TRUE(StatusMatches(
            panel, std::regex("SIM0: no telemetry for ([2-9]|[1-9][0-9]+) s, control released")))
            << StatusLine(panel);
        EXPECT_TRUE(WaitUntil([&] { return DarkestChannel(state) >= 100; }, kSoon))
            << "stale readouts are greyed; darkest " << DarkestChannel(state);
        EXPECT_GE(DarkestChannel(rpm), 100);
        EXPECT_LT(DarkestChannel(version), 80) << "the protocol version is no live value";
        EXPECT_EQ(panel.m_strEngineStatus, stateText) << "stale readouts keep their values";
        EXPECT_EQ(ControlTextOf(state), stateText.str());
        EXPECT_EQ(panel.m_strRpm, rpmText);
        // The count goes on while the silence lasts.
        EXPECT_TRUE(StatusMatches(
            panel, std::regex("SIM0: no telemetry for ([3-9]|[1-9][0-9]+) s, control released")))
            << StatusLine(panel);

        sim0.PauseSending(false);
        EXPECT_TRUE(StatusMatches(panel, live)) << StatusLine(panel);
        EXPECT_TRUE(WaitUntil([&] { return DarkestChannel(state) < 80; }, kSoon))
            << "readouts back in black with the next frame";
    });
}

TEST_F(LinkStatusLine, AChosenPortIsNamedAtOnceAndTheLeftOneNeverSpeaksForIt) {
    LiveController sim0(Folder(), "SIM0");
    PtyPeer silent;
    silent.Publish(Folder(), "SIM1");
    CTarvexDlg dlg;
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        ASSERT_TRUE(StatusMatches(panel, std::regex(R"(SIM0: [1-9][0-9]* frames/s)")))
            << StatusLine(panel);
        PickPort(panel, /*last=*/true);
        // Right after the pick the line names the new port, and whatever the
        // live port still delivered is never shown as SIM1's telemetry.
        EXPECT_EQ(StatusLine(panel).rfind("SIM1: ", 0), 0U) << StatusLine(panel);
        EXPECT_TRUE(StatusBecomes(panel, "SIM1: open, waiting for telemetry")) << StatusLine(panel);
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(50);
            EXPECT_EQ(StatusLine(panel), "SIM1: open, waiting for telemetry");
        }
    });
}

}  // namespace
}  // namespace tarvex::faults
