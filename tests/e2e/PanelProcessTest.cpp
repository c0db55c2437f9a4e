// The built panel as a process, run as an ordinary user beside the virtual
// controller: a request to end (SIGINT, SIGTERM, SIGHUP) ends it like its
// close, with the port released, and a panel that was killed outright
// leaves no port that the next panel cannot open. Root passes the
// terminal's exclusive mode, so these run as an ordinary user (created when
// the tests run as root) or are skipped.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/TestUser.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

using namespace std::chrono_literals;

// Who runs the programs: the test user when the tests run as root, the
// tests' own user otherwise.
struct RunAs {
    std::optional<TestUser> user;
};

// `args` run as `runAs`, in the given environment, with standard output on
// a pipe (when asked) or thrown away; killed at the end of its owner.
std::unique_ptr<ChildProcess> StartAs(const RunAs& runAs, const std::vector<std::string>& args,
                                      const std::vector<std::string>& env, bool captureOutput) {
    std::vector<std::string> command;
    if (runAs.user) {
        command = {"/usr/bin/setpriv", "--reuid=" + std::to_string(runAs.user->uid),
                   "--regid=" + std::to_string(runAs.user->gid), "--clear-groups", "--"};
    }
    command.insert(command.end(), args.begin(), args.end());
    ChildOptions options;
    options.environment = env;
    options.out = captureOutput ? OutputTo::Pipe() : OutputTo::File("/dev/null");
    return std::make_unique<ChildProcess>(command, std::move(options));
}

class PanelProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() == 0) {
            runAs_.user = EnsureTestUser();
            if (!runAs_.user) {
                GTEST_SKIP() << "running as root and no ordinary user could be created";
            }
            ASSERT_EQ(::chown(runtime_.Path().c_str(), runAs_.user->uid, runAs_.user->gid), 0);
        }
        env_ = {"XDG_RUNTIME_DIR=" + runtime_.Path(), "HOME=" + runtime_.Path(),
                "QT_QPA_PLATFORM=offscreen", "PATH=/usr/bin:/bin"};
        sim_ = StartAs(runAs_, {ECUSIM_PATH, "--print-commands"}, env_, true);
        const std::string published = sim_->ReadLine(30s);
        ASSERT_EQ(published.rfind("SIM0 -> ", 0), 0U) << published;
    }

    std::unique_ptr<ChildProcess> StartPanel() {
        return StartAs(runAs_, {PANEL_PATH}, env_, false);
    }

    // True when the controller receives command frames: a panel has the
    // port open and its transmit tick runs.
    // The controller's log says the frame's bytes between the time and
    // what the frame means.
    bool CommandsArrive() {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < until) {
            if (sim_->ReadLine(1s).find("  command 10 00  ") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    RunAs runAs_;
    TempFolder runtime_;
    std::vector<std::string> env_;
    std::unique_ptr<ChildProcess> sim_;
};

TEST_F(PanelProcessTest, EachTerminationSignalEndsThePanelLikeItsCloseAndReleasesThePort) {
    struct Case {
        int signal;
        const char* name;
    };
    for (const Case& c :
         {Case{SIGINT, "SIGINT"}, Case{SIGTERM, "SIGTERM"}, Case{SIGHUP, "SIGHUP"}}) {
        auto panel = StartPanel();
        ASSERT_TRUE(CommandsArrive()) << c.name;
        const std::optional<int> status = panel->StopWith(c.signal, 30s);
        ASSERT_TRUE(status.has_value()) << c.name << ": the panel is still running";
        EXPECT_EQ(StatusText(status), "exit 0") << c.name;
        // The worker has stopped: nothing is sent any more.
        EXPECT_TRUE(sim_->WaitForQuiet(500ms, 30s)) << c.name;
        // The port was released: the next panel opens it.
        auto next = StartPanel();
        EXPECT_TRUE(CommandsArrive()) << c.name;
        ASSERT_TRUE(next->StopWith(SIGTERM, 30s).has_value()) << c.name;
        EXPECT_TRUE(sim_->WaitForQuiet(500ms, 30s)) << c.name;
    }
}

TEST_F(PanelProcessTest, APanelKilledOutrightLeavesNoPortTheNextCannotOpen) {
    for (int round = 0; round < 2; ++round) {
        auto panel = StartPanel();
        ASSERT_TRUE(CommandsArrive()) << "round " << round;
        ASSERT_EQ(StatusText(panel->StopWith(SIGKILL, 30s)), "signal 9") << "round " << round;
        ASSERT_TRUE(sim_->WaitForQuiet(500ms, 30s));
    }
    auto last = StartPanel();
    EXPECT_TRUE(CommandsArrive());
}

}  // namespace
