// The status line's rules without a window or a thread: which text each state
// gives and in which precedence, how the worker counts the frames of the last
// second and when it reports, and that a frame from a port that was left is
// never counted for the one chosen since.
#include "link/LinkStatus.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace tarvex;

namespace tarvex::link_status {
namespace {

using namespace std::chrono_literals;

const Clock::time_point t0 = Clock::time_point(1000s);

Snapshot Failed(OpenError why, int code) {
    Snapshot s;
    s.phase = Phase::OpenFailed;
    s.openError = why;
    s.systemError = code;
    return s;
}
Snapshot Receiving(std::uint32_t perSecond, Clock::duration sinceLastFrame) {
    Snapshot s;
    s.phase = Phase::Open;
    s.receiving = true;
    s.framesLastSecond = perSecond;
    s.lastFrame = t0 - sinceLastFrame;
    return s;
}
Snapshot OfPhase(Phase phase) {
    Snapshot s;
    s.phase = phase;
    return s;
}

TEST(StatusText, EachStateHasItsText) {
    struct Case {
        bool listEmpty;
        Snapshot status;
        std::string expected;
        bool controlReleased = false;
    };
    const Case cases[] = {
        // An empty list with a port chosen: the chosen port has gone, and
        // that is what the operator must read.
        {true, OfPhase(Phase::Gone), "ttyUSB0: unplugged"},
        {true, Failed(OpenError::NotFound, ENOENT), "ttyUSB0: unplugged"},
        {false, Failed(OpenError::AccessDenied, EACCES),
         "ttyUSB0: permission denied (join the dialout group, then log in again)"},
        {false, Failed(OpenError::AccessDenied, EPERM),
         "ttyUSB0: permission denied (join the dialout group, then log in again)"},
        {false, Failed(OpenError::InUse, EBUSY), "ttyUSB0: in use by another program"},
        {false, Failed(OpenError::InUse, EWOULDBLOCK), "ttyUSB0: in use by another program"},
        {false, Failed(OpenError::NotATerminal, ENOTTY),
         "ttyUSB0: cannot open (Inappropriate ioctl for device)"},
        {false, Failed(OpenError::Other, EIO), "ttyUSB0: cannot open (Input/output error)"},
        // Refused by the link's own rules (a console, a file): no system
        // message, and no advice about groups that would not help.
        {false, Failed(OpenError::AccessDenied, 0), "ttyUSB0: cannot open (not a serial port)"},
        {false, Failed(OpenError::NotFound, ENOENT), "ttyUSB0: unplugged"},
        {false, OfPhase(Phase::Gone), "ttyUSB0: unplugged"},
        {false, OfPhase(Phase::Opening), "ttyUSB0: opening"},
        {false, OfPhase(Phase::Open), "ttyUSB0: open, waiting for telemetry"},
        {false, Receiving(97, 30ms), "ttyUSB0: 97 frames/s"},
        // Between one and two silent seconds the rate has fallen to nothing.
        {false, Receiving(0, 1500ms), "ttyUSB0: 0 frames/s"},
        {false, Receiving(20, 2000ms), "ttyUSB0: 20 frames/s"},
        {false, Receiving(20, 2001ms), "ttyUSB0: no telemetry for 2 s"},
        {false, Receiving(0, 10999ms), "ttyUSB0: no telemetry for 10 s"},
        // The panel has let go of the engine: a silent line says so, a live
        // one has nothing to add.
        {false, Receiving(0, 3000ms), "ttyUSB0: no telemetry for 3 s, control released", true},
        {false, Receiving(50, 30ms), "ttyUSB0: 50 frames/s", true},
        {false, OfPhase(Phase::Gone), "ttyUSB0: unplugged", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusText(c.listEmpty, "ttyUSB0", c.status, t0, c.controlReleased), c.expected);
    }
}

TEST(StatusText, NoPortListedAndNoneChosen) {
    EXPECT_EQ(StatusText(true, "", OfPhase(Phase::Opening), t0, false), "No serial port found");
    EXPECT_EQ(StatusText(true, "", Receiving(20, 10ms), t0, false), "No serial port found");
}

TEST(StatusText, TheLongestTextIsThePermissionAdvice) {
    EXPECT_EQ(LongestStatusText("SIM0"),
              StatusText(false, "SIM0", Failed(OpenError::AccessDenied, EACCES), t0, false));
}

TEST(TelemetryStale, UnlessTheOpenPortDeliveredAFrameWithinTwoSeconds) {
    EXPECT_TRUE(TelemetryStale(OfPhase(Phase::Open), t0));
    EXPECT_FALSE(TelemetryStale(Receiving(20, 0ms), t0));
    EXPECT_FALSE(TelemetryStale(Receiving(20, 2000ms), t0));
    EXPECT_TRUE(TelemetryStale(Receiving(20, 2001ms), t0));
    // A port that went away, or one just chosen, has no live telemetry
    // however recent the last frame of the line before.
    for (const Phase phase : {Phase::Gone, Phase::Opening, Phase::OpenFailed}) {
        Snapshot left = Receiving(20, 10ms);
        left.phase = phase;
        EXPECT_TRUE(TelemetryStale(left, t0)) << static_cast<int>(phase);
    }
    // Open again, but nothing from the new line yet.
    Snapshot reopened = Receiving(20, 10ms);
    reopened.receiving = false;
    EXPECT_TRUE(TelemetryStale(reopened, t0));
}

TEST(LinkStatus, FramesMarkTheOpenPortOnlyAndAreTimedForAnyPort) {
    LinkStatus status;
    EXPECT_FALSE(status.Read().lastFrame.has_value());
    EXPECT_TRUE(status.SetOpen());
    EXPECT_FALSE(status.SetOpen()) << "no change, nothing to tell";
    EXPECT_TRUE(status.FramesArrived(t0));
    EXPECT_FALSE(status.FramesArrived(t0 + 10ms)) << "only the first frame is news";
    Snapshot seen = status.Read();
    EXPECT_EQ(seen.phase, Phase::Open);
    EXPECT_TRUE(seen.receiving);
    EXPECT_EQ(seen.lastFrame, t0 + 10ms);

    // The operator picks another port while frames of the old one are
    // being decoded: they are timed, but do not make the new port live.
    EXPECT_TRUE(status.SetOpening());
    EXPECT_FALSE(status.FramesArrived(t0 + 20ms));
    seen = status.Read();
    EXPECT_EQ(seen.phase, Phase::Opening);
    EXPECT_FALSE(seen.receiving);
    EXPECT_EQ(seen.lastFrame, t0 + 20ms);

    EXPECT_TRUE(status.SetOpenFailed(OpenError::AccessDenied, EACCES));
    EXPECT_FALSE(status.SetOpenFailed(OpenError::AccessDenied, EACCES));
    EXPECT_TRUE(status.SetOpenFailed(OpenError::Other, EIO)) << "another reason is news";
    seen = status.Read();
    EXPECT_EQ(seen.phase, Phase::OpenFailed);
    EXPECT_EQ(seen.openError, OpenError::Other);
    EXPECT_EQ(seen.systemError, EIO);
    EXPECT_FALSE(status.FramesArrived(t0 + 30ms));
    EXPECT_TRUE(status.SetGone());
    EXPECT_EQ(status.Read().phase, Phase::Gone);
}

TEST(Reporter, CountsTheFramesOfTheLastSecond) {
    Reporter reporter(t0);
    EXPECT_EQ(reporter.FramesInLastSecond(t0), 0U);
    // Polls every 50 ms, 5 frames each (100 frames/s).
    for (int poll = 1; poll <= 40; ++poll) {
        reporter.AddFrames(5, t0 + poll * 50ms);
    }
    const Clock::time_point last = t0 + 40 * 50ms;
    EXPECT_EQ(reporter.FramesInLastSecond(last), 100U);
    EXPECT_EQ(reporter.FramesInLastSecond(last + 500ms), 50U);
    EXPECT_EQ(reporter.FramesInLastSecond(last + 1000ms), 0U);
    // Another port: the frames of the one before do not count for it.
    reporter.ForgetFrames();
    EXPECT_EQ(reporter.FramesInLastSecond(last), 0U);
    reporter.AddFrames(2, last + 50ms);
    EXPECT_EQ(reporter.FramesInLastSecond(last + 50ms), 2U);
}

TEST(Reporter, ReportsEverySecondAndOnceWhenTelemetryGoesStale) {
    Reporter reporter(t0);
    EXPECT_FALSE(reporter.Due(t0 + 999ms));
    EXPECT_TRUE(reporter.Due(t0 + 1000ms));
    reporter.Reported(t0 + 1000ms);
    EXPECT_FALSE(reporter.Due(t0 + 1500ms));

    EXPECT_FALSE(reporter.AddFrames(3, t0 + 1500ms));
    EXPECT_TRUE(reporter.Due(t0 + 2000ms));
    reporter.Reported(t0 + 3000ms);
    // Two seconds after the last frame the staleness is news at once, not
    // at the next whole second.
    EXPECT_FALSE(reporter.Due(t0 + 3500ms));
    EXPECT_TRUE(reporter.Due(t0 + 3501ms));
    reporter.Reported(t0 + 3501ms);
    EXPECT_FALSE(reporter.Due(t0 + 3600ms)) << "staleness is told once";
    EXPECT_TRUE(reporter.Due(t0 + 4501ms));
    reporter.Reported(t0 + 4501ms);
    // The next frame ends the stale spell, which is news too.
    EXPECT_TRUE(reporter.AddFrames(1, t0 + 4600ms));
    EXPECT_FALSE(reporter.AddFrames(1, t0 + 4650ms));
}

}  // namespace
}  // namespace tarvex::link_status
