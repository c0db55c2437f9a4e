// The built panel as a process, run as an ordinary user beside the virtual
// controller: a request to end (SIGINT, SIGTERM, SIGHUP) ends it like its
// close, with the port released, and a panel that was killed outright
// leaves no port that the next panel cannot open. Root passes the
// terminal's exclusive mode, so these run as an ordinary user (created when
// the tests run as root) or are skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/UniqueFd.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/TestUser.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Who runs the programs: the test user when the tests run as root, the
// tests' own user otherwise.
struct RunAs {
    std::optional<TestUser> user;
};

// A program started with its standard output on a pipe (when asked), in
// the given environment, as the given user; killed at the end of its owner.
class Program {
  public:
    Program(const RunAs& runAs, std::vector<std::string> args, const std::vector<std::string>& env,
            bool captureOutput) {
        std::vector<std::string> command;
        if (runAs.user) {
            command = {"/usr/bin/setpriv", "--reuid=" + std::to_string(runAs.user->uid),
                       "--regid=" + std::to_string(runAs.user->gid), "--clear-groups", "--"};
        }
        command.insert(command.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : command) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> envCopy = env;
        std::vector<char*> envp;
        for (std::string& entry : envCopy) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        UniqueFd writeEnd;
        if (captureOutput) {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) {
                throw std::runtime_error("pipe");
            }
            output_.Reset(fds[0]);
            writeEnd.Reset(fds[1]);
            posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        }
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            throw std::runtime_error("cannot start " + command.front());
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    void Signal(int signal) const { ::kill(pid_, signal); }

    // The exit status, or nothing when the program still runs after `timeout`.
    std::optional<int> WaitFor(std::chrono::milliseconds timeout) {
        const auto until = Clock::now() + timeout;
        while (Clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return status;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    // The next output line, without its newline; empty on time-out.
    std::string ReadLine(std::chrono::milliseconds timeout) {
        const auto until = Clock::now() + timeout;
        for (;;) {
            const auto end = buffered_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            pollfd pfd{output_.Get(), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
                return {};
            }
            char chunk[512];
            const ssize_t n = ::read(output_.Get(), chunk, sizeof chunk);
            if (n <= 0) {
                return {};
            }
            buffered_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Waits for a line starting with `prefix`; false on time-out.
    bool WaitForLine(const std::string& prefix, std::chrono::milliseconds timeout) {
        const auto until = Clock::now() + timeout;
        while (Clock::now() < until) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (ReadLine(left).rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    // Reads lines until none comes for `quiet`; false when that takes longer
    // than `limit`.
    bool WaitForQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            if (ReadLine(quiet).empty()) {
                return true;
            }
        }
        return false;
    }

  private:
    pid_t pid_ = -1;
    UniqueFd output_;
    std::string buffered_;
};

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
        sim_.emplace(runAs_, std::vector<std::string>{ECUSIM_PATH, "--print-commands"}, env_, true);
        const std::string published = sim_->ReadLine(5s);
        ASSERT_EQ(published.rfind("SIM0 -> ", 0), 0U) << published;
    }

    std::unique_ptr<Program> StartPanel() {
        return std::make_unique<Program>(runAs_, std::vector<std::string>{PANEL_PATH}, env_, false);
    }

    // True when the controller receives command frames: a panel has the
    // port open and its transmit tick runs.
    bool CommandsArrive() { return sim_->WaitForLine("command 10 00", 15s); }

    RunAs runAs_;
    TempFolder runtime_;
    std::vector<std::string> env_;
    std::optional<Program> sim_;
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
        panel->Signal(c.signal);
        const std::optional<int> status = panel->WaitFor(10s);
        ASSERT_TRUE(status.has_value()) << c.name << ": the panel is still running";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << c.name << ": status " << *status;
        // The worker has stopped: nothing is sent any more.
        EXPECT_TRUE(sim_->WaitForQuiet(500ms, 3s)) << c.name;
        // The port was released: the next panel opens it.
        auto next = StartPanel();
        EXPECT_TRUE(CommandsArrive()) << c.name;
        next->Signal(SIGTERM);
        ASSERT_TRUE(next->WaitFor(10s).has_value()) << c.name;
        EXPECT_TRUE(sim_->WaitForQuiet(500ms, 3s)) << c.name;
    }
}

TEST_F(PanelProcessTest, APanelKilledOutrightLeavesNoPortTheNextCannotOpen) {
    for (int round = 0; round < 2; ++round) {
        auto panel = StartPanel();
        ASSERT_TRUE(CommandsArrive()) << "round " << round;
        panel->Signal(SIGKILL);
        const std::optional<int> status = panel->WaitFor(5s);
        ASSERT_TRUE(status.has_value() && WIFSIGNALED(*status));
        ASSERT_TRUE(sim_->WaitForQuiet(500ms, 3s));
    }
    auto last = StartPanel();
    EXPECT_TRUE(CommandsArrive());
}

}  // namespace
