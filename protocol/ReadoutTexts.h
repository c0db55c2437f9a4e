// The fifteen telemetry readouts as texts: three fields shown by name, twelve
// as numbers with fixed decimals. Plain functions of the link record, so that
// the panel's refresh only copies texts and the rules are testable on their
// own. Each function reads its field once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "protocol/EcuLink.h"

namespace tarvex {

// Names by engine state, error code and switch position; a value past the
// end of its table shows as kUnknownName.
inline constexpr std::array<std::string_view, 20> StateNames = {
    "Stop",           "Ready",          "Ign(StickDown)", "Ignition",    "Preheat",
    "Fuelramp",       "Learn,StickMax", "Learn,StickMin", "Learn Rc...", "Run(StickMin)",
    "Run(PumpLimit)", "Running",        "Cooling",        "Restart",     "TestGlowPlug",
    "TestFuelValve",  "TestGasValve",   "TestPump",       "TestStarter", "ExhaustAir",
};

inline constexpr std::array<std::string_view, 19> ErrorNames = {
    "No Error",        "Time Out",       "Low Battery",      "GlowPlug Bad",   "Pump Anomaly",
    "Starter failure", "RPM Low",        "RPM Instability",  "HighTemp",       "LowTemp",
    "TempSensorFail",  "Gas Valve Bad",  "Fuel Valve Bad",   "Lost Signal",    "StarterTempHigh",
    "Pump Temp High",  "Clutch failure", "Current overload", "Engine Offline",
};

inline constexpr std::array<std::string_view, 3> SwitchNames = {"Stop", "Ready", "Start"};

inline constexpr std::string_view kUnknownName = "????";

// Name lookup and the number formats. Values are taken as the field holds them, so an
// unsigned field never shows negative; the decimal formats are meant for
// the non-negative fields that use them.
[[nodiscard]] std::string NameText(std::uint32_t index, std::span<const std::string_view> names);
[[nodiscard]] std::string IntegerText(std::int64_t value);     // 1234, -50
[[nodiscard]] std::string TenthsText(std::int64_t value);      // 51 -> 5.1
[[nodiscard]] std::string HundredthsText(std::int64_t value);  // 6 -> 0.06
[[nodiscard]] std::string PercentText(std::int64_t value);     // 100 -> 100%

// One function per readout.
[[nodiscard]] std::string StateText(const EcuLink& link);
[[nodiscard]] std::string ErrorText(const EcuLink& link);
[[nodiscard]] std::string SwitchText(const EcuLink& link);
[[nodiscard]] std::string RpmText(const EcuLink& link);
[[nodiscard]] std::string TemperatureText(const EcuLink& link);
[[nodiscard]] std::string RcVoltageText(const EcuLink& link);
[[nodiscard]] std::string PowerVoltageText(const EcuLink& link);
[[nodiscard]] std::string PumpVoltageText(const EcuLink& link);
[[nodiscard]] std::string CurrentText(const EcuLink& link);
[[nodiscard]] std::string ThrottleText(const EcuLink& link);
[[nodiscard]] std::string MaxPumpVoltageText(const EcuLink& link);
[[nodiscard]] std::string IgnPumpVoltageText(const EcuLink& link);
[[nodiscard]] std::string MaxRpmText(const EcuLink& link);
[[nodiscard]] std::string RpmAccText(const EcuLink& link);
[[nodiscard]] std::string ProtocolVersionText(const EcuLink& link);

// A readout's text with the id of the edit control that shows it.
struct Readout {
    int controlId;
    std::string text;
};

inline constexpr std::size_t kReadoutCount = 15;

// What makes one readout: its control, the frame type that carries its
// value (kAnyFrame for the speed, which every frame carries), and its text.
inline constexpr std::uint8_t kAnyFrame = 0xFF;
struct ReadoutRule {
    int controlId;
    std::uint8_t carriedBy;
    std::string (*text)(const EcuLink& link);
};

// The fifteen readouts, in the order the panel's refresh reads the fields:
// state, error, switch, speed, temperature, the three voltages, current,
// throttle, maximum pump voltage, ignition pump voltage, maximum speed, rpm
// acceleration, protocol version.
extern const std::array<ReadoutRule, kReadoutCount> kReadoutRules;

// A readout's text as the panel shows it: empty until the current controller
// has reported a frame that carries its value, so that no value is shown that
// no controller sent (the zeros of a link record that forgot its controller).
[[nodiscard]] std::string ReportedText(const EcuLink& link, const ReadoutRule& rule);

// All fifteen readouts as the panel shows them, in kReadoutRules' order.
[[nodiscard]] std::array<Readout, kReadoutCount> ReadoutTexts(const EcuLink& link);

}  // namespace tarvex
