// Test-side helpers for the link protocol: telemetry frames built with the
// reference checksum, and a copy of every telemetry field that can be
// compared as a whole.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/EcuLink.h"
#include "tests/support/CaseName.h"
#include "tests/support/ReferenceCrc8.h"

namespace tarvex::test {

using Frame = std::array<std::uint8_t, 7>;

// A valid telemetry frame: sync nibble, type, speed in tens of rpm, three
// data bytes, checksum.
inline Frame MakeFrame(std::uint8_t type, std::uint16_t speedTens, std::uint8_t b3, std::uint8_t b4,
                       std::uint8_t b5) {
    Frame frame{static_cast<std::uint8_t>(0xF0U | (type & 0x0FU)),
                static_cast<std::uint8_t>(speedTens & 0xFFU),
                static_cast<std::uint8_t>(speedTens >> 8),
                b3,
                b4,
                b5,
                0};
    frame[6] = ReferenceCrc8(frame.data(), 6);
    return frame;
}

// Marks frame types as reported, as accepted frames of those types would: for
// tests that set the record's fields by hand.
inline void MarkReported(EcuLink& link, std::initializer_list<std::uint8_t> types) {
    for (const std::uint8_t type : types) {
        link.MarkReported(type);
    }
}

// Feeds bytes in order and returns what each call returned.
template <typename Bytes>
std::vector<std::uint16_t> FeedAll(EcuLink& link, const Bytes& bytes) {
    std::vector<std::uint16_t> results;
    for (std::uint8_t byte : bytes) {
        results.push_back(link.FeedByte(byte));
    }
    return results;
}

// Every telemetry field, widened, in record order.
struct Telemetry {
    std::int64_t protocolVersion = 0;
    std::int64_t errorCode = 0;
    std::int64_t engineState = 0;
    std::int64_t temperature = 0;
    std::int64_t rpm = 0;
    std::int64_t maxRpm = 0;
    std::int64_t current = 0;
    std::int64_t rcVoltage = 0;
    std::int64_t powerVoltage = 0;
    std::int64_t pumpVoltage = 0;
    std::int64_t maxPumpVoltage = 0;
    std::int64_t ignPumpVoltage = 0;
    std::int64_t rpmAcc = 0;
    std::int64_t throttlePercent = 0;
    std::int64_t switchState = 0;
    std::int64_t type3Word = 0;
    std::int64_t updateRate = 0;

    friend bool operator==(const Telemetry&, const Telemetry&) = default;
};

inline Telemetry TelemetryOf(const EcuLink& link) {
    return Telemetry{link.protocolVersion,
                     link.errorCode,
                     link.engineState,
                     link.temperature,
                     link.rpm,
                     link.maxRpm,
                     link.current,
                     link.rcVoltage,
                     link.powerVoltage,
                     link.pumpVoltage,
                     link.maxPumpVoltage,
                     link.ignPumpVoltage,
                     link.rpmAcc,
                     link.throttlePercent,
                     link.switchState,
                     link.type3Word,
                     link.updateRate};
}

inline void PrintTo(const Telemetry& t, std::ostream* os) {
    *os << "{protocolVersion " << t.protocolVersion << ", errorCode " << t.errorCode
        << ", engineState " << t.engineState << ", temperature " << t.temperature << ", rpm "
        << t.rpm << ", maxRpm " << t.maxRpm << ", current " << t.current << ", rcVoltage "
        << t.rcVoltage << ", powerVoltage " << t.powerVoltage << ", pumpVoltage " << t.pumpVoltage
        << ", maxPumpVoltage " << t.maxPumpVoltage << ", ignPumpVoltage " << t.ignPumpVoltage
        << ", rpmAcc " << t.rpmAcc << ", throttlePercent " << t.throttlePercent << ", switchState "
        << t.switchState << ", type3Word " << t.type3Word << ", updateRate " << t.updateRate << "}";
}

}  // namespace tarvex::test
