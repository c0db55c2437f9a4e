// A recorded run made ready for the trend window: every row of a record
// file becomes a sample of the curves, a change of the engine state or of the
// error code, and the wall-clock time of its moment. Read in batches of rows
// through the record's own reader, so that a long run never needs its whole
// text, nor all of its rows, in memory at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "controls/TrendLogic.h"
#include "record/RecordRow.h"

namespace tarvex::panel {

// The wall clock from time t on is offsetMs + t in milliseconds.
struct UtcStep {
    double t = 0;
    std::int64_t offsetMs = 0;
};

struct RecordedRun {
    explicit RecordedRun(std::size_t rows);

    controls::TrendHistory history;
    std::vector<UtcStep> utcSteps;
    std::size_t rows = 0;
    // The last line was cut off (the panel ended while writing it): the run
    // ends with the line before, and cutLine names the cut one.
    std::optional<std::size_t> cutLine;
    double lastTime = 0;

    // The wall-clock time of the row at run time t, if the run has rows.
    [[nodiscard]] std::optional<record::Utc> UtcAt(double t) const;
    // The wall clock's offset there: the row at t reads offset + 1000 t ms.
    [[nodiscard]] std::optional<std::int64_t> UtcOffsetMsAt(double t) const;
};

// Reads a record from `in`, which holds at most `lineCount` lines: the
// curves keep that many samples one by one (a longer record keeps its start
// only as the spans of a live history). On a fault: the reader's line and
// reason.
[[nodiscard]] std::variant<std::unique_ptr<RecordedRun>, record::ReadError> ReadRecordedRun(
    std::istream& in, std::size_t lineCount);

// Opens and reads the record file at `path` (UTF-8); a fault reads as
// "<path> line N: <reason>", as the replay tool says it.
[[nodiscard]] std::variant<std::unique_ptr<RecordedRun>, std::string> LoadRecordedRun(
    const std::string& path);

// The trend window's title for a record: "Tarvex Trends - <file name>", and
// where the run was cut when it was.
[[nodiscard]] std::string RecordedRunTitle(std::string_view path, const RecordedRun& run);

// The curves' frame of one record row; `reported` holds a bit for each
// frame type seen so far in the run (bit 1 for type 1, ...).
[[nodiscard]] controls::TrendFrame TrendFrameOfRow(const record::RecordRow& row,
                                                   std::uint32_t reported);

}  // namespace tarvex::panel
