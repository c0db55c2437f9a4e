// The engine controller's side of the wire: telemetry frames out, command
// frames in. Pure logic; the program around it moves the bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tarvex {

namespace ecusim {

// What the controller reports, in the units of the wire.
struct Telemetry {
    std::uint16_t rpmTens = 0;        // engine speed / 10
    std::uint8_t engineState = 0;     // 0..31
    std::uint8_t errorCode = 0;       // 0..31
    int temperature = 20;             // whole degrees, -50..1997
    std::uint8_t switchState = 0;     // 0..3
    std::uint8_t rcVoltage = 50;      // tenths
    std::uint8_t powerVoltage = 120;  // tenths
    std::uint8_t pumpVoltage = 0;     // tenths
    std::uint8_t throttlePercent = 0;
    std::uint16_t pulseHalfMicros = 500;  // RC pulse width / 2, in microseconds
    std::uint16_t currentTenths = 0;      // 0..511
    std::uint8_t ignPumpFiftieths = 150;
    std::uint8_t rpmAcc = 30;
    std::uint8_t maxRpmThousands = 120;
    std::uint8_t maxPumpVoltage = 125;  // tenths
    std::uint8_t protocolVersion = 1;
    std::uint8_t rateCode = 0;  // 0: 20, 1: 50, 2: 100 frames per second
};

using TelemetryFrame = std::array<std::uint8_t, 7>;

// Frame of `type` (1 to 6; any other type carries only the speed) with the
// checksum over its first six bytes.
[[nodiscard]] TelemetryFrame EncodeTelemetry(int type, const Telemetry& values);

struct Command {
    std::uint8_t code = 0;
    std::uint8_t value = 0;
    friend bool operator==(const Command&, const Command&) = default;
};

// Finds command frames (0xFF, command, value, checksum of command and
// value) in the received stream; a candidate that fails the check slides by
// one byte, so the decoder gets back in step after noise.
class CommandDecoder {
  public:
    [[nodiscard]] std::optional<Command> Feed(std::uint8_t byte);
    [[nodiscard]] unsigned Rejected() const noexcept { return rejected_; }

  private:
    std::array<std::uint8_t, 4> window_{};
    unsigned count_ = 0;
    unsigned rejected_ = 0;
};

}  // namespace ecusim

}  // namespace tarvex
