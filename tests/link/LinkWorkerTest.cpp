// The link worker and the transmit tick end to end: a test owner with its own
// UI thread, real pseudo-terminals as the far end of the line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "link/LinkWorker.h"
#include "platform/sys/posix/VirtualPorts.h"
#include "tests/link/LinkTestOwner.h"
#include "tests/support/PtyPeer.h"
#include "tools/ecusim/SimProtocol.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Generous bounds for things that take one or a few 50 ms polls: only a
// hang reaches them, however busy the machine.
constexpr auto kSoon = 10000ms;

// Polls `done` until it holds or `timeout` passes; whether it held.
template <typename Done>
[[nodiscard]] bool WaitFor(Done done, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The number of bytes the worker's last read delivered. The worker writes it
// with the port lock held, so it is read under the lock.
std::size_t LastReadSize(LinkTestOwner& owner) {
    PortLockGuard guard(owner.m_hPortLock);
    return owner.m_ovRead.transferred;
}

// Waits until the worker's last read delivered `count` bytes.
::testing::AssertionResult WorkerRead(LinkTestOwner& owner, std::size_t count) {
    if (WaitFor([&] { return LastReadSize(owner) == count; }, kSoon)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "awaited a read of " << count << " bytes, the last read delivered "
           << LastReadSize(owner);
}

// A command field as the panel reads it: on its UI thread, which alone
// writes the command fields.
template <typename Field>
auto ReadOnUi(LinkTestOwner& owner, const Field& field) {
    Field copy{};
    owner.RunOnUi([&] { copy = field; });
    return copy;
}

Bytes FrameWithRpm(unsigned rpmTens, int type = 2) {
    ecusim::Telemetry values;
    values.rpmTens = static_cast<std::uint16_t>(rpmTens);
    const auto frame = ecusim::EncodeTelemetry(type, values);
    return Bytes(frame.begin(), frame.end());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Each test gets its own runtime folder, so the virtual ports folder is a
// temporary one. Set before any thread of the test starts.
class LinkWorkerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
        ASSERT_TRUE(EnsureVirtualPortsFolder(LinkPortSources().virtualFolder));
    }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    void Publish(PtyPeer& peer, const std::string& name) {
        peer.Publish(LinkPortSources().virtualFolder, name);
    }

    // Starts the worker on `name` and waits until the port is open.
    void OpenOn(LinkTestOwner& owner, const std::string& name) {
        owner.SetPortName(name.c_str());
        owner.StartWorker();
        ASSERT_TRUE(owner.WaitForArmings(1, kSoon));
    }

    TempFolder runtime_;
};

TEST_F(LinkWorkerTest, ThreeFramesWaitingAtOnePollPostOneUpdate) {
    PtyPeer peer;
    Publish(peer, "SIM0");
    ecusim::Telemetry status;
    status.rpmTens = 5000;
    status.engineState = 11;
    status.temperature = 600;
    const auto statusFrame = ecusim::EncodeTelemetry(1, status);

    LinkTestOwner owner;
    OpenOn(owner, "SIM0");
    // One write, between two polls (what came before the open is dropped).
    peer.Send(Concat(
        {FrameWithRpm(100), FrameWithRpm(200), Bytes(statusFrame.begin(), statusFrame.end())}));
    ASSERT_TRUE(owner.WaitForUpdates(1, kSoon));
    std::this_thread::sleep_for(200ms);  // four more polls with nothing new

    const auto updates = owner.Updates();
    ASSERT_EQ(updates.size(), 1U);
    EXPECT_EQ(updates[0].rpm, 50000U);
    EXPECT_EQ(owner.m_link.engineState, 11U);
    EXPECT_EQ(owner.m_link.temperature, 600);
}

TEST_F(LinkWorkerTest, FrameSplitAcrossTwoPollsIsAcceptedInTheSecond) {
    PtyPeer peer;
    Publish(peer, "SIM0");
    LinkTestOwner owner;
    OpenOn(owner, "SIM0");

    // The first four bytes are read by one poll, the other three by a later
    // one: the decoder keeps its window between them.
    const Bytes frame = FrameWithRpm(4321);
    peer.Send(Bytes(frame.begin(), frame.begin() + 4));
    ASSERT_TRUE(WorkerRead(owner, 4));
    peer.Send(Bytes(frame.begin() + 4, frame.end()));
    ASSERT_TRUE(WorkerRead(owner, 3));

    ASSERT_TRUE(owner.WaitForUpdates(1, kSoon));
    const auto updates = owner.Updates();
    ASSERT_EQ(updates.size(), 1U);
    EXPECT_EQ(updates[0].rpm, 43210U) << "an update came before the frame was whole";
    EXPECT_EQ(owner.m_link.rpm, 43210U);
}

TEST_F(LinkWorkerTest, NoiseWithoutAFrameCompletesNothingAndPostsNothing) {
    PtyPeer peer;
    Publish(peer, "SIM0");
    LinkTestOwner owner;
    OpenOn(owner, "SIM0");
    peer.Send(Bytes(40, 0x00));
    ASSERT_TRUE(WorkerRead(owner, 40));

    // A frame after the noise is the first update: the noise was fed, posted
    // nothing and left the decoder able to find the next frame.
    const Bytes frame = FrameWithRpm(1234);
    peer.Send(frame);
    ASSERT_TRUE(owner.WaitForUpdates(1, kSoon));
    const auto updates = owner.Updates();
    ASSERT_EQ(updates.size(), 1U);
    EXPECT_EQ(updates[0].rpm, 12340U) << "the noise posted an update";
}

TEST_F(LinkWorkerTest, MoreThan512WaitingAreReadAs512ThenTheRest) {
    PtyPeer peer;
    Publish(peer, "SIM0");
    // 100 frames, 700 bytes, in one write between two polls. The first 512
    // bytes hold 73 whole frames; the rest arrive with the next poll.
    Bytes all;
    for (unsigned i = 1; i <= 100; ++i) {
        const Bytes frame = FrameWithRpm(i);
        all.insert(all.end(), frame.begin(), frame.end());
    }

    LinkTestOwner owner;
    OpenOn(owner, "SIM0");
    peer.Send(all);
    ASSERT_TRUE(owner.WaitForUpdates(2, kSoon));
    std::this_thread::sleep_for(150ms);
    const auto updates = owner.Updates();
    ASSERT_EQ(updates.size(), 2U);
    EXPECT_EQ(updates[0].rpm, 730U);
    EXPECT_EQ(updates[1].rpm, 1000U);
}

TEST_F(LinkWorkerTest, TickWritesCommandFramesByteExactEvery20Ms) {
    PtyPeer peer;
    Publish(peer, "SIM0");
    LinkTestOwner owner;
    OpenOn(owner, "SIM0");
    const auto events = owner.TimerEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events[0].armed);
    EXPECT_EQ(events[0].elapse, 20U);

    const Bytes idle = peer.Receive(8, kSoon);
    EXPECT_EQ(idle, Bytes({0xFF, 0x10, 0x00, 0xEC, 0xFF, 0x10, 0x00, 0xEC}));

    owner.RunOnUi([&] {
        owner.m_link.modeCmd = 3;
        owner.m_link.throttleCmd = 500;
        owner.m_link.testCmd = 2;
    });
    // Ticks from before the change may still be on the line; after them come
    // the mode frame with the action frame once, then the mode frame alone.
    const Bytes later = peer.ReceiveFor(300ms);
    ASSERT_EQ(later.size() % 4, 0U);
    std::vector<Bytes> frames;
    for (std::size_t i = 0; i < later.size(); i += 4) {
        frames.emplace_back(later.begin() + static_cast<long>(i),
                            later.begin() + static_cast<long>(i) + 4);
    }
    const Bytes oldMode = {0xFF, 0x10, 0x00, 0xEC};
    const Bytes newMode = {0xFF, 0x1D, 0xF4, 0x70};
    const Bytes action = {0xFF, 0x20, 0x02, 0x7D};
    std::size_t i = 0;
    while (i < frames.size() && frames[i] == oldMode) {
        ++i;
    }
    ASSERT_LE(i + 3, frames.size());
    EXPECT_EQ(frames[i], newMode);
    EXPECT_EQ(frames[i + 1], action);
    for (std::size_t j = i + 2; j < frames.size(); ++j) {
        EXPECT_EQ(frames[j], newMode) << "frame " << j;
    }
    EXPECT_EQ(ReadOnUi(owner, owner.m_link.testCmd), 0);
}

TEST_F(LinkWorkerTest, NoNameMeansNoOpenAndNoTick) {
    PtyPeer peer;
    Publish(peer, "SIM0");
    LinkTestOwner owner;
    owner.StartWorker();
    EXPECT_NE(owner.m_dwWorkerThreadId, 0U);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(owner.TimerEvents().empty());
    EXPECT_FALSE(owner.m_hPort.IsOpen());
    EXPECT_TRUE(peer.ReceiveFor(50ms).empty());

    owner.SetPortName("SIM0");  // the waiting worker picks the name up
    EXPECT_TRUE(owner.WaitForArmings(1, kSoon));
}

TEST_F(LinkWorkerTest, PortHeldElsewhereIsRetriedAndNeverShared) {
    PtyPeer peer;
    Publish(peer, "SIM0");
    OpenError why = OpenError::None;
    auto holder = OpenListedPort("SIM0", LinkPortSources(), &why);
    ASSERT_TRUE(holder);

    LinkTestOwner owner;
    owner.SetPortName("SIM0");
    owner.StartWorker();
    std::this_thread::sleep_for(500ms);  // two or three failed attempts
    EXPECT_FALSE(owner.m_hPort.IsOpen());
    EXPECT_TRUE(owner.TimerEvents().empty());
    EXPECT_TRUE(peer.ReceiveFor(50ms).empty());

    holder.reset();
    EXPECT_TRUE(owner.WaitForArmings(1, kSoon));
    EXPECT_FALSE(peer.Receive(4, kSoon).empty());
}

TEST_F(LinkWorkerTest, HangUpClosesThePortDisarmsTheTimerAndRetriesTheSameName) {
    auto first = std::make_unique<PtyPeer>();
    Publish(*first, "SIM0");
    LinkTestOwner owner;
    OpenOn(owner, "SIM0");
    ASSERT_FALSE(first->Receive(4, kSoon).empty());

    first->HangUp();
    ASSERT_TRUE(WaitFor([&] { return owner.TimerEvents().size() >= 2; }, kSoon))
        << "awaited the timer's disarming after the hang-up; timer events seen: "
        << owner.TimerEvents().size();
    EXPECT_FALSE(owner.m_hPort.IsOpen());
    EXPECT_FALSE(owner.TimerArmed());
    const auto events = owner.TimerEvents();
    ASSERT_EQ(events.size(), 2U);
    EXPECT_FALSE(events[1].armed);

    PtyPeer second;  // the adapter comes back under the same name
    Publish(second, "SIM0");
    ASSERT_TRUE(owner.WaitForArmings(2, kSoon));
    EXPECT_EQ(second.Receive(4, kSoon), Bytes({0xFF, 0x10, 0x00, 0xEC}));
}

TEST_F(LinkWorkerTest, ClosingThePortMakesTheWorkerOpenTheNewName) {
    PtyPeer a;
    PtyPeer b;
    Publish(a, "SIMA");
    Publish(b, "SIMB");
    LinkTestOwner owner;
    OpenOn(owner, "SIMA");
    ASSERT_FALSE(a.Receive(4, kSoon).empty());

    bool closed = false;
    owner.RunOnUi([&] { closed = SetPortNameUnderLock(owner, "SIMB"); });
    EXPECT_TRUE(closed) << "the port of the name left is closed with the change";
    ASSERT_TRUE(owner.WaitForArmings(2, kSoon));
    EXPECT_EQ(b.Receive(4, kSoon), Bytes({0xFF, 0x10, 0x00, 0xEC}));
    a.Discard();
    EXPECT_TRUE(a.ReceiveFor(100ms).empty());

    bool closedAgain = true;
    owner.RunOnUi([&] {
        closedAgain = ClosePortUnderLock(owner);
        closedAgain = ClosePortUnderLock(owner);
    });
    EXPECT_FALSE(closedAgain);
}

TEST_F(LinkWorkerTest, TickWithoutAPortConsumesOneShotsAndWritesNothing) {
    LinkTestOwner owner;
    owner.RunOnUi([&] {
        owner.m_link.testCmd = 4;
        TransmitTick(owner);
    });
    EXPECT_EQ(owner.m_link.testCmd, 0);
    EXPECT_EQ(owner.m_ovWrite.transferred, 0U);
}

// A look at the sessions' terminals that blocks until the test lets it end
// with its answer; the test can wait until the worker is inside it.
class BlockingSessionLook {
  public:
    bool Look() {
        std::unique_lock lock(mutex_);
        ++looks_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return answer_.has_value() || released_; });
        const bool held = answer_.value_or(false);
        answer_.reset();
        return held;
    }
    [[nodiscard]] bool WaitUntilInside(std::size_t looks) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kSoon, [&] { return looks_ >= looks; });
    }
    void Answer(bool held) {
        std::lock_guard lock(mutex_);
        answer_ = held;
        changed_.notify_all();
    }
    // Every look from now on ends at once: nothing held.
    void ReleaseAll() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t looks_ = 0;
    std::optional<bool> answer_;
    bool released_ = false;
};

// Lets every look end before the owner stops its worker.
struct LooksReleased {
    BlockingSessionLook& look;
    ~LooksReleased() { look.ReleaseAll(); }
};

// While the worker looks for the port's terminal among the sessions, for as
// long as that takes, the tick takes the lock and writes; what the look finds
// is applied to the port only if it is still the one looked at.
enum class LookEnd { NotHeld, Held, HeldAfterTheOperatorMovedOn };

class SlowSessionLookTest : public LinkWorkerTest, public ::testing::WithParamInterface<LookEnd> {};

TEST_P(SlowSessionLookTest, TheTickGoesOnWhileTheLookLasts) {
    PtyPeer a;
    PtyPeer b;
    Publish(a, "SIMA");
    Publish(b, "SIMB");
    BlockingSessionLook look;
    LinkTestOwner owner;
    owner.sessionLook = [&](TerminalNumber) { return look.Look(); };
    const LooksReleased released{look};
    OpenOn(owner, "SIMA");
    // The first look is due at the first poll after the open.
    ASSERT_TRUE(look.WaitUntilInside(1));

    // The look does not end until the test answers it: every frame that
    // arrives now was written by a tick that took the lock meanwhile.
    const Bytes idle = {0xFF, 0x10, 0x00, 0xEC};
    a.Discard();
    const Bytes during = a.Receive(10 * idle.size(), kSoon);
    ASSERT_EQ(during.size(), 10 * idle.size()) << "the tick waited for the look";
    for (std::size_t i = 0; i < during.size(); i += idle.size()) {
        EXPECT_EQ(Bytes(during.begin() + static_cast<long>(i),
                        during.begin() + static_cast<long>(i + idle.size())),
                  idle);
    }

    switch (GetParam()) {
        case LookEnd::NotHeld:
            look.Answer(false);
            // The port stays and is looked at again a second later.
            ASSERT_TRUE(look.WaitUntilInside(2));
            EXPECT_TRUE(owner.m_hPort.IsOpen());
            EXPECT_TRUE(owner.TimerArmed());
            EXPECT_EQ(owner.m_linkStatus.Read().phase, link_status::Phase::Open);
            break;
        case LookEnd::Held: {
            look.Answer(true);
            ASSERT_TRUE(WaitFor([&] { return owner.TimerEvents().size() >= 2; }, kSoon));
            const auto events = owner.TimerEvents();
            EXPECT_FALSE(events[1].armed) << "the port of a session's terminal stayed open";
            // The name stays chosen: it is opened again, and looked at again.
            EXPECT_TRUE(owner.WaitForArmings(2, kSoon));
            break;
        }
        case LookEnd::HeldAfterTheOperatorMovedOn:
            owner.RunOnUi(
                [&] { [[maybe_unused]] const bool closed = SetPortNameUnderLock(owner, "SIMB"); });
            look.Answer(true);
            // The answer was about the port left: the new one opens as
            // usual and is sent to.
            ASSERT_TRUE(owner.WaitForArmings(2, kSoon));
            EXPECT_EQ(b.Receive(4, kSoon), idle);
            ASSERT_TRUE(look.WaitUntilInside(2));
            EXPECT_EQ(owner.m_linkStatus.Read().phase, link_status::Phase::Open);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryAnswer, SlowSessionLookTest,
                         ::testing::Values(LookEnd::NotHeld, LookEnd::Held,
                                           LookEnd::HeldAfterTheOperatorMovedOn));

// A shell window's session takes the open port's terminal (the controller's
// link now leads to a terminal that a new session holds): within about a
// second the port is closed and the timer disarmed, and nothing more is
// written there.
TEST_F(LinkWorkerTest, APortThatBecomesASessionsTerminalIsClosedAtTheNextLook) {
    PtyPeer peer;
    Publish(peer, "SIM0");
    // Opened before the port, so that the session needs no open of its own
    // past the port's exclusive mode.
    UniqueFd earlier(::open(peer.TerminalPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    ASSERT_TRUE(earlier);
    LinkTestOwner owner;
    OpenOn(owner, "SIM0");
    ASSERT_FALSE(peer.Receive(4, kSoon).empty());

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t shell = ::fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        const bool ok = ::setsid() >= 0 && ::ioctl(earlier.Get(), TIOCSCTTY, 0) == 0;
        if (!ok || ::write(ready[1], "x", 1) != 1) {
            ::_exit(1);
        }
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    const auto since = std::chrono::steady_clock::now();
    const bool closed = started && WaitFor([&] { return !owner.TimerArmed(); }, kSoon);
    const auto took = std::chrono::steady_clock::now() - since;
    // While the session lasts the port is not opened again, and nothing is
    // written to the session's terminal.
    bool quiet = false;
    if (closed) {
        peer.Discard();
        quiet = peer.ReceiveFor(300ms).empty() && !owner.m_hPort.IsOpen();
    }
    ::kill(shell, SIGKILL);
    ::waitpid(shell, nullptr, 0);
    ASSERT_TRUE(started) << "the session could not take the terminal";
    ASSERT_TRUE(closed) << "the port of a session's terminal stayed open";
    EXPECT_TRUE(quiet) << "the session's terminal was written to after the close";
    RecordProperty(
        "closed_after_ms",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    // Once the session has ended the terminal is a line again: the name is
    // still chosen, and the port opens anew.
    EXPECT_TRUE(owner.WaitForArmings(2, kSoon));
}

TEST(LinkWorkerNoPanel, EndsAtOnce) {
    StopSignal signal;
    EXPECT_EQ(LinkWorker<LinkTestOwner>(nullptr, StopToken(signal)), 0U);
}

// The stop ends the worker promptly whatever it is doing, and leaves the lock
// free and the timer disarmed.
enum class WorkerState { WaitingForName, BackingOff, Polling };

class LinkWorkerStopTest : public LinkWorkerTest,
                           public ::testing::WithParamInterface<WorkerState> {};

TEST_P(LinkWorkerStopTest, StopEndsTheWorkerPromptly) {
    PtyPeer peer;
    Publish(peer, "SIM0");
    std::unique_ptr<SerialPort> holder;
    LinkTestOwner owner;
    switch (GetParam()) {
        case WorkerState::WaitingForName:
            owner.StartWorker();
            break;
        case WorkerState::BackingOff:
            holder = OpenListedPort("SIM0", LinkPortSources());
            ASSERT_TRUE(holder);
            owner.SetPortName("SIM0");
            owner.StartWorker();
            break;
        case WorkerState::Polling:
            OpenOn(owner, "SIM0");
            break;
    }
    std::this_thread::sleep_for(120ms);
    const auto begin = std::chrono::steady_clock::now();
    owner.StopWorker();
    const auto took = std::chrono::steady_clock::now() - begin;
    // A bound that only a hang breaks; the stop's latency in each state is
    // measured by the link benchmark.
    EXPECT_LT(took, kSoon);
    EXPECT_FALSE(owner.m_linkThread.Joinable());
    EXPECT_FALSE(owner.TimerArmed());
    // The lock is free again: a last tick of the owner's UI thread may still
    // hold it for a moment, so wait for it rather than only try.
    std::promise<void> taken;
    std::future<void> lockTaken = taken.get_future();
    std::thread taker([&] {
        owner.m_hPortLock.Wait();
        owner.m_hPortLock.Release();
        taken.set_value();
    });
    const bool free = lockTaken.wait_for(kSoon) == std::future_status::ready;
    if (!free) {
        owner.m_hPortLock.Release();  // lets the taker end, so the test can report
    }
    taker.join();
    EXPECT_TRUE(free) << "the stopped worker left the port lock held";
}

INSTANTIATE_TEST_SUITE_P(EveryState, LinkWorkerStopTest,
                         ::testing::Values(WorkerState::WaitingForName, WorkerState::BackingOff,
                                           WorkerState::Polling));

}  // namespace
