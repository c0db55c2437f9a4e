// The recording of a run as the panel drives it: the writer of one record
// file, the rows made from the frames the link worker tapped, and the texts
// that tell the operator about it. No window here: the panel's handlers in
// panel/PanelRecording.cpp only wire it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/RecordFile.h"
#include "record/FrameTap.h"
#include "record/RecordWriter.h"

namespace tarvex {

namespace panel {

class Recording {
  public:
    // Starts the writer on a file just created (the header goes first) and
    // opens the tap. `path` names the file in the texts. `onEnd` is called on
    // the writer's thread once the recording has ended, its file closed.
    Recording(std::unique_ptr<RecordFile> file, std::string path, record::FrameTap& tap,
              record::WriterOptions options = {}, record::RecordWriter::EndNotice onEnd = {});
    // Waits for the writer's end (see Finish) when it has not ended yet.
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // One row per frame tapped since the last call, each with the commands
    // the panel had sent when its frame came. False once the recording has
    // stopped: a frame the tap or the writer could not take stops it, and
    // every frame of the batch that did not get its row is counted lost.
    bool RecordFrames();

    // Closes the tap, gives the frames still in it their rows and asks the
    // writer to end with `why`; returns at once. The writer's thread ends the
    // recording and then calls the end notice.
    void Stop(record::WriterFault why = record::WriterFault::None);

    // What happened so far, the frames the tap dropped counted among the
    // rows dropped; `ended` once the writer is done with the file.
    [[nodiscard]] record::WriterReport Report() const;

    // Rows handed to the writer so far.
    [[nodiscard]] std::uint64_t RowsRecorded() const noexcept { return rowsRecorded_; }

    // Stops and waits for the writer's end: for the end of the program, when
    // no window waits any more. What happened in all.
    record::WriterReport Finish();

    [[nodiscard]] const std::string& Path() const noexcept { return path_; }

  private:
    void PushRows(const std::vector<record::TappedFrame>& frames);

    record::FrameTap& tap_;
    const std::string path_;
    const std::chrono::steady_clock::time_point start_;
    std::uint64_t tapDropped_ = 0;
    std::uint64_t rowsRecorded_ = 0;
    bool stopped_ = false;
    record::RecordWriter writer_;
};

// The last part of a path, either separator: "/tmp/run.csv" -> "run.csv".
[[nodiscard]] std::string FileNameOf(const std::string& path);

// The window title while recording to `path`: "<title> - recording run.csv".
[[nodiscard]] std::string RecordingTitle(const std::string& title, const std::string& path);

// The mark beside the port list while recording: "REC 1234".
[[nodiscard]] std::string RecordingMark(std::uint64_t rows);

// What the operator is told when a recording ended: "N rows saved to FILE"
// when it ended as asked with nothing lost, else why it stopped, what was
// saved and how many rows were lost. `errorText` is the system's text for
// report.systemError.
[[nodiscard]] std::string RecordingEndText(const std::string& path,
                                           const record::WriterReport& report,
                                           const std::string& errorText);

// Why a record file could not be created, for the operator.
[[nodiscard]] std::string CannotRecordText(const std::string& path, bool exists,
                                           const std::string& errorText);

}  // namespace panel

}  // namespace tarvex
