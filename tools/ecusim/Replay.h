// What the virtual controller says about the frames it hears and what it
// sends when it plays a record back. Pure logic, tested without a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "record/RecordRow.h"
#include "tools/ecusim/SimProtocol.h"

namespace tarvex {

namespace ecusim {

// A received command frame as --print-commands prints it: the time since
// the program started, the frame's bytes, and what it asks for:
// "12.340 s  command 1C 32  mode Start  throttle 50".
[[nodiscard]] std::string CommandLine(const Command& command, std::int64_t elapsedMs);

// What the frame asks for: "mode Start  throttle 50", "test GlowPlug",
// "rate 50 frames/s", "ignition pump 3.06 V", ...
[[nodiscard]] std::string CommandMeaning(const Command& command);

// The values of a recorded row in the units of the wire. What a record does
// not hold (the RC pulse width, the rate code) is sent as 0.
[[nodiscard]] Telemetry TelemetryOfRow(const record::RecordRow& row);

// The frame that brings the row's values again: of the row's type, with its
// values.
[[nodiscard]] TelemetryFrame ReplayFrame(const record::RecordRow& row);

// A record file's text read for playing back, or why it cannot be played:
// "<path> line <n>: <what>".
[[nodiscard]] std::variant<std::vector<record::RecordRow>, std::string> ReplayRows(
    std::string_view path, std::string_view text);

}  // namespace ecusim

}  // namespace tarvex
