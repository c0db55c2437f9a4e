// Which controller the commands are meant for: the gate's rule as a table,
// then the link end to end on pseudo-terminals, with adapters that prove an
// identity (or none) and with an open that blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "link/ControllerGate.h"
#include "link/LinkWorker.h"
#include "link/SilenceWatch.h"
#include "platform/sys/posix/VirtualPorts.h"
#include "tests/link/LinkTestOwner.h"
#include "tests/support/CaseName.h"
#include "tests/support/PtyPeer.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = ControllerGate::Clock;

constexpr auto kSoon = 2000ms;
const Bytes kLockedFrame{0xFF, 0x10, 0x00, 0xEC};

// ---- The rule ---------------------------------------------------------------------------

struct GateCase {
    const char* name;
    bool lostFirst;                 // the line was lost (else the name was chosen anew)
    const char* before;             // identity of the adapter open before; nullptr: none
    const char* after;              // identity of the adapter opened now; nullptr: none
    std::chrono::milliseconds gap;  // from the loss to the open
    bool continues;
};

const GateCase kGateCases[] = {
    {"SameAdapterBackAtOnce", true, "usb:0403:6001:A5", "usb:0403:6001:A5", 100ms, true},
    {"SameAdapterBackWithinThreeSeconds", true, "usb:0403:6001:A5", "usb:0403:6001:A5", 3000ms,
     true},
    {"SameAdapterBackTooLate", true, "usb:0403:6001:A5", "usb:0403:6001:A5", 3001ms, false},
    {"AnotherAdapter", true, "usb:0403:6001:A5", "usb:0403:6001:B7", 100ms, false},
    {"AnAdapterWithoutSerialNumber", true, nullptr, nullptr, 100ms, false},
    {"FromNoIdentityToOne", true, nullptr, "usb:0403:6001:A5", 100ms, false},
    {"FromAnIdentityToNone", true, "usb:0403:6001:A5", nullptr, 100ms, false},
    {"ANameChosenAnewIsAlwaysNew", false, "usb:0403:6001:A5", "usb:0403:6001:A5", 100ms, false},
};

std::optional<std::string> Identity(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

class GateRuleTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(GateRuleTest, OnlyTheSameProvenAdapterBackInTimeContinues) {
    const GateCase& c = GetParam();
    ControllerGate gate;
    const Clock::time_point t0 = Clock::now();
    EXPECT_FALSE(gate.Opened(Identity(c.before), t0)) << "the first port opened is new";
    EXPECT_TRUE(gate.Held());
    ASSERT_TRUE(gate.Release(gate.HoldNumber()));
    if (c.lostFirst) {
        gate.LineLost(t0 + 1s);
    } else {
        gate.NameChosen();
    }
    EXPECT_EQ(gate.Opened(Identity(c.after), t0 + 1s + c.gap), c.continues);
    EXPECT_EQ(gate.Held(), !c.continues) << "a new controller is held until released";
}

INSTANTIATE_TEST_SUITE_P(Table, GateRuleTest, ::testing::ValuesIn(kGateCases), CaseName());

TEST(GateRule, TheLossIsTimedFromItsFirstReport) {
    // The worker's hang-up and the port list's refresh both report the loss;
    // the second report must not restart the three seconds.
    ControllerGate gate;
    const Clock::time_point t0 = Clock::now();
    ASSERT_FALSE(gate.Opened("usb:1:2:3", t0));
    ASSERT_TRUE(gate.Release(gate.HoldNumber()));
    gate.LineLost(t0);
    gate.LineLost(t0 + 2s);
    EXPECT_FALSE(gate.Opened("usb:1:2:3", t0 + 3500ms));
}

// Every hold has its number, and only the latest hold is released: the
// panel's answer to an earlier notice, handled late, leaves a later hold in
// place. Each row: the holds made, then the number answered.
struct HoldCase {
    const char* name;
    int newControllers;  // opens that lead to a new controller
    int silences;        // then spells of silence on the open line
    int answeredHold;    // 1-based number of the hold the panel answers
    bool released;
};

const HoldCase kHoldCases[] = {
    {"TheOnlyHoldAnswered", 1, 0, 1, true},
    {"AnEarlierNoticeLeavesTheSilenceHold", 1, 1, 1, false},
    {"TheSilenceHoldAnswered", 1, 1, 2, true},
    {"AnEarlierControllerLeavesTheLaterOne", 2, 0, 1, false},
    {"TheLaterControllerAnswered", 2, 0, 2, true},
    {"ANumberNotYetGiven", 1, 0, 2, false},
};

class GateHoldTest : public ::testing::TestWithParam<HoldCase> {};

TEST_P(GateHoldTest, OnlyTheLatestHoldIsReleased) {
    const HoldCase& c = GetParam();
    ControllerGate gate;
    const Clock::time_point t0 = Clock::now();
    EXPECT_EQ(gate.HoldNumber(), 0U);
    std::vector<std::uint32_t> numbers;
    for (int i = 0; i < c.newControllers; ++i) {
        gate.NameChosen();
        ASSERT_FALSE(gate.Opened(std::nullopt, t0 + std::chrono::seconds(i)));
        numbers.push_back(gate.HoldNumber());
    }
    for (int i = 0; i < c.silences; ++i) {
        numbers.push_back(gate.HoldForSilence());
    }
    EXPECT_EQ(numbers.size(), std::set<std::uint32_t>(numbers.begin(), numbers.end()).size())
        << "two holds share a number";
    EXPECT_TRUE(gate.Held());
    EXPECT_EQ(gate.Release(static_cast<std::uint32_t>(c.answeredHold)), c.released);
    EXPECT_EQ(gate.Held(), !c.released);
}

INSTANTIATE_TEST_SUITE_P(Table, GateHoldTest, ::testing::ValuesIn(kHoldCases), CaseName());

// The silence rule: once a spell, only after more than the limit, counted
// from the open or from the last valid frame.
TEST(SilenceRule, TellsOnceASpellAfterMoreThanTheLimit) {
    const Clock::time_point t0 = Clock::now();
    SilenceWatch watch(t0, ControllerGate::kSilenceLimit);
    EXPECT_FALSE(watch.SpellBegins(t0 + 1999ms));
    EXPECT_FALSE(watch.SpellBegins(t0 + 2000ms)) << "exactly the limit is not more";
    EXPECT_TRUE(watch.SpellBegins(t0 + 2001ms)) << "no frame at all since the open";
    EXPECT_FALSE(watch.SpellBegins(t0 + 5000ms)) << "told once a spell";
    watch.FramesArrived(t0 + 6000ms);
    EXPECT_FALSE(watch.SpellBegins(t0 + 7900ms)) << "short silences keep control";
    watch.FramesArrived(t0 + 7900ms);
    EXPECT_FALSE(watch.SpellBegins(t0 + 9900ms));
    EXPECT_TRUE(watch.SpellBegins(t0 + 9950ms)) << "a new spell after frames came again";
}

// ---- The link ---------------------------------------------------------------------------

// A test owner whose adapters prove the identities the test gives them, and
// whose open can be made to block until the test lets it go on.
class IdentityOwner : public LinkTestOwner {
  public:
    void SetIdentity(const std::string& name, std::optional<std::string> identity) {
        std::lock_guard lock(mutex_);
        identities_[name] = std::move(identity);
    }
    std::optional<std::string> IdentifyAdapterForLink(const std::string& name) {
        std::lock_guard lock(mutex_);
        const auto found = identities_.find(name);
        return found != identities_.end() ? found->second : std::nullopt;
    }

    // The next open of `name` blocks until `proceed` is set; `started` is
    // set when it begins.
    void BlockNextOpen(const std::string& name, std::shared_future<void> proceed,
                       std::promise<void>* started) {
        std::lock_guard lock(mutex_);
        blockedName_ = name;
        proceed_ = std::move(proceed);
        started_ = started;
    }
    std::unique_ptr<SerialPort> OpenPortForLink(const std::string& name, OpenError* why,
                                                int* systemError) {
        std::shared_future<void> proceed;
        {
            std::lock_guard lock(mutex_);
            if (name == blockedName_) {
                proceed = proceed_;
                blockedName_.clear();
                if (started_ != nullptr) {
                    started_->set_value();
                    started_ = nullptr;
                }
            }
        }
        if (proceed.valid()) {
            proceed.wait();
        }
        return OpenListedPort(name, LinkPortSources(), why, systemError);
    }

    void Start() { StartLinkWorker(*this, m_linkThread); }

  private:
    std::mutex mutex_;
    std::map<std::string, std::optional<std::string>> identities_;
    std::string blockedName_;
    std::shared_future<void> proceed_;
    std::promise<void>* started_ = nullptr;
};

static_assert(LinkOwner<IdentityOwner>);
static_assert(OpensItsOwnPorts<IdentityOwner> && IdentifiesItsOwnAdapters<IdentityOwner>);

class ControllerContinuityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
        ASSERT_TRUE(EnsureVirtualPortsFolder(LinkPortSources().virtualFolder));
    }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    static void Publish(PtyPeer& peer, const std::string& name) {
        peer.Publish(LinkPortSources().virtualFolder, name);
    }

    // Starts on `name` with the operator's Start at 50 % already given, and
    // the first controller released.
    static void StartRunning(IdentityOwner& owner, const std::string& name) {
        owner.RunOnUi([&] {
            owner.m_link.modeCmd = 3;
            owner.m_link.throttleCmd = 500;
        });
        owner.SetPortName(name.c_str());
        owner.Start();
        ASSERT_TRUE(owner.WaitForArmings(1, kSoon));
    }

    TempFolder runtime_;
};

const Bytes kStartAtFifty{0xFF, 0x1D, 0xF4};  // mode Start, throttle 500 (its first three bytes)

bool Contains(const Bytes& seen, const Bytes& wanted) {
    return std::search(seen.begin(), seen.end(), wanted.begin(), wanted.end()) != seen.end();
}

TEST_F(ControllerContinuityTest, TheSameAdapterBackWithinThreeSecondsKeepsItsCommands) {
    auto first = std::make_unique<PtyPeer>();
    Publish(*first, "ADAPTER");
    IdentityOwner owner;
    owner.SetIdentity("ADAPTER", "usb:0403:6001:A5");
    StartRunning(owner, "ADAPTER");
    ASSERT_TRUE(Contains(first->Receive(64, kSoon), kStartAtFifty));

    owner.ReleaseNewControllersAtOnce(false);
    first->HangUp();
    first->Unpublish();
    PtyPeer second;
    Publish(second, "ADAPTER");
    ASSERT_TRUE(owner.WaitForArmings(2, kSoon));
    EXPECT_TRUE(Contains(second.Receive(64, kSoon), kStartAtFifty))
        << "the same adapter back at once must go on with its commands";
    EXPECT_EQ(owner.MessageCount(WM_LINK_NEW_CONTROLLER), 1U) << "only the first open was new";
}

TEST_F(ControllerContinuityTest, AnotherAdapterUnderTheSameNameHearsNothingUntilReleased) {
    struct Case {
        const char* what;
        std::optional<std::string> identity;
    };
    const Case cases[] = {{"another serial number", "usb:0403:6001:B7"},
                          {"no serial number", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto first = std::make_unique<PtyPeer>();
        Publish(*first, "ADAPTER");
        IdentityOwner owner;
        owner.SetIdentity("ADAPTER", "usb:0403:6001:A5");
        StartRunning(owner, "ADAPTER");
        ASSERT_TRUE(Contains(first->Receive(64, kSoon), kStartAtFifty));

        owner.ReleaseNewControllersAtOnce(false);
        owner.SetIdentity("ADAPTER", c.identity);
        first->HangUp();
        first->Unpublish();
        PtyPeer second;
        Publish(second, "ADAPTER");
        ASSERT_TRUE(owner.WaitForArmings(2, kSoon));
        ASSERT_TRUE(owner.WaitForMessage(WM_LINK_NEW_CONTROLLER, kSoon));
        EXPECT_TRUE(second.ReceiveFor(300ms).empty()) << "a held controller heard the panel";

        // The owner locks again (as the panel does), then lets the link go.
        owner.RunOnUi([&] {
            owner.m_link.modeCmd = 0;
            owner.m_link.throttleCmd = 0;
            ASSERT_TRUE(ReleaseNewController(owner, owner.Holds().back().number));
        });
        EXPECT_EQ(second.Receive(4, kSoon), kLockedFrame);
    }
}

// The window never waits for an open: while an open blocks, the operator's
// pick of another port goes through at once, the port opened for the name
// that was left is closed unused, and the new name is opened next.
TEST_F(ControllerContinuityTest, AnOpenThatBlocksNeverHoldsTheWindowAndIsDroppedWhenLeft) {
    PtyPeer slow;
    PtyPeer other;
    Publish(slow, "SLOW");
    Publish(other, "OTHER");
    IdentityOwner owner;
    std::promise<void> proceed;
    std::promise<void> started;
    owner.BlockNextOpen("SLOW", proceed.get_future().share(), &started);
    owner.SetPortName("SLOW");
    owner.Start();
    ASSERT_EQ(started.get_future().wait_for(kSoon), std::future_status::ready);

    // A handler that needs the port lock, run while the open blocks: it must
    // end without waiting for the open.
    std::promise<bool> picked;
    std::future<bool> pickDone = picked.get_future();
    std::thread ui([&] {
        bool wasOpen = true;
        owner.RunOnUi([&] { wasOpen = SetPortNameUnderLock(owner, "OTHER"); });
        picked.set_value(wasOpen);
    });
    const bool pickEnded = pickDone.wait_for(kSoon) == std::future_status::ready;
    proceed.set_value();
    ui.join();
    ASSERT_TRUE(pickEnded) << "the window waited for a blocked open";
    EXPECT_FALSE(pickDone.get()) << "nothing was open yet";

    EXPECT_EQ(other.Receive(4, kSoon), kLockedFrame);
    EXPECT_TRUE(slow.ReceiveFor(300ms).empty()) << "the port opened for a left name was used";
}

}  // namespace
