// The virtual controller's words for the command frames it hears, and the
// frames it sends when playing a record back: each row's frame brings the
// panel's record to the row's values again.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "protocol/EcuLink.h"
#include "record/RecordRow.h"
#include "tools/ecusim/Replay.h"

using namespace tarvex;
using namespace tarvex::ecusim;

namespace {

TEST(EcuSimCommandText, EachCommandSaysWhatItAsksFor) {
    const struct {
        Command command;
        const char* meaning;
    } cases[] = {
        {{0x10, 0x00}, "mode None  throttle 0"},
        {{0x14, 0x00}, "mode Stop  throttle 0"},
        {{0x18, 0x00}, "mode Ready  throttle 0"},
        {{0x1C, 0x32}, "mode Start  throttle 50"},
        {{0x1F, 0xE8}, "mode Start  throttle 1000"},
        {{0x20, 0x01}, "test ExhaustAir"},
        {{0x20, 0x02}, "test GlowPlug"},
        {{0x20, 0x04}, "test IgniValve"},
        {{0x20, 0x06}, "test Starter"},
        {{0x20, 0x07}, "rate 20 frames/s"},
        {{0x20, 0x09}, "rate 100 frames/s"},
        {{0x20, 0x0A}, "action 10 (unknown)"},
        {{0x20, 0x00}, "action 0 (unknown)"},
        {{0x30, 0x00}, "a setting follows"},
        {{0x40, 0x99}, "ignition pump 3.06 V"},
        {{0x40, 0x05}, "ignition pump 0.10 V"},
        {{0x50, 0x2D}, "rpm acceleration 45"},
        {{0x60, 0x01}, "unknown command"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandMeaning(c.command), c.meaning)
            << std::hex << int{c.command.code} << " " << int{c.command.value};
    }
}

// The bytes stay in the line, after the time, for whoever reads the log.
TEST(EcuSimCommandText, TheLineHasTheTimeTheBytesAndTheMeaning) {
    EXPECT_EQ(CommandLine({0x1C, 0x32}, 12'340),
              "12.340 s  command 1C 32  mode Start  throttle 50");
    EXPECT_EQ(CommandLine({0x10, 0x00}, 5), "0.005 s  command 10 00  mode None  throttle 0");
    EXPECT_EQ(CommandLine({0x20, 0x02}, 3'723'004), "3723.004 s  command 20 02  test GlowPlug");
}

record::RecordRow RowOf(std::int64_t frame, std::int64_t rpm) {
    record::RecordRow row;
    row.sample.frame = frame;
    row.sample.rpm = rpm;
    return row;
}

// Rows with values at the ends of their ranges: each row's frame, fed to a
// fresh panel record after the frames of the other types, gives back every
// value of the row.
TEST(EcuSimReplay, EachRowsFrameBringsItsValuesBack) {
    struct Values {
        std::int64_t rpm, state, error, temperature, sw, rc, power, pump, throttle, current,
            ignPump, rpmAcc, maxRpm, maxPump, protocol;
    };
    for (const Values& v :
         {Values{0, 0, 0, -50, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0},
          Values{655'350, 31, 31, 1997, 3, 255, 255, 255, 100, 511, 510, 70, 255'000, 255, 63},
          Values{45'670, 11, 17, 1234, 2, 51, 118, 95, 73, 300, 306, 45, 120'000, 125, 5}}) {
        record::RecordRow row;
        record::TelemetrySample& s = row.sample;
        s.rpm = v.rpm;
        s.engineState = v.state;
        s.errorCode = v.error;
        s.temperature = v.temperature;
        s.switchState = v.sw;
        s.rcVoltage = v.rc;
        s.powerVoltage = v.power;
        s.pumpVoltage = v.pump;
        s.throttlePercent = v.throttle;
        s.current = v.current;
        s.ignPumpVoltage = v.ignPump;
        s.rpmAcc = v.rpmAcc;
        s.maxRpm = v.maxRpm;
        s.maxPumpVoltage = v.maxPump;
        s.protocolVersion = v.protocol;
        EcuLink link;
        for (std::int64_t type = 1; type <= 6; ++type) {
            row.sample.frame = type;
            std::uint16_t accepted = 0;
            for (const std::uint8_t byte : ReplayFrame(row)) {
                accepted |= link.FeedByte(byte);
            }
            ASSERT_EQ(accepted, 1U) << "type " << type;
        }
        EXPECT_EQ(record::SampleOf(link, 6, s.utc), row.sample) << "rpm " << v.rpm;
    }
    // Only the row's own type's values travel in its frame.
    EcuLink link;
    record::RecordRow voltages = RowOf(2, 100);
    voltages.sample.pumpVoltage = 42;
    voltages.sample.temperature = 999;  // a status value: not in a type 2 frame
    for (const std::uint8_t byte : ReplayFrame(voltages)) {
        static_cast<void>(link.FeedByte(byte));
    }
    EXPECT_EQ(link.pumpVoltage, 42);
    EXPECT_EQ(link.rpm, 100U);
    EXPECT_EQ(link.temperature, 0);
}

TEST(EcuSimReplay, ABadFileIsNamedWithItsLine) {
    const std::string good(record::HeaderLine());
    const auto rows = ReplayRows("run.csv", good + record::RowLine(RowOf(3, 10)));
    ASSERT_TRUE(std::holds_alternative<std::vector<record::RecordRow>>(rows));
    EXPECT_EQ(std::get<std::vector<record::RecordRow>>(rows).size(), 1U);

    const auto bad = ReplayRows("run.csv", good + record::RowLine(RowOf(3, 10)) + "x\n");
    ASSERT_TRUE(std::holds_alternative<std::string>(bad));
    EXPECT_EQ(std::get<std::string>(bad), "run.csv line 3: has 1 fields, not 20");

    const auto other = ReplayRows("notes.txt", "hello\n");
    ASSERT_TRUE(std::holds_alternative<std::string>(other));
    EXPECT_EQ(std::get<std::string>(other),
              "notes.txt line 1: not a Tarvex record (the header line differs)");
}

}  // namespace
