#include "panel/RecordedRun.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "protocol/WireCodes.h"

namespace tarvex::panel {

namespace {

// Rows handed to the record's reader at a time: small enough that the rows
// and their text stay a few megabytes, large enough that the reader's cost
// per call does not count.
constexpr std::size_t kBatchLines = 4096;

// Telemetry further apart than this shows as a gap, as in the live window.
constexpr double kGapAfterSeconds = 2.0;

bool Reported(std::uint32_t reported, std::uint8_t type) {
    return ((reported >> type) & 1U) != 0;
}

// Feeds the rows of one batch into the run. The batch's text starts with the
// header line so the reader takes it as a whole record; `firstLine` is the
// file's line number of the batch's first row.
std::optional<record::ReadError> AddBatch(RecordedRun& run, std::string_view text,
                                          std::size_t firstLine, std::int64_t& previousMs,
                                          std::uint32_t& reported) {
    auto read = record::ReadRecord(text);
    if (auto* error = std::get_if<record::ReadError>(&read)) {
        if (error->line > 1) {
            error->line += firstLine - 2;
        }
        return *error;
    }
    const auto& rows = std::get<std::vector<record::RecordRow>>(read);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const record::RecordRow& row = rows[i];
        if (row.elapsedMs < previousMs) {
            // The reader checks the order within a batch, this across them.
            return record::ReadError{firstLine + i, "t_s goes back in time"};
        }
        previousMs = row.elapsedMs;
        // A field is drawn once a frame of its type has come, and while the
        // row holds it: empty fields (before a controller's first report, or
        // after the panel let go of one) draw nothing, and neither do the
        // zeros that records of earlier versions hold before the first
        // report.
        if (row.sample.frame >= 0 && row.sample.frame < 32) {
            reported |= 1U << row.sample.frame;
        }
        reported &= row.sample.reported;
        const double t = static_cast<double>(row.elapsedMs) / 1000.0;
        run.history.AppendFrame(t, TrendFrameOfRow(row, reported));
        const std::int64_t offset = row.sample.utc.time_since_epoch().count() - row.elapsedMs;
        if (run.utcSteps.empty() || run.utcSteps.back().offsetMs != offset) {
            run.utcSteps.push_back(UtcStep{t, offset});
        }
        run.lastTime = t;
        ++run.rows;
    }
    return std::nullopt;
}

}  // namespace

// Every row's sample and every change are kept, so no recent ring is needed.
RecordedRun::RecordedRun(std::size_t rowCount)
    : history(kGapAfterSeconds, std::max<std::size_t>(rowCount, 1),
              std::max<std::size_t>(rowCount, 1), /*recentCapacity=*/0) {}

std::optional<std::int64_t> RecordedRun::UtcOffsetMsAt(double t) const {
    if (utcSteps.empty()) {
        return std::nullopt;
    }
    auto after = std::upper_bound(utcSteps.begin(), utcSteps.end(), t,
                                  [](double time, const UtcStep& step) { return time < step.t; });
    return (after == utcSteps.begin() ? *after : *std::prev(after)).offsetMs;
}

std::optional<record::Utc> RecordedRun::UtcAt(double t) const {
    const std::optional<std::int64_t> offset = UtcOffsetMsAt(t);
    if (!offset) {
        return std::nullopt;
    }
    const auto ms = static_cast<std::int64_t>(std::llround(t * 1000.0));
    return record::Utc{std::chrono::milliseconds{*offset + ms}};
}

controls::TrendFrame TrendFrameOfRow(const record::RecordRow& row, std::uint32_t reported) {
    const record::TelemetrySample& s = row.sample;
    controls::TrendFrame frame;
    frame.rpm = static_cast<double>(s.rpm);
    frame.temperatureC = static_cast<double>(s.temperature);
    frame.throttlePercent = static_cast<double>(s.throttlePercent);
    frame.pumpVolts = static_cast<double>(s.pumpVoltage) / 10.0;
    frame.engineState = static_cast<std::uint32_t>(s.engineState);
    frame.errorCode = static_cast<std::uint32_t>(s.errorCode);
    frame.commandedPercent = static_cast<double>(row.throttleCmd) / 10.0;
    frame.hasStatus = Reported(reported, wire::kStatusFrame);
    frame.hasVoltage = Reported(reported, wire::kVoltageFrame);
    frame.hasThrottle = Reported(reported, wire::kThrottleFrame);
    return frame;
}

std::variant<std::unique_ptr<RecordedRun>, record::ReadError> ReadRecordedRun(
    std::istream& in, std::size_t lineCount) {
    auto run = std::make_unique<RecordedRun>(lineCount);
    std::string header;
    if (!std::getline(in, header)) {
        return record::ReadError{1, "not a Tarvex record (the file is empty)"};
    }
    if (in.eof()) {
        return record::ReadError{1, "the line is cut off (it has no line end)"};
    }
    header += '\n';
    std::string batch;
    std::string line;
    std::size_t lineNumber = 1;
    std::size_t batchFirst = 2;
    std::size_t batchLines = 0;
    std::int64_t previousMs = 0;
    std::uint32_t reported = 0;
    const auto flush = [&]() -> std::optional<record::ReadError> {
        std::optional<record::ReadError> fault =
            AddBatch(*run, batch, batchFirst, previousMs, reported);
        batch = header;
        batchFirst = lineNumber + 1;
        batchLines = 0;
        return fault;
    };
    batch = header;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (in.eof()) {
            // No line end after the last line: the panel stopped while
            // writing it. The run is read up to the line before.
            if (!line.empty()) {
                run->cutLine = lineNumber;
            }
            break;
        }
        batch += line;
        batch += '\n';
        if (++batchLines == kBatchLines) {
            if (auto fault = flush()) {
                return *fault;
            }
        }
    }
    if (auto fault = flush()) {
        return *fault;
    }
    return run;
}

namespace {

std::filesystem::path PathOfUtf8(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace

std::variant<std::unique_ptr<RecordedRun>, std::string> LoadRecordedRun(const std::string& path) {
    std::ifstream in(PathOfUtf8(path), std::ios::binary);
    if (!in) {
        return path + ": cannot be opened";
    }
    // Counting the lines first sizes the curves once: growing them as they
    // fill would for a moment hold half as much again.
    std::size_t lines = 0;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        lines += static_cast<std::size_t>(std::count(buffer, buffer + in.gcount(), '\n'));
    }
    in.clear();
    in.seekg(0);
    auto read = ReadRecordedRun(in, lines);
    if (auto* error = std::get_if<record::ReadError>(&read)) {
        return path + " line " + std::to_string(error->line) + ": " + error->what;
    }
    return std::move(std::get<std::unique_ptr<RecordedRun>>(read));
}

std::string RecordedRunTitle(std::string_view path, const RecordedRun& run) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string title = "Tarvex Trends - ";
    title += slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (run.cutLine) {
        title += " (cut off at line " + std::to_string(*run.cutLine) + ")";
    }
    return title;
}

}  // namespace tarvex::panel
