#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/EcuLink.h"
#include "tests/support/FrameHelpers.h"

using namespace tarvex;

namespace {

using tarvex::test::ReferenceCrc8;
using Bytes = std::vector<std::uint8_t>;

// The fields the encoder reads, set before a tick.
struct Commands {
    std::uint8_t modeCmd = 0;
    std::uint16_t throttleCmd = 0;
    std::uint8_t testCmd = 0;
    std::uint8_t ignPumpCmd = 0;
    std::uint8_t rpmAccCmd = 0;
    std::uint8_t rateSelection = 0;
    std::uint8_t updateRate = 0;
    std::uint8_t protocolVersion = 0;
};

void Apply(EcuLink& link, const Commands& c) {
    link.modeCmd = c.modeCmd;
    link.throttleCmd = c.throttleCmd;
    link.testCmd = c.testCmd;
    link.ignPumpCmd = c.ignPumpCmd;
    link.rpmAccCmd = c.rpmAccCmd;
    link.rateSelection = c.rateSelection;
    link.updateRate = c.updateRate;
    link.protocolVersion = c.protocolVersion;
}

// One tick: the bytes to send, and the count checked against them.
Bytes Tick(EcuLink& link) {
    const std::uint8_t* start = nullptr;
    const std::uint16_t count = link.BuildCommandFrames(&start);
    EXPECT_TRUE(count == 4 || count == 8) << "count " << count;
    EXPECT_EQ(start, link.txFrame);
    return Bytes(start, start + count);
}

Bytes CommandFrame(std::uint8_t command, std::uint8_t value) {
    const std::uint8_t body[] = {command, value};
    return {0xFF, command, value, ReferenceCrc8(body, 2)};
}

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

// The one-shot fields after the tick.
struct Pending {
    std::uint8_t testCmd;
    std::uint8_t ignPumpCmd;
    std::uint8_t rpmAccCmd;
};

struct EncodeCase {
    std::string name;
    Commands commands;
    Bytes sent;
    Pending after;
};

class EncoderTable : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncoderTable, SendsTheFramesAndClearsWhatWentOut) {
    const EncodeCase& c = GetParam();
    EcuLink link;
    Apply(link, c.commands);
    EXPECT_EQ(Tick(link), c.sent);
    EXPECT_EQ(link.testCmd, c.after.testCmd);
    EXPECT_EQ(link.ignPumpCmd, c.after.ignPumpCmd);
    EXPECT_EQ(link.rpmAccCmd, c.after.rpmAccCmd);
    // Standing commands and the controller's reports are never changed here.
    EXPECT_EQ(link.modeCmd, c.commands.modeCmd);
    EXPECT_EQ(link.throttleCmd, c.commands.throttleCmd);
    EXPECT_EQ(link.rateSelection, c.commands.rateSelection);
    EXPECT_EQ(link.updateRate, c.commands.updateRate);
    EXPECT_EQ(link.protocolVersion, c.commands.protocolVersion);
}

Commands Mode(std::uint8_t mode, std::uint16_t throttle) {
    Commands c;
    c.modeCmd = mode;
    c.throttleCmd = throttle;
    return c;
}

Commands With(Commands c, void (*change)(Commands&)) {
    change(c);
    return c;
}

Commands Rate(std::uint8_t selection, std::uint8_t reported, std::uint8_t version) {
    Commands c;
    c.rateSelection = selection;
    c.updateRate = reported;
    c.protocolVersion = version;
    return c;
}

const Pending kNothingPending{0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, EncoderTable,
    ::testing::Values(
        EncodeCase{"NewRecord", Commands{}, {0xFF, 0x10, 0x00, 0xEC}, kNothingPending},
        EncodeCase{"Stop", Mode(1, 0), {0xFF, 0x14, 0x00, 0xD7}, kNothingPending},
        EncodeCase{"Ready", Mode(2, 0), {0xFF, 0x18, 0x00, 0x9A}, kNothingPending},
        EncodeCase{"StartHalfThrottle", Mode(3, 500), {0xFF, 0x1D, 0xF4, 0x70}, kNothingPending},
        EncodeCase{"StartFullThrottle", Mode(3, 1000), {0xFF, 0x1F, 0xE8, 0xDF}, kNothingPending},
        EncodeCase{"GlowPlugTest",
                   With(Mode(3, 500), [](Commands& c) { c.testCmd = 2; }),
                   {0xFF, 0x1D, 0xF4, 0x70, 0xFF, 0x20, 0x02, 0x7D},
                   kNothingPending},
        EncodeCase{"IgnitionPumpSetting",
                   With(Mode(3, 500), [](Commands& c) { c.ignPumpCmd = 150; }),
                   {0xFF, 0x30, 0x00, 0x2D, 0xFF, 0x40, 0x96, 0x57},
                   kNothingPending},
        EncodeCase{"RpmAccSetting",
                   With(Commands{}, [](Commands& c) { c.rpmAccCmd = 30; }),
                   {0xFF, 0x30, 0x00, 0x2D, 0xFF, 0x50, 0x1E, 0xF5},
                   kNothingPending},
        EncodeCase{"RateRequestDropsAction",
                   With(Rate(0, 1, 1), [](Commands& c) { c.testCmd = 5; }),
                   {0xFF, 0x10, 0x00, 0xEC, 0xFF, 0x20, 0x07, 0x42},
                   kNothingPending},
        EncodeCase{"RateRequest50Hz",
                   Rate(1, 0, 1),
                   {0xFF, 0x10, 0x00, 0xEC, 0xFF, 0x20, 0x08, 0x03},
                   kNothingPending},
        EncodeCase{"RateRequest100Hz",
                   Rate(2, 0, 1),
                   {0xFF, 0x10, 0x00, 0xEC, 0xFF, 0x20, 0x09, 0x5D},
                   kNothingPending},
        EncodeCase{"NoRateRequestBeforeVersion1",
                   Rate(2, 0, 0),
                   {0xFF, 0x10, 0x00, 0xEC},
                   kNothingPending}),
    tarvex::test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, EncoderTable,
    ::testing::Values(
        EncodeCase{"ThrottleBit8", Mode(2, 256), CommandFrame(0x19, 0x00), kNothingPending},
        EncodeCase{"ThrottleBit9", Mode(0, 512), CommandFrame(0x12, 0x00), kNothingPending},
        EncodeCase{"ThrottleTenBitsFull", Mode(1, 1023), CommandFrame(0x17, 0xFF), kNothingPending},
        EncodeCase{"OutOfRangeValuesMasked", Mode(255, 0xFFFF), CommandFrame(0x1F, 0xFF),
                   kNothingPending},
        EncodeCase{"ModeFourMasksToNone", Mode(4, 0x0400), CommandFrame(0x10, 0x00),
                   kNothingPending},
        EncodeCase{"SelectionPastListAsksFastest", Rate(3, 0, 1),
                   Concat(CommandFrame(0x10, 0), CommandFrame(0x20, 9)), kNothingPending},
        EncodeCase{"SelectionFarPastListAsksFastest", Rate(255, 2, 1),
                   Concat(CommandFrame(0x10, 0), CommandFrame(0x20, 9)), kNothingPending},
        EncodeCase{"UnofferedReportedRate", Rate(0, 3, 1),
                   Concat(CommandFrame(0x10, 0), CommandFrame(0x20, 7)), kNothingPending},
        EncodeCase{"HighestVersionAsks", Rate(1, 2, 63),
                   Concat(CommandFrame(0x10, 0), CommandFrame(0x20, 8)), kNothingPending},
        EncodeCase{"EqualRatesNoRequest", Rate(3, 3, 63), CommandFrame(0x10, 0), kNothingPending},
        EncodeCase{"EqualRatesActionGoes", With(Rate(2, 2, 1), [](Commands& c) { c.testCmd = 6; }),
                   Concat(CommandFrame(0x10, 0), CommandFrame(0x20, 6)), kNothingPending},
        EncodeCase{"OldVersionActionGoes", With(Rate(2, 0, 0), [](Commands& c) { c.testCmd = 1; }),
                   Concat(CommandFrame(0x10, 0), CommandFrame(0x20, 1)), kNothingPending},
        EncodeCase{"IgnitionPumpBeforeEverything",
                   With(Rate(2, 0, 1),
                        [](Commands& c) {
                            c.ignPumpCmd = 5;
                            c.rpmAccCmd = 70;
                            c.testCmd = 3;
                        }),
                   Concat(CommandFrame(0x30, 0), CommandFrame(0x40, 5)), Pending{3, 0, 70}},
        EncodeCase{"RpmAccBeforeRateAndAction",
                   With(Rate(2, 0, 1),
                        [](Commands& c) {
                            c.rpmAccCmd = 10;
                            c.testCmd = 4;
                        }),
                   Concat(CommandFrame(0x30, 0), CommandFrame(0x50, 10)), Pending{4, 0, 0}},
        EncodeCase{"HighestSettingValues",
                   With(Mode(3, 1000), [](Commands& c) { c.ignPumpCmd = 250; }),
                   Concat(CommandFrame(0x30, 0), CommandFrame(0x40, 250)), kNothingPending}),
    tarvex::test::CaseName());

// --- Priorities across ticks ---------------------------------------------------

TEST(Encoder, SettingsGoFirstOnePerTickThenTheModeFrameResumes) {
    EcuLink link;
    Apply(link, With(Mode(3, 500), [](Commands& c) {
              c.ignPumpCmd = 150;
              c.rpmAccCmd = 30;
              c.testCmd = 2;
          }));
    const Bytes mode = {0xFF, 0x1D, 0xF4, 0x70};

    EXPECT_EQ(Tick(link), (Bytes{0xFF, 0x30, 0x00, 0x2D, 0xFF, 0x40, 0x96, 0x57}));
    EXPECT_EQ(link.ignPumpCmd, 0);
    EXPECT_EQ(link.rpmAccCmd, 30);
    EXPECT_EQ(link.testCmd, 2);

    EXPECT_EQ(Tick(link), (Bytes{0xFF, 0x30, 0x00, 0x2D, 0xFF, 0x50, 0x1E, 0xF5}));
    EXPECT_EQ(link.rpmAccCmd, 0);
    EXPECT_EQ(link.testCmd, 2);

    EXPECT_EQ(Tick(link), Concat(mode, {0xFF, 0x20, 0x02, 0x7D}));
    EXPECT_EQ(link.testCmd, 0);

    EXPECT_EQ(Tick(link), mode);
    EXPECT_EQ(Tick(link), mode);
}

TEST(Encoder, NewerSettingOverwritesAndGoesOnTheNextTick) {
    EcuLink link;
    link.ignPumpCmd = 100;
    link.ignPumpCmd = 101;
    EXPECT_EQ(Tick(link), Concat(CommandFrame(0x30, 0), CommandFrame(0x40, 101)));
    EXPECT_EQ(Tick(link), CommandFrame(0x10, 0));
    link.ignPumpCmd = 102;
    EXPECT_EQ(Tick(link), Concat(CommandFrame(0x30, 0), CommandFrame(0x40, 102)));
}

TEST(Encoder, RateRequestRepeatsUntilTheControllerReportsTheRate) {
    EcuLink link;
    Apply(link, With(Rate(1, 0, 1), [](Commands& c) { c.testCmd = 4; }));
    const Bytes request = Concat(CommandFrame(0x10, 0), CommandFrame(0x20, 8));

    EXPECT_EQ(Tick(link), request);
    EXPECT_EQ(link.testCmd, 0);  // dropped, never sent
    link.ignPumpCmd = 20;
    EXPECT_EQ(Tick(link), Concat(CommandFrame(0x30, 0), CommandFrame(0x40, 20)));
    EXPECT_EQ(Tick(link), request);
    EXPECT_EQ(Tick(link), request);

    link.updateRate = 1;  // the controller now reports the chosen rate
    EXPECT_EQ(Tick(link), CommandFrame(0x10, 0));
    link.testCmd = 4;
    EXPECT_EQ(Tick(link), Concat(CommandFrame(0x10, 0), CommandFrame(0x20, 4)));
    EXPECT_EQ(Tick(link), CommandFrame(0x10, 0));
}

// --- Every mode and throttle -----------------------------------------------------

TEST(Encoder, ModeFrameMasksEveryModeAndThrottle) {
    EcuLink link;
    for (unsigned mode = 0; mode < 256; ++mode) {
        for (unsigned throttle = 0; throttle < 0x10000; throttle += (mode == 3 ? 1 : 257)) {
            link.modeCmd = static_cast<std::uint8_t>(mode);
            link.throttleCmd = static_cast<std::uint16_t>(throttle);
            const auto command =
                static_cast<std::uint8_t>(0x10 | ((mode & 3) << 2) | ((throttle >> 8) & 3));
            const auto value = static_cast<std::uint8_t>(throttle & 0xFF);
            ASSERT_EQ(Tick(link), CommandFrame(command, value))
                << "mode " << mode << " throttle " << throttle;
        }
    }
}

// --- The transmit buffer -------------------------------------------------------------

TEST(Encoder, WithoutStartTheFramesAreStillBuilt) {
    EcuLink link;
    link.modeCmd = 3;
    link.throttleCmd = 500;
    link.testCmd = 2;
    EXPECT_EQ(link.BuildCommandFrames(), 8);
    EXPECT_EQ(Bytes(link.txFrame, link.txFrame + 8),
              (Bytes{0xFF, 0x1D, 0xF4, 0x70, 0xFF, 0x20, 0x02, 0x7D}));
    EXPECT_EQ(link.testCmd, 0);
    EXPECT_EQ(link.BuildCommandFrames(nullptr), 4);
}

TEST(Encoder, SingleFrameTickLeavesTheSecondFrameUnsent) {
    EcuLink link;
    link.testCmd = 2;
    ASSERT_EQ(link.BuildCommandFrames(), 8);
    link.modeCmd = 1;
    const std::uint8_t* start = nullptr;
    EXPECT_EQ(link.BuildCommandFrames(&start), 4);
    EXPECT_EQ(start, link.txFrame);
    EXPECT_EQ(Bytes(link.txFrame, link.txFrame + 4), (Bytes{0xFF, 0x14, 0x00, 0xD7}));
    // The second frame's bytes are as the earlier tick left them.
    EXPECT_EQ(Bytes(link.txFrame + 4, link.txFrame + 8), CommandFrame(0x20, 2));
}

}  // namespace
