#include "panel/Recording.h"

#include <utility>

#include "platform/sys/Trace.h"
#include "record/RecordRow.h"

namespace tarvex {

namespace panel {

Recording::Recording(std::unique_ptr<RecordFile> file, std::string path, record::FrameTap& tap,
                     record::WriterOptions options)
    : tap_(tap),
      path_(std::move(path)),
      start_(std::chrono::steady_clock::now()),
      writer_(std::move(file), std::string(record::HeaderLine()), options) {
    tap_.Open();
    trace::Say("recording", "started: ", path_);
}

Recording::~Recording() {
    tap_.Close();
}

bool Recording::RecordFrames(std::uint8_t modeCmd, std::uint16_t throttleCmd) {
    std::uint64_t dropped = 0;
    const std::vector<record::TappedFrame> frames = tap_.Take(&dropped);
    tapDropped_ += dropped;
    record::RecordRow row;
    row.modeCmd = modeCmd;
    row.throttleCmd = throttleCmd;
    for (const record::TappedFrame& frame : frames) {
        row.sample = frame.sample;
        const auto elapsed =
            std::chrono::floor<std::chrono::milliseconds>(frame.received - start_).count();
        row.elapsedMs = elapsed > 0 ? elapsed : 0;
        if (!writer_.Push(record::RowLine(row))) {
            return false;
        }
    }
    return dropped == 0 && Healthy();
}

bool Recording::Healthy() const {
    return writer_.Report().fault == record::WriterFault::None;
}

record::WriterReport Recording::Finish() {
    tap_.Close();
    record::WriterReport report = writer_.Finish();
    report.rowsDropped += tapDropped_;
    trace::Say("recording", "stopped: ", path_, ", ", report.rowsWritten, " rows written, ",
               report.rowsDropped, " lost");
    return report;
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RecordingTitle(const std::string& title, const std::string& path) {
    return title + " - recording " + FileNameOf(path);
}

std::string RecordingEndText(const std::string& path, const record::WriterReport& report,
                             const std::string& errorText) {
    std::string why;
    switch (report.fault) {
        case record::WriterFault::None:
            break;
        case record::WriterFault::QueueFull:
            why = "the disk did not keep up";
            break;
        case record::WriterFault::WriteFailed:
            why = "cannot write: " + errorText;
            break;
        case record::WriterFault::SyncFailed:
            why = "cannot save the last rows: " + errorText;
            break;
    }
    if (why.empty() && report.rowsDropped == 0) {
        return {};
    }
    std::string text = "Recording to " + FileNameOf(path) + " stopped";
    if (!why.empty()) {
        text += " (" + why + ")";
    }
    text += ": " + std::to_string(report.rowsWritten) + " rows written, " +
            std::to_string(report.rowsDropped) + " lost";
    return text;
}

std::string CannotRecordText(const std::string& path, bool exists, const std::string& errorText) {
    if (exists) {
        return "Cannot record to " + path +
               ": the file exists already. Tarvex never writes over a file; choose a new name.";
    }
    return "Cannot record to " + path + ": " + errorText;
}

}  // namespace panel

}  // namespace tarvex
