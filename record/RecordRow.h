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

// The frame types 1 to 6 as bits (bit n for type n), as EcuLink's
// reportedTypes holds them: the types whose fields a sample holds.
inline constexpr std::uint8_t kAllFieldTypes = 0x7E;

// The telemetry of one frame, in the units the link record keeps: voltages
// and current in tenths, the ignition pump voltage in hundredths.
struct TelemetrySample {
    Utc utc{};
    std::int64_t frame = 0;  // the frame's type, 0 to 15 (types 0 and 7 to 15 carry only rpm)
    // The frame types (bits of kAllFieldTypes) the controller had reported:
    // the fields of the others are no values and are written as empty fields.
    std::uint8_t reported = kAllFieldTypes;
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
    std::int64_t type3Word = 0;   // the type-3 frame's word times 2, as the link record keeps it
    std::int64_t updateRate = 0;  // the rate code of the type-6 frame, 0 to 3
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

// The first line of the records of earlier versions, without its line end:
// the same columns up to throttle_cmd, without the two that follow it now.
// Such a record still reads, its type3_word and update_rate 0.
[[nodiscard]] std::string_view PreviousHeader();

// A row as one line of text, with its line end. A field of a frame type not
// reported yet is empty.
[[nodiscard]] std::string RowLine(const RecordRow& row);

// `utc` as ISO 8601 with milliseconds and Z: 2026-12-14T19:16:36.250Z.
[[nodiscard]] std::string UtcText(Utc utc);

// The frame type whose frames carry `column` of the header (1 to 6), or 0
// for the columns every row holds (utc, t_s, frame, rpm, mode_cmd,
// throttle_cmd). Unknown names give 0.
[[nodiscard]] int FrameTypeOfColumn(std::string_view column);

// No line of a record is longer than this (a row's longest is under 130
// bytes): a longer one is no record line, and a reader need hold no more.
inline constexpr std::size_t kLongestLine = 512;

// Why a file was not read as a record: the line (from 1) and what is wrong.
// `shortLine`: the line has fewer fields than the header, as a last line
// cut by a power loss or a full disk has.
struct ReadError {
    std::size_t line = 0;
    std::string what;
    bool shortLine = false;
};

// Reads a record one line at a time, holding only what the check of the
// next line needs, so that a record of any length reads in bounded memory.
class RecordReader {
  public:
    // What a line gave: nothing for the header, a row, or the fault.
    using Result = std::variant<std::monostate, RecordRow, ReadError>;

    // The next line without its line end ("\n", or "\r\n"). The first line
    // must be the header, of this version or the previous one, and every row
    // then has the fields of that header. Rows hold values in the range their frame can
    // carry, with t_s that never goes back; a type's fields may be empty
    // until its first report (of each controller: a new one, or one that
    // fell silent, empties them again), never in a row of that type's own
    // frame.
    [[nodiscard]] Result Read(std::string_view line);

    // Lines read so far (the number of the last one).
    [[nodiscard]] std::size_t LinesRead() const noexcept { return lineNumber_; }

  private:
    std::size_t lineNumber_ = 0;
    std::size_t fields_ = 0;  // a row's fields, as the header named them
    std::int64_t previousMs_ = 0;
};

// Reads a whole record: the header line, then rows as RecordReader takes
// them, each ended by a line end. Either all rows, or the first fault found.
[[nodiscard]] std::variant<std::vector<RecordRow>, ReadError> ReadRecord(std::string_view text);

// `text` with every byte that is not printable ASCII, and the backslash,
// written as \xNN: safe to show on a terminal whatever a file holds.
[[nodiscard]] std::string Escaped(std::string_view text);

}  // namespace record

}  // namespace tarvex
