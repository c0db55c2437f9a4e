// The link worker writes telemetry while the panel's thread makes readout
// texts and command frames from the same record, with no lock. Each field
// must be read whole: a reader sees one frame's value or another's, never a
// mixture. Under ThreadSanitizer this also shows that every shared field is
// accessed atomically.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "protocol/EcuLink.h"
#include "protocol/ReadoutTexts.h"
#include "tests/support/FrameHelpers.h"

using namespace tarvex;

namespace {

using tarvex::test::Frame;
using tarvex::test::MakeFrame;

TEST(SharedRecord, PanelThreadSeesWholeValuesWhileTheWorkerDecodes) {
    // Two alternating sets of values whose fields differ in every byte.
    const Frame statusA = MakeFrame(1, 0x0102, 0x0B, 0x48, 0x8A);  // 2580 rpm, 600
    const Frame statusB = MakeFrame(1, 0xFEFD, 0x00, 0x00, 0x00);  // 652770 rpm, -50
    const Frame limitsA = MakeFrame(6, 0x0102, 0x78, 0x7D, 0x05);  // 120000, version 1 rate 1
    const Frame limitsB = MakeFrame(6, 0xFEFD, 0xFF, 0x02, 0xFE);  // 255000, version 63 rate 2
    std::vector<std::uint8_t> stream;
    for (const Frame* frame : {&statusA, &limitsA, &statusB, &limitsB}) {
        stream.insert(stream.end(), frame->begin(), frame->end());
    }

    EcuLink link;
    std::atomic<bool> done{false};
    std::jthread worker([&] {
        for (int round = 0; round < 20000; ++round) {
            for (std::uint8_t byte : stream) {
                (void)link.FeedByte(byte);
            }
        }
        done = true;
    });

    const std::set<std::string> rpmTexts = {"0", "2580", "652770"};
    const std::set<std::string> temperatureTexts = {"0", "600", "-50"};
    const std::set<std::string> maxRpmTexts = {"0", "120000", "255000"};
    const std::set<std::string> versionTexts = {"0", "1", "63"};
    int reads = 0;
    link.rateSelection = 1;
    while (!done || reads == 0) {
        ASSERT_TRUE(rpmTexts.contains(RpmText(link))) << RpmText(link);
        ASSERT_TRUE(temperatureTexts.contains(TemperatureText(link))) << TemperatureText(link);
        ASSERT_TRUE(maxRpmTexts.contains(MaxRpmText(link))) << MaxRpmText(link);
        ASSERT_TRUE(versionTexts.contains(ProtocolVersionText(link))) << ProtocolVersionText(link);
        const std::uint16_t count = link.BuildCommandFrames();
        ASSERT_TRUE(count == 4 || count == 8);
        ++reads;
    }
    worker.join();  // an early failure above joins through jthread
    EXPECT_EQ(TemperatureText(link), "-50");
    EXPECT_EQ(MaxRpmText(link), "255000");
}

}  // namespace
