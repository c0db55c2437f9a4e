#include "protocol/ReadoutTexts.h"

#include <cinttypes>
#include <cstdio>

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

std::array<Readout, kReadoutCount> ReadoutTexts(const EcuLink& link) {
    return {{
        {1011, StateText(link)},
        {1012, ErrorText(link)},
        {1019, SwitchText(link)},
        {1013, RpmText(link)},
        {1014, TemperatureText(link)},
        {1017, RcVoltageText(link)},
        {1016, PowerVoltageText(link)},
        {1015, PumpVoltageText(link)},
        {1032, CurrentText(link)},
        {1018, ThrottleText(link)},
        {1020, MaxPumpVoltageText(link)},
        {1022, IgnPumpVoltageText(link)},
        {1021, MaxRpmText(link)},
        {1023, RpmAccText(link)},
        {1033, ProtocolVersionText(link)},
    }};
}

}  // namespace tarvex
