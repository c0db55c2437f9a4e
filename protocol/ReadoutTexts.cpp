#include "protocol/ReadoutTexts.h"

#include <cinttypes>
#include <cstdio>

#include "protocol/WireCodes.h"

namespace tarvex {

namespace {

// Large enough for any 64-bit number with sign, point, decimals and '%'.
constexpr std::size_t kTextBufferSize = 32;

template <typename... Args>
[[nodiscard]] std::string Formatted(const char* format, Args... args) {
    char buffer[kTextBufferSize];
    const int length = std::snprintf(buffer, sizeof buffer, format, args...);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

std::string NameText(std::uint32_t index, std::span<const std::string_view> names) {
    return std::string(index < names.size() ? names[index] : kUnknownName);
}

std::string IntegerText(std::int64_t value) {
    return Formatted("%" PRId64, value);
}

std::string TenthsText(std::int64_t value) {
    return Formatted("%" PRId64 ".%01" PRId64, value / 10, value % 10);
}

std::string HundredthsText(std::int64_t value) {
    return Formatted("%" PRId64 ".%02" PRId64, value / 100, value % 100);
}

std::string PercentText(std::int64_t value) {
    return Formatted("%" PRId64 "%%", value);
}

std::string StateText(const EcuLink& link) {
    return NameText(link.engineState, StateNames);
}
std::string ErrorText(const EcuLink& link) {
    return NameText(link.errorCode, ErrorNames);
}
std::string SwitchText(const EcuLink& link) {
    return NameText(link.switchState, SwitchNames);
}
std::string RpmText(const EcuLink& link) {
    return IntegerText(link.rpm);
}
std::string TemperatureText(const EcuLink& link) {
    return IntegerText(link.temperature);
}
std::string RcVoltageText(const EcuLink& link) {
    return TenthsText(link.rcVoltage);
}
std::string PowerVoltageText(const EcuLink& link) {
    return TenthsText(link.powerVoltage);
}
std::string PumpVoltageText(const EcuLink& link) {
    return TenthsText(link.pumpVoltage);
}
std::string CurrentText(const EcuLink& link) {
    return TenthsText(link.current);
}
std::string ThrottleText(const EcuLink& link) {
    return PercentText(link.throttlePercent);
}
std::string MaxPumpVoltageText(const EcuLink& link) {
    return TenthsText(link.maxPumpVoltage);
}
std::string IgnPumpVoltageText(const EcuLink& link) {
    return HundredthsText(link.ignPumpVoltage);
}
std::string MaxRpmText(const EcuLink& link) {
    return IntegerText(link.maxRpm);
}
std::string RpmAccText(const EcuLink& link) {
    return IntegerText(link.rpmAcc);
}
std::string ProtocolVersionText(const EcuLink& link) {
    return IntegerText(link.protocolVersion);
}

const std::array<ReadoutRule, kReadoutCount> kReadoutRules = {{
    {1011, wire::kStatusFrame, &StateText},
    {1012, wire::kStatusFrame, &ErrorText},
    {1019, wire::kStatusFrame, &SwitchText},
    {1013, kAnyFrame, &RpmText},
    {1014, wire::kStatusFrame, &TemperatureText},
    {1017, wire::kVoltageFrame, &RcVoltageText},
    {1016, wire::kVoltageFrame, &PowerVoltageText},
    {1015, wire::kVoltageFrame, &PumpVoltageText},
    {1032, wire::kCurrentFrame, &CurrentText},
    {1018, wire::kThrottleFrame, &ThrottleText},
    {1020, wire::kLimitsFrame, &MaxPumpVoltageText},
    {1022, wire::kSettingsFrame, &IgnPumpVoltageText},
    {1021, wire::kLimitsFrame, &MaxRpmText},
    {1023, wire::kSettingsFrame, &RpmAccText},
    {1033, wire::kLimitsFrame, &ProtocolVersionText},
}};

std::string ReportedText(const EcuLink& link, const ReadoutRule& rule) {
    // The bits are read first (with acquire, EcuLink.h): a type seen as
    // reported has its fields stored.
    const bool reported = rule.carriedBy == kAnyFrame
                              ? link.reportedTypes.load(std::memory_order_acquire) != 0
                              : link.HasReported(rule.carriedBy);
    return reported ? rule.text(link) : std::string();
}

std::array<Readout, kReadoutCount> ReadoutTexts(const EcuLink& link) {
    std::array<Readout, kReadoutCount> readouts;
    for (std::size_t i = 0; i < kReadoutCount; ++i) {
        readouts[i] = Readout{kReadoutRules[i].controlId, ReportedText(link, kReadoutRules[i])};
    }
    return readouts;
}

}  // namespace tarvex
