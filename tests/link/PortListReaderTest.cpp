// The port list's reader: readings run on its own thread, requests made
// during one are merged into one more, only the latest reading is handed
// over, and the stop ends the thread with nothing told after it.
#include "link/PortListReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "tests/support/HeldCalls.h"

using namespace tarvex;
using namespace tarvex::test;
using namespace std::chrono_literals;

namespace {

// Only a hang reaches these.
constexpr auto kSoon = 10000ms;

// Lists one name: the number of the call.
class CountingLister {
  public:
    explicit CountingLister(HeldCalls* held = nullptr) : held_(held) {}
    PortNames operator()() {
        const int call = ++calls;
        if (held_ != nullptr) {
            held_->Hold(kSoon);
        }
        return std::vector<std::string>{std::to_string(call)};
    }
    std::atomic<int> calls{0};

  private:
    HeldCalls* held_;
};

template <typename Done>
bool WaitFor(Done done) {
    const auto until = std::chrono::steady_clock::now() + kSoon;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(PortListReader, NothingIsReadUntilAsked) {
    CountingLister lister;
    std::atomic<int> told{0};
    {
        PortListReader reader([&] { return lister(); }, [&] { ++told; });
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(reader.Take().has_value());
    }
    EXPECT_EQ(lister.calls, 0);
    EXPECT_EQ(told, 0);
}

TEST(PortListReader, ARequestIsAnsweredOnTheReadersThreadAndTold) {
    std::thread::id readOn;
    std::atomic<int> told{0};
    PortListReader reader(
        [&]() -> PortNames {
            readOn = std::this_thread::get_id();
            return std::vector<std::string>{"P1", "P0"};
        },
        [&] { ++told; });
    const std::uint64_t asked = reader.Request();
    ASSERT_TRUE(WaitFor([&] { return told.load() == 1; }));
    EXPECT_NE(readOn, std::this_thread::get_id());
    const std::optional<PortListReader::Reading> reading = reader.Take();
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->answers, asked);
    EXPECT_EQ(reading->names, (std::vector<std::string>{"P1", "P0"})) << "the system's order kept";
    EXPECT_FALSE(reader.Take().has_value()) << "a reading is handed over once";
}

TEST(PortListReader, NoSourceAtAllIsHandedOverAsSuch) {
    std::atomic<int> told{0};
    PortListReader reader([]() -> PortNames { return std::nullopt; }, [&] { ++told; });
    reader.Request();
    ASSERT_TRUE(WaitFor([&] { return told.load() == 1; }));
    const std::optional<PortListReader::Reading> reading = reader.Take();
    ASSERT_TRUE(reading.has_value());
    EXPECT_FALSE(reading->names.has_value());
}

// A reader whose first reading, asked for at once, is held until the test
// lets it go.
class HeldReading : public ::testing::Test {
  protected:
    HeldReading() { reader.Request(); }
    ~HeldReading() override { held.LetGo(); }

    HeldCalls held;
    CountingLister lister{&held};
    std::atomic<int> told{0};
    PortListReader reader{[this] { return lister(); }, [this] { ++told; }};
};

// A storm of notices while one reading runs costs one reading more, begun
// after the last of them; the first reading may have missed the change.
TEST_F(HeldReading, RequestsDuringAReadingAreMergedIntoOneMore) {
    ASSERT_TRUE(held.WaitUntilEntered(1, kSoon));
    std::uint64_t last = 0;
    for (int i = 0; i < 5; ++i) {
        last = reader.Request();
    }
    held.LetGo();
    ASSERT_TRUE(WaitFor([&] { return told.load() == 2; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(lister.calls, 2);
    EXPECT_EQ(told, 2);
    // Both readings were told before either was taken: the later one is
    // handed over, answering every request.
    const std::optional<PortListReader::Reading> reading = reader.Take();
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->answers, last);
    EXPECT_EQ(reading->names, (std::vector<std::string>{"2"}));
    EXPECT_FALSE(reader.Take().has_value());
}

// The panel closes while a reading runs: the stop waits for it (the
// kernel's tables always answer), drops it and tells nothing after.
TEST_F(HeldReading, AStopDuringAReadingWaitsForItAndTellsNothing) {
    ASSERT_TRUE(held.WaitUntilEntered(1, kSoon));
    std::future<void> stopped = std::async(std::launch::async, [&] { reader.Stop(); });
    EXPECT_EQ(stopped.wait_for(100ms), std::future_status::timeout)
        << "the stop left a reading running";
    held.LetGo();
    ASSERT_EQ(stopped.wait_for(kSoon), std::future_status::ready);
    EXPECT_EQ(told, 0);
    EXPECT_FALSE(reader.Take().has_value());
    reader.Request();  // after the stop: nothing reads it
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(lister.calls, 1);
    reader.Stop();  // again, as the destructor does
}

}  // namespace
