#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "protocol/EcuLink.h"
#include "protocol/ReadoutTexts.h"
#include "tests/support/FrameHelpers.h"

using namespace tarvex;

namespace {

std::map<int, std::string> ById(const EcuLink& link) {
    std::map<int, std::string> texts;
    for (const Readout& readout : ReadoutTexts(link)) {
        EXPECT_TRUE(texts.emplace(readout.controlId, readout.text).second)
            << "control " << readout.controlId << " appears twice";
    }
    return texts;
}

TEST(ReadoutTexts, NothingReportedShowsNothing) {
    EcuLink link;
    for (const auto& [id, text] : ById(link)) {
        EXPECT_EQ(text, "") << "control " << id << " shows a value no controller sent";
    }
    link.engineState = 11;
    link.MarkReported(1);
    link.ForgetReports();  // a controller that fell silent
    for (const auto& [id, text] : ById(link)) {
        EXPECT_EQ(text, "") << "control " << id << " shows a report that was forgotten";
    }
}

// Each frame type brings its own readouts; the speed comes with every frame.
TEST(ReadoutTexts, AReadoutShowsOnceAFrameThatCarriesItCame) {
    const std::map<std::uint8_t, std::vector<int>> shownAfter = {
        {0, {1013}},
        {1, {1011, 1012, 1013, 1014, 1019}},
        {2, {1013, 1015, 1016, 1017}},
        {3, {1013, 1018}},
        {4, {1013, 1032}},
        {5, {1013, 1022, 1023}},
        {6, {1013, 1020, 1021, 1033}},
        {9, {1013}},
    };
    for (const auto& [type, ids] : shownAfter) {
        EcuLink link;
        test::MarkReported(link, {type});
        std::vector<int> shown;
        for (const auto& [id, text] : ById(link)) {
            if (!text.empty()) {
                shown.push_back(id);
            }
        }
        EXPECT_EQ(shown, ids) << "after a frame of type " << int{type};
    }
}

TEST(ReadoutTexts, ZeroesReportedShowTheZeroTexts) {
    EcuLink link;
    test::MarkReported(link, {1, 2, 3, 4, 5, 6});
    const std::map<int, std::string> expected = {
        {1011, "Stop"}, {1012, "No Error"}, {1013, "0"},  {1014, "0"},    {1015, "0.0"},
        {1016, "0.0"},  {1017, "0.0"},      {1018, "0%"}, {1019, "Stop"}, {1020, "0.0"},
        {1021, "0"},    {1022, "0.00"},     {1023, "0"},  {1032, "0.0"},  {1033, "0"},
    };
    EXPECT_EQ(ById(link), expected);
}

// Every field distinct, so that a readout fed from the wrong field or sent
// to the wrong control shows.
TEST(ReadoutTexts, EachFieldGoesToItsOwnControl) {
    EcuLink link;
    link.engineState = 11;
    link.errorCode = 8;
    link.rpm = 50000;
    link.temperature = 600;
    link.pumpVoltage = 95;
    link.powerVoltage = 118;
    link.rcVoltage = 51;
    link.throttlePercent = 42;
    link.switchState = 2;
    link.maxPumpVoltage = 125;
    link.maxRpm = 120000;
    link.ignPumpVoltage = 306;
    link.rpmAcc = 33;
    link.current = 123;
    link.protocolVersion = 7;
    link.type3Word = 4242;  // shown nowhere
    test::MarkReported(link, {1, 2, 3, 4, 5, 6});
    const std::map<int, std::string> expected = {
        {1011, "Running"}, {1012, "HighTemp"}, {1013, "50000"}, {1014, "600"},   {1015, "9.5"},
        {1016, "11.8"},    {1017, "5.1"},      {1018, "42%"},   {1019, "Start"}, {1020, "12.5"},
        {1021, "120000"},  {1022, "3.06"},     {1023, "33"},    {1032, "12.3"},  {1033, "7"},
    };
    EXPECT_EQ(ById(link), expected);
}

TEST(ReadoutTexts, MadeInTheRefreshOrder) {
    const EcuLink link;
    std::vector<int> ids;
    for (const Readout& readout : ReadoutTexts(link)) {
        ids.push_back(readout.controlId);
    }
    EXPECT_EQ(ids, (std::vector<int>{1011, 1012, 1019, 1013, 1014, 1017, 1016, 1015, 1032, 1018,
                                     1020, 1022, 1021, 1023, 1033}));
}

// --- Name tables -------------------------------------------------------------------

TEST(NameTables, HoldTheirTextsExactly) {
    EXPECT_EQ(
        std::vector<std::string_view>(StateNames.begin(), StateNames.end()),
        (std::vector<std::string_view>{
            "Stop",           "Ready",          "Ign(StickDown)", "Ignition",    "Preheat",
            "Fuelramp",       "Learn,StickMax", "Learn,StickMin", "Learn Rc...", "Run(StickMin)",
            "Run(PumpLimit)", "Running",        "Cooling",        "Restart",     "TestGlowPlug",
            "TestFuelValve",  "TestGasValve",   "TestPump",       "TestStarter", "ExhaustAir"}));
    EXPECT_EQ(
        std::vector<std::string_view>(ErrorNames.begin(), ErrorNames.end()),
        (std::vector<std::string_view>{
            "No Error", "Time Out", "Low Battery", "GlowPlug Bad", "Pump Anomaly",
            "Starter failure", "RPM Low", "RPM Instability", "HighTemp", "LowTemp",
            "TempSensorFail", "Gas Valve Bad", "Fuel Valve Bad", "Lost Signal", "StarterTempHigh",
            "Pump Temp High", "Clutch failure", "Current overload", "Engine Offline"}));
    EXPECT_EQ(std::vector<std::string_view>(SwitchNames.begin(), SwitchNames.end()),
              (std::vector<std::string_view>{"Stop", "Ready", "Start"}));
}

struct NameCase {
    std::string name;
    void (*set)(EcuLink&);
    std::string (*text)(const EcuLink&);
    std::string expected;
};

class NameReadouts : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameReadouts, ShowNameOrQuestionMarks) {
    const NameCase& c = GetParam();
    EcuLink link;
    c.set(link);
    EXPECT_EQ(c.text(link), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, NameReadouts,
    ::testing::Values(
        NameCase{"StateFirst", [](EcuLink& l) { l.engineState = 0; }, StateText, "Stop"},
        NameCase{"StateEllipsis", [](EcuLink& l) { l.engineState = 8; }, StateText, "Learn Rc..."},
        NameCase{"StateLast", [](EcuLink& l) { l.engineState = 19; }, StateText, "ExhaustAir"},
        NameCase{"StatePastEnd", [](EcuLink& l) { l.engineState = 20; }, StateText, "????"},
        NameCase{"StateHighestDecoded", [](EcuLink& l) { l.engineState = 31; }, StateText, "????"},
        NameCase{"StateWidest", [](EcuLink& l) { l.engineState = 0xFFFFFFFFU; }, StateText, "????"},
        NameCase{"ErrorFirst", [](EcuLink& l) { l.errorCode = 0; }, ErrorText, "No Error"},
        NameCase{"ErrorLast", [](EcuLink& l) { l.errorCode = 18; }, ErrorText, "Engine Offline"},
        NameCase{"ErrorPastEnd", [](EcuLink& l) { l.errorCode = 19; }, ErrorText, "????"},
        NameCase{"ErrorWidest", [](EcuLink& l) { l.errorCode = 0xFFFFFFFFU; }, ErrorText, "????"},
        NameCase{"SwitchFirst", [](EcuLink& l) { l.switchState = 0; }, SwitchText, "Stop"},
        NameCase{"SwitchReady", [](EcuLink& l) { l.switchState = 1; }, SwitchText, "Ready"},
        NameCase{"SwitchLast", [](EcuLink& l) { l.switchState = 2; }, SwitchText, "Start"},
        NameCase{"SwitchPastEnd", [](EcuLink& l) { l.switchState = 3; }, SwitchText, "????"},
        NameCase{"SwitchWidest", [](EcuLink& l) { l.switchState = 255; }, SwitchText, "????"}),
    tarvex::test::CaseName());

TEST(NameReadouts, EveryValueOfTheFieldsWidthHasAText) {
    EcuLink link;
    for (std::uint32_t value = 0; value < 300; ++value) {
        link.engineState = value;
        link.errorCode = value;
        EXPECT_EQ(StateText(link), value < 20 ? std::string(StateNames[value]) : "????");
        EXPECT_EQ(ErrorText(link), value < 19 ? std::string(ErrorNames[value]) : "????");
    }
    for (unsigned value = 0; value < 256; ++value) {
        link.switchState = static_cast<std::uint8_t>(value);
        EXPECT_EQ(SwitchText(link), value < 3 ? std::string(SwitchNames[value]) : "????");
    }
}

// --- Number formats -----------------------------------------------------------------

struct NumberCase {
    std::string name;
    void (*set)(EcuLink&);
    std::string (*text)(const EcuLink&);
    std::string expected;
};

class NumberReadouts : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberReadouts, FormatTheValue) {
    const NumberCase& c = GetParam();
    EcuLink link;
    c.set(link);
    EXPECT_EQ(c.text(link), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, NumberReadouts,
    ::testing::Values(
        NumberCase{"RpmHighestDecoded", [](EcuLink& l) { l.rpm = 655350; }, RpmText, "655350"},
        NumberCase{"RpmNoSeparators", [](EcuLink& l) { l.rpm = 1234560; }, RpmText, "1234560"},
        NumberCase{"RpmWidestStaysPositive", [](EcuLink& l) { l.rpm = 0xFFFFFFFFU; }, RpmText,
                   "4294967295"},
        NumberCase{"TemperatureLowest", [](EcuLink& l) { l.temperature = -50; }, TemperatureText,
                   "-50"},
        NumberCase{"TemperatureMinusOne", [](EcuLink& l) { l.temperature = -1; }, TemperatureText,
                   "-1"},
        NumberCase{"TemperatureHighest", [](EcuLink& l) { l.temperature = 1997; }, TemperatureText,
                   "1997"},
        NumberCase{"TemperatureWidest",
                   [](EcuLink& l) { l.temperature = std::numeric_limits<std::int16_t>::min(); },
                   TemperatureText, "-32768"},
        NumberCase{"PumpVoltageHighest", [](EcuLink& l) { l.pumpVoltage = 255; }, PumpVoltageText,
                   "25.5"},
        NumberCase{"PumpVoltageBelowOne", [](EcuLink& l) { l.pumpVoltage = 5; }, PumpVoltageText,
                   "0.5"},
        NumberCase{"PowerVoltage", [](EcuLink& l) { l.powerVoltage = 51; }, PowerVoltageText,
                   "5.1"},
        NumberCase{"PowerVoltageWhole", [](EcuLink& l) { l.powerVoltage = 120; }, PowerVoltageText,
                   "12.0"},
        NumberCase{"RcVoltage", [](EcuLink& l) { l.rcVoltage = 10; }, RcVoltageText, "1.0"},
        NumberCase{"MaxPumpVoltage", [](EcuLink& l) { l.maxPumpVoltage = 99; }, MaxPumpVoltageText,
                   "9.9"},
        NumberCase{"CurrentHighestDecoded", [](EcuLink& l) { l.current = 511; }, CurrentText,
                   "51.1"},
        NumberCase{"CurrentWidest", [](EcuLink& l) { l.current = 65535; }, CurrentText, "6553.5"},
        NumberCase{"IgnPumpZero", [](EcuLink& l) { l.ignPumpVoltage = 0; }, IgnPumpVoltageText,
                   "0.00"},
        NumberCase{"IgnPumpSixHundredths", [](EcuLink& l) { l.ignPumpVoltage = 6; },
                   IgnPumpVoltageText, "0.06"},
        NumberCase{"IgnPumpTenHundredths", [](EcuLink& l) { l.ignPumpVoltage = 10; },
                   IgnPumpVoltageText, "0.10"},
        NumberCase{"IgnPumpThree", [](EcuLink& l) { l.ignPumpVoltage = 300; }, IgnPumpVoltageText,
                   "3.00"},
        NumberCase{"IgnPumpHighestDecoded", [](EcuLink& l) { l.ignPumpVoltage = 510; },
                   IgnPumpVoltageText, "5.10"},
        NumberCase{"IgnPumpWidest", [](EcuLink& l) { l.ignPumpVoltage = 65535; },
                   IgnPumpVoltageText, "655.35"},
        NumberCase{"ThrottleZero", [](EcuLink& l) { l.throttlePercent = 0; }, ThrottleText, "0%"},
        NumberCase{"ThrottleFull", [](EcuLink& l) { l.throttlePercent = 100; }, ThrottleText,
                   "100%"},
        NumberCase{"ThrottleWidest", [](EcuLink& l) { l.throttlePercent = 255; }, ThrottleText,
                   "255%"},
        NumberCase{"MaxRpmHighestDecoded", [](EcuLink& l) { l.maxRpm = 255000; }, MaxRpmText,
                   "255000"},
        NumberCase{"RpmAccHighest", [](EcuLink& l) { l.rpmAcc = 70; }, RpmAccText, "70"},
        NumberCase{"RpmAccWidest", [](EcuLink& l) { l.rpmAcc = 255; }, RpmAccText, "255"},
        NumberCase{"ProtocolVersionHighest", [](EcuLink& l) { l.protocolVersion = 63; },
                   ProtocolVersionText, "63"},
        NumberCase{"ProtocolVersionWidest", [](EcuLink& l) { l.protocolVersion = 255; },
                   ProtocolVersionText, "255"}),
    tarvex::test::CaseName());

TEST(NumberFormats, DecimalsAgreeWithQuotientAndRemainder) {
    for (std::int64_t value = 0; value < 2000; ++value) {
        EXPECT_EQ(TenthsText(value), std::to_string(value / 10) + "." + std::to_string(value % 10));
        const std::string hundredths = std::to_string(value % 100);
        EXPECT_EQ(HundredthsText(value),
                  std::to_string(value / 100) + "." + (value % 100 < 10 ? "0" : "") + hundredths);
    }
}

}  // namespace
