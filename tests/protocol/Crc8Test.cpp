#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "protocol/EcuLink.h"
#include "tests/support/FrameHelpers.h"

using namespace tarvex;

namespace {

using tarvex::test::ReferenceCrc8;

struct CrcCase {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::uint8_t expected;
};

class Crc8KnownValues : public ::testing::TestWithParam<CrcCase> {};

TEST_P(Crc8KnownValues, MatchesTheKnownChecksum) {
    const CrcCase& c = GetParam();
    EXPECT_EQ(Crc8(c.bytes.data(), c.bytes.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Checksums, Crc8KnownValues,
    ::testing::Values(CrcCase{"NoBytes", {}, 0x00},
                      CrcCase{
                          "AsciiDigits1To9", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xA1},
                      CrcCase{"SettingLeadFrame", {0x30, 0x00}, 0x2D},
                      CrcCase{"GlowPlugTestFrame", {0x20, 0x07}, 0x42},
                      CrcCase{"StatusTelemetry", {0xF1, 0x88, 0x13, 0x0B, 0x48, 0x8A}, 0xDE},
                      CrcCase{"StatusTelemetryCold", {0xF1, 0x00, 0x00, 0x80, 0x01, 0x00}, 0xE3},
                      CrcCase{"VoltageTelemetry", {0xF2, 0x10, 0x27, 0x33, 0x76, 0x5F}, 0x2A},
                      CrcCase{"LimitsTelemetry", {0xF6, 0x00, 0x00, 0x78, 0x7D, 0x05}, 0x0A}),
    tarvex::test::CaseName());

// A single byte's checksum is the table entry at that byte, so this checks
// the whole table, including its well-known first entries.
TEST(Crc8, SingleBytesGiveTheStandardTable) {
    const std::uint8_t firstEntries[] = {0x00, 0x5E, 0xBC, 0xE2, 0x61, 0x3F, 0xDD, 0x83};
    for (unsigned i = 0; i < 8; ++i) {
        const std::uint8_t byte = static_cast<std::uint8_t>(i);
        EXPECT_EQ(Crc8(&byte, 1), firstEntries[i]) << "byte " << i;
    }
    for (unsigned i = 0; i < 256; ++i) {
        const std::uint8_t byte = static_cast<std::uint8_t>(i);
        EXPECT_EQ(Crc8(&byte, 1), ReferenceCrc8(&byte, 1)) << "byte " << i;
    }
}

TEST(Crc8, AgreesWithBitwiseComputationOnRandomInput) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byteValue(0, 255);
    std::uniform_int_distribution<std::size_t> length(0, 64);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> bytes(length(random));
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(byteValue(random));
        }
        ASSERT_EQ(Crc8(bytes.data(), bytes.size()), ReferenceCrc8(bytes)) << "round " << round;
        // Appending the checksum of a message gives a checksum of zero.
        bytes.push_back(Crc8(bytes.data(), bytes.size()));
        ASSERT_EQ(Crc8(bytes.data(), bytes.size()), 0) << "round " << round;
    }
}

TEST(Crc8, ReadsExactlyCountBytes) {
    const std::uint8_t bytes[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0x55};
    EXPECT_EQ(Crc8(bytes, 9), 0xA1);
    EXPECT_EQ(Crc8(bytes, 0), 0x00);
    EXPECT_EQ(Crc8(nullptr, 0), 0x00);
}

// Built over storage full of a non-zero pattern, so a field left to chance
// shows up.
TEST(EcuLinkRecord, StartsWithEveryFieldZero) {
    alignas(EcuLink) unsigned char storage[sizeof(EcuLink)];
    std::memset(storage, 0xA5, sizeof storage);
    const EcuLink* link = ::new (static_cast<void*>(storage)) EcuLink;
    EXPECT_EQ(tarvex::test::TelemetryOf(*link), tarvex::test::Telemetry{});
    EXPECT_EQ(link->modeCmd, 0);
    EXPECT_EQ(link->throttleCmd, 0);
    EXPECT_EQ(link->testCmd, 0);
    EXPECT_EQ(link->ignPumpCmd, 0);
    EXPECT_EQ(link->rpmAccCmd, 0);
    EXPECT_EQ(link->rateSelection, 0);
    EXPECT_EQ(link->rxCount, 0);
    link->~EcuLink();
}

}  // namespace
