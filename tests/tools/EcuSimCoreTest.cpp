// The virtual controller's logic without a terminal: its telemetry frames as
// the panel's decoder reads them, its reading of command frames, and the
// engine stepping through its states.
#include <gtest/gtest.h>

#include <vector>

#include "protocol/EcuLink.h"
#include "tools/ecusim/EngineModel.h"
#include "tools/ecusim/SimProtocol.h"

using namespace tarvex;

namespace {

using namespace tarvex::ecusim;

// Feeds a frame to a fresh record; true when the record accepted it.
bool Decode(const TelemetryFrame& frame, EcuLink& link) {
    std::uint16_t accepted = 0;
    for (std::uint8_t byte : frame) {
        accepted |= link.FeedByte(byte);
    }
    return accepted != 0;
}

TEST(EcuSimTelemetryTest, EveryTypeDecodesToTheValuesSent) {
    Telemetry v;
    v.rpmTens = 12345;
    v.engineState = 11;
    v.errorCode = 17;
    v.temperature = 1234;
    v.switchState = 2;
    v.rcVoltage = 51;
    v.powerVoltage = 118;
    v.pumpVoltage = 95;
    v.throttlePercent = 73;
    v.pulseHalfMicros = 865;
    v.currentTenths = 300;
    v.ignPumpFiftieths = 150;
    v.rpmAcc = 30;
    v.maxRpmThousands = 120;
    v.maxPumpVoltage = 125;
    v.protocolVersion = 1;
    v.rateCode = 2;

    EcuLink link;
    for (int type = 1; type <= 6; ++type) {
        ASSERT_TRUE(Decode(EncodeTelemetry(type, v), link)) << "type " << type;
    }
    EXPECT_EQ(link.rpm, 123450U);
    EXPECT_EQ(link.engineState, 11U);
    EXPECT_EQ(link.errorCode, 17U);
    EXPECT_EQ(link.temperature, 1234);
    EXPECT_EQ(link.switchState, 2);
    EXPECT_EQ(link.rcVoltage, 51);
    EXPECT_EQ(link.powerVoltage, 118);
    EXPECT_EQ(link.pumpVoltage, 95);
    EXPECT_EQ(link.throttlePercent, 73);
    EXPECT_EQ(link.type3Word, 1730U);
    EXPECT_EQ(link.current, 300);
    EXPECT_EQ(link.ignPumpVoltage, 300);
    EXPECT_EQ(link.rpmAcc, 30);
    EXPECT_EQ(link.maxRpm, 120000U);
    EXPECT_EQ(link.maxPumpVoltage, 125);
    EXPECT_EQ(link.protocolVersion, 1);
    EXPECT_EQ(link.updateRate, 2);
}

TEST(EcuSimTelemetryTest, TemperatureExtremesTravelIntact) {
    for (int temperature : {-50, 0, 1997}) {
        Telemetry v;
        v.temperature = temperature;
        EcuLink link;
        ASSERT_TRUE(Decode(EncodeTelemetry(1, v), link));
        EXPECT_EQ(link.temperature, temperature);
    }
}

std::vector<Command> DecodeAll(const std::vector<std::uint8_t>& bytes, CommandDecoder& decoder) {
    std::vector<Command> commands;
    for (std::uint8_t byte : bytes) {
        if (const auto command = decoder.Feed(byte)) {
            commands.push_back(*command);
        }
    }
    return commands;
}

TEST(EcuSimCommandTest, PanelFramesAreReadAndBadOnesIgnored) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::vector<Command> expected;
    };
    const std::vector<Case> cases = {
        {"mode and action",
         {0xFF, 0x1D, 0xF4, 0x70, 0xFF, 0x20, 0x02, 0x7D},
         {{0x1D, 0xF4}, {0x20, 0x02}}},
        {"setting pair",
         {0xFF, 0x30, 0x00, 0x2D, 0xFF, 0x40, 0x96, 0x57},
         {{0x30, 0x00}, {0x40, 0x96}}},
        {"bad checksum dropped", {0xFF, 0x1D, 0xF4, 0x71, 0xFF, 0x10, 0x00, 0xEC}, {{0x10, 0x00}}},
        {"noise before a frame", {0x00, 0xFF, 0x13, 0xFF, 0x18, 0x00, 0x9A}, {{0x18, 0x00}}},
        {"throttle low byte FF", {0xFF, 0x1F, 0xE8, 0xDF}, {{0x1F, 0xE8}}},
    };
    for (const Case& c : cases) {
        CommandDecoder decoder;
        EXPECT_EQ(DecodeAll(c.bytes, decoder), c.expected) << c.what;
    }
}

TEST(EcuSimCommandTest, RejectedCandidatesAreCounted) {
    CommandDecoder decoder;
    EXPECT_TRUE(DecodeAll({0xFF, 0x1D, 0xF4, 0x71}, decoder).empty());
    EXPECT_EQ(decoder.Rejected(), 1U);
}

Command Mode(unsigned mode, unsigned throttle) {
    return {static_cast<std::uint8_t>(0x10 | (mode << 2) | ((throttle >> 8) & 3)),
            static_cast<std::uint8_t>(throttle & 0xFF)};
}

// Steps the engine for `seconds` and records every state it passes through.
std::vector<std::uint8_t> StatesWhileRunning(EngineModel& engine, double seconds,
                                             const Command& command) {
    std::vector<std::uint8_t> states = {engine.State()};
    for (double t = 0; t < seconds; t += 0.05) {
        engine.Apply(command);
        engine.Step(0.05);
        if (engine.State() != states.back()) {
            states.push_back(engine.State());
        }
    }
    return states;
}

TEST(EngineModelTest, StartsThroughTheSequenceToRunningWithin15Seconds) {
    EngineModel engine;
    EXPECT_EQ(StatesWhileRunning(engine, 0.2, Mode(2, 0)),
              (std::vector<std::uint8_t>{kStop, kReady}));
    EXPECT_EQ(StatesWhileRunning(engine, 15.0, Mode(3, 0)),
              (std::vector<std::uint8_t>{kReady, kIgnStickDown, kPreheat, kIgnition, kFuelramp,
                                         kRunning}));
    EXPECT_EQ(engine.Values().rpmTens * 10, EngineModel::kIdleRpm);
}

TEST(EngineModelTest, WaitsForTheStickDownBeforePreheat) {
    EngineModel engine;
    StatesWhileRunning(engine, 0.2, Mode(2, 0));
    EXPECT_EQ(StatesWhileRunning(engine, 2.0, Mode(3, 600)),
              (std::vector<std::uint8_t>{kReady, kIgnStickDown}));
}

TEST(EngineModelTest, RunningFollowsTheThrottleAndStopCoolsDown) {
    EngineModel engine;
    StatesWhileRunning(engine, 0.2, Mode(2, 0));
    StatesWhileRunning(engine, 15.0, Mode(3, 0));
    const Telemetry idle = engine.Values();
    StatesWhileRunning(engine, 10.0, Mode(3, 1000));
    const Telemetry full = engine.Values();
    EXPECT_EQ(full.rpmTens * 10, EngineModel::kMaxRpm);
    EXPECT_GT(full.temperature, idle.temperature);
    EXPECT_GT(full.pumpVoltage, idle.pumpVoltage);
    EXPECT_EQ(full.throttlePercent, 100);

    EXPECT_EQ(StatesWhileRunning(engine, 30.0, Mode(1, 0)),
              (std::vector<std::uint8_t>{kRunning, kCooling, kStop}));
    EXPECT_LT(engine.Values().temperature, EngineModel::kCoolDoneTemperature);
}

TEST(EngineModelTest, EachTestShowsItsStateForAMomentOnlyFromStop) {
    const std::uint8_t expected[] = {kExhaustAir,   kTestGlowPlug, kTestFuelValve,
                                     kTestGasValve, kTestPump,     kTestStarter};
    for (std::uint8_t action = 1; action <= 6; ++action) {
        EngineModel engine;
        engine.Apply({0x20, action});
        EXPECT_EQ(engine.State(), expected[action - 1]);
        engine.Step(EngineModel::kTestSeconds + 0.1);
        EXPECT_EQ(engine.State(), kStop) << int{action};
    }
    EngineModel ready;
    ready.Apply(Mode(2, 0));
    ready.Apply({0x20, 2});
    EXPECT_EQ(ready.State(), kReady);
}

TEST(EngineModelTest, SettingsNeedTheirAnnouncingFrame) {
    EngineModel engine;
    engine.Apply({0x40, 200});  // not announced: ignored
    EXPECT_EQ(engine.Values().ignPumpFiftieths, 150);
    engine.Apply({0x30, 0});
    engine.Apply({0x40, 200});
    EXPECT_EQ(engine.Values().ignPumpFiftieths, 200);
    engine.Apply({0x30, 0});
    engine.Apply({0x50, 55});
    EXPECT_EQ(engine.Values().rpmAcc, 55);
}

TEST(EngineModelTest, RateRequestsChangeTheFrameRateAndItsReport) {
    struct Case {
        std::uint8_t request;
        unsigned framesPerSecond;
        std::uint8_t code;
    };
    EngineModel engine;
    for (const Case& c : {Case{8, 50, 1}, Case{9, 100, 2}, Case{7, 20, 0}}) {
        engine.Apply({0x20, c.request});
        EXPECT_EQ(engine.FramesPerSecond(), c.framesPerSecond);
        EcuLink link;
        ASSERT_TRUE(Decode(EncodeTelemetry(6, engine.Values()), link));
        EXPECT_EQ(link.updateRate, c.code);
        EXPECT_EQ(link.protocolVersion, 1);
    }
}

}  // namespace
