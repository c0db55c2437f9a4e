// The record of a run as CSV text: its header line, one row per valid
// telemetry frame holding the whole link record as it stands after that
// frame, and the reading of such a file back into rows. Plain functions of
// the standard library: the text never depends on the locale ('.' is always
// the decimal point), so a record made on one machine reads on any other.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/EcuLink.h"

namespace tarvex {

namespace record {

using Utc = std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds>;

inline constexpr std::uint16_t kAllTypesReported = 0xFFFF;

// The telemetry of one frame, in the units the link record keeps: voltages
// and current in tenths, the ignition pump voltage in hundredths.
struct TelemetrySample {
    Utc utc{};
    std::int64_t frame = 0;  // the frame's type, 1 to 6
    std::int64_t engineState = 0;
    std::int64_t errorCode = 0;
    std::int64_t rpm = 0;
    std::int64_t temperature = 0;
    std::int64_t pumpVoltage = 0;
    std::int64_t powerVoltage = 0;
    std::int64_t rcVoltage = 0;
    std::int64_t throttlePercent = 0;
    std::int64_t switchState = 0;
    std::int64_t maxPumpVoltage = 0;
    std::int64_t maxRpm = 0;
    std::int64_t ignPumpVoltage = 0;
    std::int64_t rpmAcc = 0;
    std::int64_t current = 0;
    std::int64_t protocolVersion = 0;
    // Bit n: the controller has reported a frame of type n since it was
    // connected. A field that only a type not yet reported carries holds no
    // value of the controller's and is written as an empty field.
    std::uint16_t reportedTypes = kAllTypesReported;
    friend bool operator==(const TelemetrySample&, const TelemetrySample&) = default;
};

// One row: a frame's telemetry, when it came relative to the recording's
// start, and what the panel was sending then.
struct RecordRow {
    TelemetrySample sample;
    std::int64_t elapsedMs = 0;
    std::int64_t modeCmd = 0;      // 0 none, 1 Stop, 2 Ready, 3 Start
    std::int64_t throttleCmd = 0;  // the stick's value as sent, 0 to 1000
    friend bool operator==(const RecordRow&, const RecordRow&) = default;
};

// The link record's telemetry right after it accepted a frame of `frameType`,
// with the types it has reported. For the thread that writes the telemetry
// (the link worker): it reads each field once.
[[nodiscard]] TelemetrySample SampleOf(const EcuLink& link, std::uint8_t frameType, Utc utc);

// The first line of every record, with its line end.
[[nodiscard]] std::string_view HeaderLine();

// A row as one line of text, with its line end. A field of a frame type not
// reported yet is empty.
[[nodiscard]] std::string RowLine(const RecordRow& row);

// `utc` as ISO 8601 with milliseconds and Z: 2026-12-14T19:16:36.250Z.
[[nodiscard]] std::string UtcText(Utc utc);

// Why a file was not read as a record: the line (from 1) and what is wrong.
struct ReadError {
    std::size_t line = 0;
    std::string what;
};

// Reads a whole record: the header line, then rows whose every value lies in
// the range its frame can carry and whose t_s never goes back. Either all
// rows, or the first fault found.
[[nodiscard]] std::variant<std::vector<RecordRow>, ReadError> ReadRecord(std::string_view text);

}  // namespace record

}  // namespace tarvex
