// What a refused open of a COM port tells the operator: every way a device
// that has gone answers is "unplugged", another program's hold is "in use"
// except on a port that has only just appeared, and anything else keeps the
// system's own words. And when a port counts as just appeared.
#include <gtest/gtest.h>
#include "platform/WindowsHeaders.h"

#include "platform/sys/win32/OpenErrors.h"

using namespace tarvex;

namespace {

using namespace std::chrono_literals;

struct OpenErrorCase {
    DWORD code;
    bool justAppeared;
    OpenError expected;
};

TEST(OpenErrorsTest, EachSystemErrorHasItsMeaning) {
    const OpenErrorCase cases[] = {
        {ERROR_FILE_NOT_FOUND, false, OpenError::NotFound},
        {ERROR_PATH_NOT_FOUND, false, OpenError::NotFound},
        {ERROR_DEV_NOT_EXIST, false, OpenError::NotFound},
        {ERROR_DEVICE_NOT_CONNECTED, false, OpenError::NotFound},
        {ERROR_DEVICE_REMOVED, false, OpenError::NotFound},
        {ERROR_GEN_FAILURE, false, OpenError::NotFound},
        {433, false, OpenError::NotFound},  // ERROR_NO_SUCH_DEVICE
        {ERROR_FILE_NOT_FOUND, true, OpenError::NotFound},
        {ERROR_ACCESS_DENIED, false, OpenError::InUse},
        {ERROR_ACCESS_DENIED, true, OpenError::NotFound},
        {ERROR_SHARING_VIOLATION, false, OpenError::InUse},
        {ERROR_SHARING_VIOLATION, true, OpenError::InUse},
        {ERROR_BUSY, false, OpenError::InUse},
        {ERROR_INVALID_PARAMETER, false, OpenError::Other},
        {ERROR_NOT_ENOUGH_MEMORY, true, OpenError::Other},
        {0, false, OpenError::Other},
    };
    for (const OpenErrorCase& c : cases) {
        EXPECT_EQ(OpenErrorOf(c.code, c.justAppeared), c.expected)
            << "code " << c.code << (c.justAppeared ? " on a port that just appeared" : "");
    }
}

TEST(OpenErrorsTest, APortJustAppearedForOneSecondAfterItWasFirstListed) {
    using Clock = PortArrivals::Clock;
    const Clock::time_point start = Clock::now();
    PortArrivals arrivals;
    arrivals.Listed({"COM1"}, start);
    EXPECT_FALSE(arrivals.JustAppeared("COM1", start))
        << "a port present at the first listing did not just appear";
    EXPECT_FALSE(arrivals.JustAppeared("COM3", start)) << "a port never listed";

    arrivals.Listed({"COM1", "COM3"}, start + 5s);
    EXPECT_TRUE(arrivals.JustAppeared("COM3", start + 5s));
    EXPECT_TRUE(arrivals.JustAppeared("COM3", start + 5s + 999ms));
    EXPECT_FALSE(arrivals.JustAppeared("COM3", start + 6s));
    EXPECT_FALSE(arrivals.JustAppeared("COM1", start + 5s));

    // Listed again later: still counted from its first listing.
    arrivals.Listed({"COM1", "COM3"}, start + 5500ms);
    EXPECT_FALSE(arrivals.JustAppeared("COM3", start + 6s));

    // Gone and back: it appears anew.
    arrivals.Listed({"COM1"}, start + 7s);
    EXPECT_FALSE(arrivals.JustAppeared("COM3", start + 7s));
    arrivals.Listed({"COM1", "COM3"}, start + 8s);
    EXPECT_TRUE(arrivals.JustAppeared("COM3", start + 8500ms));
}

}  // namespace
