// The child process of the test support: both output streams read to their
// end however much comes, a child past its time limit killed, every child
// reaped (none left as a zombie), and waits that go on through signals.
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/PtyPeer.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

using namespace std::chrono_literals;

ChildOptions BothPiped() {
    ChildOptions options;
    options.err = OutputTo::Pipe();
    return options;
}

// True when no process, not even a zombie, has the id.
bool Gone(pid_t pid) {
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

TEST(ChildProcessTest, ReadsBothStreamsToTheirEndPastAPipesCapacity) {
    // A child that fills its standard output first and its error output
    // after: read one after the other, it would wait on a full pipe for ever.
    ChildProcess child(
        {"/bin/sh", "-c", "head -c 200000 /dev/zero; head -c 150000 /dev/zero >&2; exit 3"},
        BothPiped());
    const auto finished = child.RunToEnd(10s);
    EXPECT_EQ(StatusText(finished.status), "exit 3");
    EXPECT_EQ(finished.out.size(), 200000U);
    EXPECT_EQ(finished.err.size(), 150000U);
    EXPECT_EQ(child.Pid(), -1);
}

TEST(ChildProcessTest, AChildPastItsTimeLimitIsKilledAndReaped) {
    ChildProcess child({"/bin/sleep", "30"}, BothPiped());
    const pid_t pid = child.Pid();
    const auto finished = child.RunToEnd(200ms);
    EXPECT_EQ(StatusText(finished.status), "running");
    EXPECT_TRUE(Gone(pid));
}

TEST(ChildProcessTest, TheOwnersEndKillsAndReapsARunningChild) {
    pid_t pid = -1;
    {
        ChildProcess child({"/bin/sleep", "30"});
        pid = child.Pid();
        EXPECT_EQ(StatusText(child.WaitFor(50ms)), "running");
    }
    EXPECT_TRUE(Gone(pid));
}

TEST(ChildProcessTest, StopWithGivesTheWayTheChildEnded) {
    ChildProcess child({"/bin/sleep", "30"});
    EXPECT_EQ(StatusText(child.StopWith(SIGTERM, 5s)), "signal 15");
}

// The descriptors this process has open.
std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

TEST(ChildProcessTest, NoDescriptorOutlivesItsChild) {
    const std::size_t before = OpenDescriptors();
    {
        ChildProcess ran({"/bin/echo", "x"}, BothPiped());
        EXPECT_EQ(StatusText(ran.RunToEnd(5s).status), "exit 0");
        ChildProcess killed({"/bin/sleep", "30"}, BothPiped());
        EXPECT_EQ(killed.ReadLine(10ms), "");
    }
    EXPECT_THROW(ChildProcess({"/nonexistent/program"}, BothPiped()), std::runtime_error);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(ChildProcessTest, ReadsLinesAndALastLineWithoutItsNewline) {
    ChildProcess child({"/usr/bin/printf", "first\\nSIM0 -> x\\nlast"});
    EXPECT_TRUE(child.WaitForLine("SIM0 -> ", 5s));
    EXPECT_EQ(child.ReadLine(5s), "last");
    EXPECT_EQ(child.ReadLine(100ms), "");
    EXPECT_EQ(StatusText(child.WaitFor(5s)), "exit 0");
}

TEST(ChildProcessTest, ARunningChildThatSaysNothingTimesOutAndIsQuiet) {
    ChildProcess child({"/bin/sleep", "30"});
    EXPECT_EQ(child.ReadLine(100ms), "");
    EXPECT_TRUE(child.WaitForQuiet(100ms, 1s));
    EXPECT_FALSE(child.WaitForLine("anything", 100ms));
}

TEST(ChildProcessTest, TheGivenEnvironmentIsTheWholeEnvironment) {
    ChildOptions options;
    options.environment = {"ONLY=this"};
    ChildProcess child({"/usr/bin/env"}, options);
    const auto finished = child.RunToEnd(5s);
    EXPECT_EQ(StatusText(finished.status), "exit 0");
    EXPECT_EQ(finished.out, "ONLY=this\n");
}

TEST(ChildProcessTest, OutputToAFileGoesThere) {
    TempFolder folder;
    const std::string path = folder / "out.txt";
    std::ofstream(path).close();  // opened, not created, by the child
    ChildOptions options;
    options.out = OutputTo::File(path);
    ChildProcess child({"/bin/echo", "written"}, options);
    EXPECT_EQ(StatusText(child.RunToEnd(5s).status), "exit 0");
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    EXPECT_EQ(text.str(), "written\n");
}

TEST(ChildProcessTest, AProgramThatCannotBeStartedThrows) {
    EXPECT_THROW(ChildProcess({"/nonexistent/program"}), std::runtime_error);
}

// A signal caught every few milliseconds, its handler installed without
// SA_RESTART, so that every wait and read is interrupted again and again.
class InterruptedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        ::sigemptyset(&action.sa_mask);
        ASSERT_EQ(::sigaction(SIGALRM, &action, &previous_), 0);
        const itimerval every{{0, 2000}, {0, 2000}};
        ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);
    }
    void TearDown() override {
        const itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::sigaction(SIGALRM, &previous_, nullptr);
    }

    struct sigaction previous_ {};
};

TEST_F(InterruptedTest, WaitsAndReadsGoOnThroughSignals) {
    ChildProcess lines({"/bin/sh", "-c", "sleep 0.2; echo one; sleep 0.2; echo two"});
    EXPECT_EQ(lines.ReadLine(5s), "one");
    EXPECT_TRUE(lines.WaitForLine("two", 5s));
    EXPECT_EQ(StatusText(lines.WaitFor(5s)), "exit 0");

    ChildProcess whole({"/bin/sh", "-c", "sleep 0.2; echo out; echo err >&2; sleep 0.2; exit 4"},
                       BothPiped());
    const auto finished = whole.RunToEnd(5s);
    EXPECT_EQ(StatusText(finished.status), "exit 4");
    EXPECT_EQ(finished.out, "out\n");
    EXPECT_EQ(finished.err, "err\n");
}

}  // namespace
