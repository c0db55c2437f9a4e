#include "panel/Recording.h"

#include <utility>

#include "platform/sys/Trace.h"
#include "record/RecordRow.h"

namespace tarvex {

namespace panel {

Recording::Recording(std::unique_ptr<RecordFile> file, std::string path, record::FrameTap& tap,
                     record::WriterOptions options, record::RecordWriter::EndNotice onEnd)
    : tap_(tap),
      path_(std::move(path)),
      start_(std::chrono::steady_clock::now()),
      writer_(std::move(file), std::string(record::HeaderLine()), options, std::move(onEnd)) {
    tap_.Open();
    trace::Say("recording", "started: ", path_);
}

Recording::~Recording() {
    Finish();
}

void Recording::PushRows(const std::vector<record::TappedFrame>& frames) {
    record::RecordRow row;
    for (const record::TappedFrame& frame : frames) {
        row.sample = frame.sample;
        row.modeCmd = frame.modeCmd;
        row.throttleCmd = frame.throttleCmd;
        const auto elapsed =
            std::chrono::floor<std::chrono::milliseconds>(frame.received - start_).count();
        row.elapsedMs = elapsed > 0 ? elapsed : 0;
        // Every frame is offered, so that each one refused is counted.
        if (writer_.Push(record::RowLine(row))) {
            ++rowsRecorded_;
        }
    }
}

bool Recording::RecordFrames() {
    if (stopped_) {
        return false;
    }
    std::uint64_t dropped = 0;
    const std::vector<record::TappedFrame> frames = tap_.Take(&dropped);
    tapDropped_ += dropped;
    PushRows(frames);
    const record::WriterFault fault = writer_.Report().fault;
    if (dropped != 0 || fault != record::WriterFault::None) {
        Stop(dropped != 0 ? record::WriterFault::HandOverFull : fault);
        return false;
    }
    return true;
}

void Recording::Stop(record::WriterFault why) {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    // Closed first: no frame comes in after the last take, and none is lost
    // uncounted between the two.
    tap_.Close();
    std::uint64_t dropped = 0;
    const std::vector<record::TappedFrame> frames = tap_.Take(&dropped);
    tapDropped_ += dropped;
    PushRows(frames);
    writer_.Stop(why);
}

record::WriterReport Recording::Report() const {
    record::WriterReport report = writer_.Report();
    report.rowsDropped += tapDropped_;
    return report;
}

record::WriterReport Recording::Finish() {
    Stop();
    writer_.Finish();
    const record::WriterReport report = Report();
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

std::string RecordingMark(std::uint64_t rows) {
    return "REC " + std::to_string(rows);
}

namespace {

std::string Rows(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " row" : " rows");
}

// Why the recording stopped, for a stop that was not asked for.
std::string StopReason(const record::WriterReport& report, const std::string& errorText) {
    switch (report.fault) {
        case record::WriterFault::None:
            return {};
        case record::WriterFault::QueueFull:
            return "the disk did not keep up";
        case record::WriterFault::HandOverFull:
            return "the panel did not keep up with the frames";
        case record::WriterFault::HeaderFailed:
            return "cannot write the header: " + errorText;
        case record::WriterFault::WriteFailed:
            return "cannot write: " + errorText;
        case record::WriterFault::SyncFailed:
            return "cannot save the last rows: " + errorText;
        case record::WriterFault::FileDeleted:
            return "the file was deleted";
        case record::WriterFault::FileRenamed:
            return "the file was renamed or replaced; its rows are under its new name";
    }
    return {};
}

}  // namespace

std::string RecordingEndText(const std::string& path, const record::WriterReport& report,
                             const std::string& errorText) {
    const std::string why = StopReason(report, errorText);
    // The rows of a file that left its name are not at `path`.
    const bool atPath = report.fault != record::WriterFault::FileDeleted &&
                        report.fault != record::WriterFault::FileRenamed;
    std::string saved = Rows(report.rowsWritten) + " saved";
    if (atPath) {
        saved += " to " + path;
    }
    if (why.empty() && report.rowsDropped == 0) {
        return saved;
    }
    std::string text = "Recording stopped";
    if (!why.empty()) {
        text += " (" + why + ")";
    }
    return text + ": " + saved + ", " + std::to_string(report.rowsDropped) + " lost";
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
