#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "protocol/EcuLink.h"
#include "tests/support/FrameHelpers.h"

using namespace tarvex;

namespace {

using tarvex::test::FeedAll;
using tarvex::test::Frame;
using tarvex::test::MakeFrame;
using tarvex::test::ReferenceCrc8;
using tarvex::test::Telemetry;
using tarvex::test::TelemetryOf;
using Bytes = std::vector<std::uint8_t>;

// Results of feeding `count` bytes of which only the last completes a frame.
std::vector<std::uint16_t> AcceptedOnlyAtLast(std::size_t count) {
    std::vector<std::uint16_t> results(count, 0);
    if (!results.empty()) {
        results.back() = 1;
    }
    return results;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes ToBytes(const Frame& frame) {
    return Bytes(frame.begin(), frame.end());
}

// --- The worked examples -------------------------------------------------

struct DecodeCase {
    std::string name;
    Bytes bytes;
    Telemetry expected;  // starting from a new record
};

class DecoderExamples : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecoderExamples, AcceptsOnTheChecksumByteAndStoresTheFields) {
    const DecodeCase& c = GetParam();
    EcuLink link;
    EXPECT_EQ(FeedAll(link, c.bytes), AcceptedOnlyAtLast(c.bytes.size()));
    EXPECT_EQ(TelemetryOf(link), c.expected);
    EXPECT_EQ(link.rxCount, 0);
}

Telemetry StrayByteStatus() {
    Telemetry t;
    t.rpm = 50000;
    t.engineState = 11;
    t.errorCode = 0;
    t.temperature = 600;
    t.switchState = 2;
    return t;
}

Telemetry ColdStatus() {
    Telemetry t;
    t.errorCode = 12;
    t.temperature = -50;
    return t;
}

Telemetry Voltages() {
    Telemetry t;
    t.rpm = 100000;
    t.rcVoltage = 51;
    t.powerVoltage = 118;
    t.pumpVoltage = 95;
    return t;
}

Telemetry Limits() {
    Telemetry t;
    t.maxRpm = 120000;
    t.maxPumpVoltage = 125;
    t.protocolVersion = 1;
    t.updateRate = 1;
    return t;
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, DecoderExamples,
    ::testing::Values(
        DecodeCase{"StrayByteAheadOfStatus",
                   {0x00, 0xF1, 0x88, 0x13, 0x0B, 0x48, 0x8A, 0xDE},
                   StrayByteStatus()},
        DecodeCase{"StatusColdWithError", {0xF1, 0x00, 0x00, 0x80, 0x01, 0x00, 0xE3}, ColdStatus()},
        DecodeCase{"Voltages", {0xF2, 0x10, 0x27, 0x33, 0x76, 0x5F, 0x2A}, Voltages()},
        DecodeCase{"LimitsAndVersion", {0xF6, 0x00, 0x00, 0x78, 0x7D, 0x05, 0x0A}, Limits()}),
    tarvex::test::CaseName());

TEST(Decoder, StrayByteSlidesTheWindowBeforeTheFrame) {
    EcuLink link;
    const Bytes bytes = {0x00, 0xF1, 0x88, 0x13, 0x0B, 0x48, 0x8A};
    EXPECT_EQ(FeedAll(link, bytes), std::vector<std::uint16_t>(bytes.size(), 0));
    EXPECT_EQ(link.rxCount, 6);
    EXPECT_EQ(Bytes(link.rxWindow, link.rxWindow + 6), Bytes(bytes.begin() + 1, bytes.end()));
    EXPECT_EQ(TelemetryOf(link), Telemetry{});
}

// --- Every frame type --------------------------------------------------------

// Values left by one frame of each of types 1 to 6, so that a later frame
// can be seen to change exactly its own fields.
Telemetry PreloadedValues() {
    Telemetry t;
    t.engineState = 3;
    t.errorCode = 0;
    t.temperature = 50;
    t.switchState = 1;
    t.rcVoltage = 5;
    t.powerVoltage = 6;
    t.pumpVoltage = 7;
    t.throttlePercent = 10;
    t.type3Word = 2;
    t.current = 5;
    t.ignPumpVoltage = 20;
    t.rpmAcc = 15;
    t.maxRpm = 1000;
    t.maxPumpVoltage = 2;
    t.protocolVersion = 1;
    t.updateRate = 1;
    t.rpm = 10;
    return t;
}

void Preload(EcuLink& link) {
    const Frame frames[] = {
        MakeFrame(1, 1, 0x03, 0x20, 0x64), MakeFrame(2, 1, 0x05, 0x06, 0x07),
        MakeFrame(3, 1, 0x0A, 0x01, 0x00), MakeFrame(4, 1, 0x05, 0x00, 0x00),
        MakeFrame(5, 1, 0x0A, 0x0F, 0x00), MakeFrame(6, 1, 0x01, 0x02, 0x05),
    };
    for (const Frame& frame : frames) {
        ASSERT_EQ(FeedAll(link, frame), AcceptedOnlyAtLast(7));
    }
    ASSERT_EQ(TelemetryOf(link), PreloadedValues());
}

struct TypeCase {
    std::string name;
    Frame frame;
    void (*change)(Telemetry&);  // what the frame changes besides rpm
};

class DecoderFrameTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(DecoderFrameTypes, StoresSpeedAndExactlyTheTypesFields) {
    const TypeCase& c = GetParam();
    EcuLink link;
    Preload(link);
    EXPECT_EQ(FeedAll(link, c.frame), AcceptedOnlyAtLast(7));
    Telemetry expected = PreloadedValues();
    expected.rpm = 0x1234 * 10;
    c.change(expected);
    EXPECT_EQ(TelemetryOf(link), expected);
}

void NoChange(Telemetry&) {}

std::vector<TypeCase> FrameTypeCases() {
    std::vector<TypeCase> cases = {
        {"Status", MakeFrame(1, 0x1234, 0x2B, 0xEA, 0x10),
         [](Telemetry& t) {
             t.engineState = 11;
             t.errorCode = 17;
             t.temperature = 478;
             t.switchState = 3;
         }},
        {"Voltages", MakeFrame(2, 0x1234, 0x11, 0x22, 0x33),
         [](Telemetry& t) {
             t.rcVoltage = 17;
             t.powerVoltage = 34;
             t.pumpVoltage = 51;
         }},
        {"Throttle", MakeFrame(3, 0x1234, 0x42, 0x34, 0x12),
         [](Telemetry& t) {
             t.throttlePercent = 66;
             t.type3Word = 9320;
         }},
        {"Current", MakeFrame(4, 0x1234, 0x2C, 0xFF, 0x99), [](Telemetry& t) { t.current = 300; }},
        {"Settings", MakeFrame(5, 0x1234, 0x7D, 0x2A, 0x99),
         [](Telemetry& t) {
             t.ignPumpVoltage = 250;
             t.rpmAcc = 42;
         }},
        {"Limits", MakeFrame(6, 0x1234, 0x64, 0x8C, 0x0E),
         [](Telemetry& t) {
             t.maxRpm = 100000;
             t.maxPumpVoltage = 140;
             t.protocolVersion = 3;
             t.updateRate = 2;
         }},
        {"Type0", MakeFrame(0, 0x1234, 0xFF, 0xFF, 0xFF), NoChange},
    };
    for (std::uint8_t type = 7; type <= 15; ++type) {
        cases.push_back(
            {"Type" + std::to_string(type), MakeFrame(type, 0x1234, 0xFF, 0xFF, 0xFF), NoChange});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryType, DecoderFrameTypes, ::testing::ValuesIn(FrameTypeCases()),
                         tarvex::test::CaseName());

// --- Limits, clamps and masks --------------------------------------------------

struct FieldCase {
    std::string name;
    Frame frame;
    std::int64_t Telemetry::*field;
    std::int64_t expected;
};

class DecoderFieldLimits : public ::testing::TestWithParam<FieldCase> {};

TEST_P(DecoderFieldLimits, StoresTheLimitedValue) {
    const FieldCase& c = GetParam();
    EcuLink link;
    ASSERT_EQ(FeedAll(link, c.frame), AcceptedOnlyAtLast(7));
    EXPECT_EQ(TelemetryOf(link).*c.field, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Clamps, DecoderFieldLimits,
    ::testing::Values(
        FieldCase{"HighestSpeed", MakeFrame(0, 0xFFFF, 0, 0, 0), &Telemetry::rpm, 655350},
        FieldCase{"Throttle99", MakeFrame(3, 0, 99, 0, 0), &Telemetry::throttlePercent, 99},
        FieldCase{"Throttle100", MakeFrame(3, 0, 100, 0, 0), &Telemetry::throttlePercent, 100},
        FieldCase{"Throttle101", MakeFrame(3, 0, 101, 0, 0), &Telemetry::throttlePercent, 100},
        FieldCase{"Throttle255", MakeFrame(3, 0, 255, 0, 0), &Telemetry::throttlePercent, 100},
        FieldCase{"Type3WordHighest", MakeFrame(3, 0, 0, 0xFF, 0xFF), &Telemetry::type3Word,
                  131070},
        FieldCase{"CurrentAllOnes", MakeFrame(4, 0, 0xFF, 0xFF, 0), &Telemetry::current, 511},
        FieldCase{"CurrentNinthBit", MakeFrame(4, 0, 0x00, 0x01, 0), &Telemetry::current, 256},
        FieldCase{"CurrentUpperBitsIgnored", MakeFrame(4, 0, 0x07, 0xFE, 0xFF), &Telemetry::current,
                  7},
        FieldCase{"RpmAcc0", MakeFrame(5, 0, 0, 0, 0), &Telemetry::rpmAcc, 10},
        FieldCase{"RpmAcc9", MakeFrame(5, 0, 0, 9, 0), &Telemetry::rpmAcc, 10},
        FieldCase{"RpmAcc10", MakeFrame(5, 0, 0, 10, 0), &Telemetry::rpmAcc, 10},
        FieldCase{"RpmAcc70", MakeFrame(5, 0, 0, 70, 0), &Telemetry::rpmAcc, 70},
        FieldCase{"RpmAcc71", MakeFrame(5, 0, 0, 71, 0), &Telemetry::rpmAcc, 70},
        FieldCase{"RpmAcc255", MakeFrame(5, 0, 0, 255, 0), &Telemetry::rpmAcc, 70},
        FieldCase{"IgnPumpHighest", MakeFrame(5, 0, 255, 30, 0), &Telemetry::ignPumpVoltage, 510},
        FieldCase{"TemperatureLowest", MakeFrame(1, 0, 0, 0x00, 0x00), &Telemetry::temperature,
                  -50},
        FieldCase{"TemperatureHighest", MakeFrame(1, 0, 0, 0x1C, 0xFF), &Telemetry::temperature,
                  1997},
        FieldCase{"TemperatureHighBitsOnly", MakeFrame(1, 0, 0, 0x1C, 0x00),
                  &Telemetry::temperature, 1742},
        FieldCase{"EngineStateUnnamed", MakeFrame(1, 0, 0x14, 0, 0), &Telemetry::engineState, 20},
        FieldCase{"EngineStateHighest", MakeFrame(1, 0, 0xFF, 0, 0), &Telemetry::engineState, 31},
        FieldCase{"ErrorCodeUnnamed", MakeFrame(1, 0, 0x60, 0x02, 0), &Telemetry::errorCode, 19},
        FieldCase{"ErrorCodeHighest", MakeFrame(1, 0, 0xE0, 0x03, 0), &Telemetry::errorCode, 31},
        FieldCase{"SwitchUnnamed", MakeFrame(1, 0, 0, 0x60, 0), &Telemetry::switchState, 3},
        FieldCase{"SwitchIgnoresTopBit", MakeFrame(1, 0, 0, 0xA0, 0), &Telemetry::switchState, 1},
        FieldCase{"MaxRpmHighest", MakeFrame(6, 0, 255, 0, 0), &Telemetry::maxRpm, 255000},
        FieldCase{"VersionHighest", MakeFrame(6, 0, 0, 0, 0xFF), &Telemetry::protocolVersion, 63},
        FieldCase{"RateHighest", MakeFrame(6, 0, 0, 0, 0xFF), &Telemetry::updateRate, 3}),
    tarvex::test::CaseName());

// --- Finding frames in the stream ---------------------------------------------

TEST(Decoder, FillingPhaseTestsNothingUntilTheSeventhByte) {
    EcuLink link;
    const Frame frame = MakeFrame(2, 7, 1, 2, 3);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(link.FeedByte(frame[i]), 0) << "byte " << i;
        EXPECT_EQ(link.rxCount, i + 1);
    }
    EXPECT_EQ(link.FeedByte(frame[6]), 1);
    EXPECT_EQ(link.rxCount, 0);
}

// After an accepted frame the window is empty: the same checksum byte again
// is only the first byte of the next window, and the next frame is found by
// the filling phase alone.
TEST(Decoder, AcceptedFrameEmptiesTheWindow) {
    EcuLink link;
    const Frame first = MakeFrame(2, 7, 1, 2, 3);
    const Frame second = MakeFrame(4, 9, 0x10, 0, 0);
    ASSERT_EQ(FeedAll(link, first), AcceptedOnlyAtLast(7));
    EXPECT_EQ(link.FeedByte(first[6]), 0);
    EXPECT_EQ(link.rxCount, 1);
    EXPECT_EQ(link.rxWindow[0], first[6]);

    EcuLink fresh;
    ASSERT_EQ(FeedAll(fresh, first), AcceptedOnlyAtLast(7));
    EXPECT_EQ(FeedAll(fresh, second), AcceptedOnlyAtLast(7));
    EXPECT_EQ(fresh.current, 16);
    EXPECT_EQ(fresh.rpm, 90U);
}

TEST(Decoder, ValidChecksumWithoutSyncNibbleIsRejectedAndSlides) {
    for (unsigned nibble = 0; nibble < 0xF; ++nibble) {
        SCOPED_TRACE("high nibble " + std::to_string(nibble));
        Bytes candidate = {
            static_cast<std::uint8_t>((nibble << 4) | 0x1), 0x88, 0x13, 0x0B, 0x48, 0x8A};
        candidate.push_back(ReferenceCrc8(candidate));
        EcuLink link;
        EXPECT_EQ(FeedAll(link, candidate), std::vector<std::uint16_t>(7, 0));
        EXPECT_EQ(link.rxCount, 6);
        EXPECT_EQ(Bytes(link.rxWindow, link.rxWindow + 6),
                  Bytes(candidate.begin() + 1, candidate.end()));
        EXPECT_EQ(TelemetryOf(link), Telemetry{});
    }
}

// A byte rejected as a checksum stays in the window and can open the next
// frame.
TEST(Decoder, RejectedChecksumByteStartsTheNextFrame) {
    EcuLink link;
    const Frame frame = MakeFrame(2, 100, 51, 118, 95);
    const Bytes stream = Concat({Bytes(6, 0x00), ToBytes(frame)});
    EXPECT_EQ(FeedAll(link, stream), AcceptedOnlyAtLast(stream.size()));
    EXPECT_EQ(link.rcVoltage, 51);
}

// Noise of every length up to three frames ahead of a frame, including
// bytes that carry the sync nibble.
TEST(Decoder, FindsTheFrameAfterNoiseOfAnyLength) {
    const Bytes pattern = {0xF5, 0x00, 0xFF, 0x3C, 0xF1, 0x88, 0x13, 0x7E, 0xF0, 0x01, 0xA5,
                           0xF2, 0x5A, 0x00, 0xFE, 0x80, 0x11, 0xF3, 0xC3, 0x42, 0xFF};
    const Frame frame = MakeFrame(1, 5000, 0x0B, 0x48, 0x8A);
    for (std::size_t noise = 0; noise <= pattern.size(); ++noise) {
        SCOPED_TRACE("noise bytes " + std::to_string(noise));
        EcuLink link;
        const Bytes stream =
            Concat({Bytes(pattern.begin(), pattern.begin() + noise), ToBytes(frame)});
        EXPECT_EQ(FeedAll(link, stream), AcceptedOnlyAtLast(stream.size()));
        EXPECT_EQ(link.temperature, 600);
        EXPECT_EQ(link.rpm, 50000U);
    }
}

// Frames with gaps of every length between them: each is accepted on its
// checksum byte, whether it is found by the filling phase (gap 0) or by
// sliding. Gap 1 with byte 0x00 is the classic one-stray-byte stream.
TEST(Decoder, FindsEveryFrameAfterGapsOfAnyLength) {
    const Frame frames[] = {MakeFrame(1, 100, 0x0B, 0x48, 0x8A), MakeFrame(2, 200, 1, 2, 3),
                            MakeFrame(6, 300, 120, 125, 5), MakeFrame(3, 400, 50, 0, 1)};
    for (std::size_t gap = 0; gap <= 20; ++gap) {
        SCOPED_TRACE("gap " + std::to_string(gap));
        EcuLink link;
        for (const Frame& frame : frames) {
            const Bytes part = Concat({Bytes(gap, 0x00), ToBytes(frame)});
            EXPECT_EQ(FeedAll(link, part), AcceptedOnlyAtLast(part.size()));
        }
        EXPECT_EQ(link.rpm, 4000U);
        EXPECT_EQ(link.maxRpm, 120000U);
        EXPECT_EQ(link.powerVoltage, 2);
        EXPECT_EQ(link.engineState, 11U);
    }
}

// The decoder keeps its place in the record alone: a stream cut at any
// point, with the transmit side working in between, decodes the same.
TEST(Decoder, StreamSplitAnywhereDecodesTheSame) {
    const Bytes stream = Concat({Bytes{0x00, 0xF3}, ToBytes(MakeFrame(1, 100, 0x0B, 0x48, 0x8A)),
                                 ToBytes(MakeFrame(5, 200, 150, 30, 0)), Bytes{0x12, 0xF4, 0xFF},
                                 ToBytes(MakeFrame(6, 300, 120, 125, 5))});
    EcuLink whole;
    const std::vector<std::uint16_t> expected = FeedAll(whole, stream);
    ASSERT_EQ(std::count(expected.begin(), expected.end(), 1), 3);

    for (std::size_t split = 0; split <= stream.size(); ++split) {
        SCOPED_TRACE("split at " + std::to_string(split));
        EcuLink link;
        std::vector<std::uint16_t> results =
            FeedAll(link, Bytes(stream.begin(), stream.begin() + split));
        link.modeCmd = 3;
        link.testCmd = 2;
        (void)link.BuildCommandFrames();
        const std::vector<std::uint16_t> rest =
            FeedAll(link, Bytes(stream.begin() + split, stream.end()));
        results.insert(results.end(), rest.begin(), rest.end());
        EXPECT_EQ(results, expected);
        EXPECT_EQ(TelemetryOf(link), TelemetryOf(whole));
    }
}

// Any single flipped bit, in the sync nibble, the data or the checksum,
// rejects the frame and stores nothing, not even the speed; the next good
// frame is still found.
TEST(Decoder, OneFlippedBitRejectsTheWholeFrame) {
    const Frame good = MakeFrame(2, 0x0123, 0x21, 0x43, 0x65);
    const Frame next = MakeFrame(6, 0x0456, 0x78, 0x7D, 0x05);
    for (std::size_t bit = 0; bit < 56; ++bit) {
        SCOPED_TRACE("bit " + std::to_string(bit));
        EcuLink link;
        Preload(link);
        Frame corrupt = good;
        corrupt[bit / 8] = static_cast<std::uint8_t>(corrupt[bit / 8] ^ (1U << (bit % 8)));
        EXPECT_EQ(FeedAll(link, corrupt), std::vector<std::uint16_t>(7, 0));
        EXPECT_EQ(TelemetryOf(link), PreloadedValues());

        EXPECT_EQ(FeedAll(link, next), AcceptedOnlyAtLast(7));
        EXPECT_EQ(link.rpm, 0x0456U * 10);
        EXPECT_EQ(link.maxRpm, 120000U);
    }
}

// --- A long stream against the test's own construction ----------------------

// Builds frames of random types from random field values (the inverse of
// decoding), separated by random noise. Noise that would form a valid frame
// anywhere in the stream is drawn again, so that every accepted frame is
// one the test built.
class RandomStream {
  public:
    explicit RandomStream(std::uint32_t seed) : random_(seed) {}

    struct Built {
        std::size_t checksumPosition;
        Telemetry after;
    };

    void AddFrame() {
        const int noise = Between(0, 3) == 0 ? 0 : Between(1, 24);
        for (int i = 0; i < noise; ++i) {
            AddNoiseByte();
        }
        const Frame frame = NextFrame();
        std::size_t start = bytes_.size();
        bytes_.insert(bytes_.end(), frame.begin(), frame.end());
        // The bytes before the frame and its first bytes may happen to form
        // a valid run; one more noise byte ahead of the frame moves it away.
        while (OverlapsValidRun(start)) {
            bytes_.resize(start);
            AddNoiseByte();
            start = bytes_.size();
            bytes_.insert(bytes_.end(), frame.begin(), frame.end());
        }
        built_.push_back({bytes_.size() - 1, expected_});
    }

    [[nodiscard]] const Bytes& bytes() const { return bytes_; }
    [[nodiscard]] const std::vector<Built>& built() const { return built_; }

  private:
    std::uint8_t Byte() { return static_cast<std::uint8_t>(byteValue_(random_)); }
    int Between(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }

    // True when the 7 bytes ending at `end` form a valid telemetry frame.
    [[nodiscard]] bool FormsFrame(std::size_t end) const {
        if (end < 6) {
            return false;
        }
        const std::uint8_t* candidate = &bytes_[end - 6];
        return (candidate[0] & 0xF0) == 0xF0 && ReferenceCrc8(candidate, 6) == candidate[6];
    }

    void AddNoiseByte() {
        bytes_.push_back(Byte());
        while (FormsFrame(bytes_.size() - 1)) {
            bytes_.back() = Byte();
        }
    }

    // True when a valid run ends on one of the frame's first six bytes.
    [[nodiscard]] bool OverlapsValidRun(std::size_t frameStart) const {
        for (std::size_t end = frameStart; end < frameStart + 6; ++end) {
            if (FormsFrame(end)) {
                return true;
            }
        }
        return false;
    }

    Frame NextFrame() {
        const std::uint8_t type = static_cast<std::uint8_t>(Between(0, 15));
        const auto speed = static_cast<std::uint16_t>(Between(0, 0xFFFF));
        expected_.rpm = std::int64_t{speed} * 10;
        std::uint8_t b3 = Byte(), b4 = Byte(), b5 = Byte();
        switch (type) {
            case 1: {
                const int state = Between(0, 31), error = Between(0, 31);
                const int temperature = Between(-50, 1997), position = Between(0, 3);
                const int number = temperature + 50;
                b3 = static_cast<std::uint8_t>(state | ((error & 7) << 5));
                b4 = static_cast<std::uint8_t>((error >> 3) | ((number >> 8) << 2) |
                                               (position << 5) | (Between(0, 1) << 7));
                b5 = static_cast<std::uint8_t>(number & 0xFF);
                expected_.engineState = state;
                expected_.errorCode = error;
                expected_.temperature = temperature;
                expected_.switchState = position;
                break;
            }
            case 2:
                expected_.rcVoltage = b3;
                expected_.powerVoltage = b4;
                expected_.pumpVoltage = b5;
                break;
            case 3:
                expected_.throttlePercent = b3 > 100 ? 100 : b3;
                expected_.type3Word = 2 * (b4 + 256 * b5);
                break;
            case 4: {
                const int current = Between(0, 511);
                b3 = static_cast<std::uint8_t>(current & 0xFF);
                b4 = static_cast<std::uint8_t>((current >> 8) | (Byte() & 0xFE));
                expected_.current = current;
                break;
            }
            case 5:
                expected_.ignPumpVoltage = 2 * b3;
                expected_.rpmAcc = b4 < 10 ? 10 : (b4 > 70 ? 70 : b4);
                break;
            case 6: {
                const int version = Between(0, 63), rate = Between(0, 3);
                b5 = static_cast<std::uint8_t>((version << 2) | rate);
                expected_.maxRpm = 1000 * b3;
                expected_.maxPumpVoltage = b4;
                expected_.protocolVersion = version;
                expected_.updateRate = rate;
                break;
            }
            default:
                break;
        }
        return MakeFrame(type, speed, b3, b4, b5);
    }

    std::mt19937 random_;
    std::uniform_int_distribution<int> byteValue_{0, 255};
    Bytes bytes_;
    std::vector<Built> built_;
    Telemetry expected_;
};

TEST(Decoder, LongNoisyStreamAcceptsEveryBuiltFrameInOrder) {
    constexpr int kFrames = 20000;
    RandomStream stream(0x7A57E);
    for (int i = 0; i < kFrames; ++i) {
        stream.AddFrame();
    }
    EcuLink link;
    std::size_t nextBuilt = 0;
    const Bytes& bytes = stream.bytes();
    for (std::size_t position = 0; position < bytes.size(); ++position) {
        const bool accepted = link.FeedByte(bytes[position]) == 1;
        const bool isBuiltEnd = nextBuilt < stream.built().size() &&
                                stream.built()[nextBuilt].checksumPosition == position;
        ASSERT_EQ(accepted, isBuiltEnd) << "at byte " << position << ", frame " << nextBuilt;
        if (accepted) {
            ASSERT_EQ(TelemetryOf(link), stream.built()[nextBuilt].after)
                << "after frame " << nextBuilt;
            ++nextBuilt;
        }
    }
    EXPECT_EQ(nextBuilt, static_cast<std::size_t>(kFrames));
}

}  // namespace
