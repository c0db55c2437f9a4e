// The recording of a run as the panel drives it: the writer of one record
// file, the rows made from the frames the link worker tapped, and the texts
// that tell the operator about it. No window here: the panel's handlers in
// panel/Recording.cpp only wire it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sys/RecordFile.h"
#include "record/FrameTap.h"
#include "record/RecordWriter.h"

namespace tarvex {

namespace panel {

class Recording {
  public:
    // Starts the writer on a file just created (the header goes first) and
    // opens the tap. `path` names the file in the texts.
    Recording(std::unique_ptr<RecordFile> file, std::string path, record::FrameTap& tap,
              record::WriterOptions options = {});
    // Closes the tap and finishes the writer.
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // One row per frame tapped since the last call, with the commands the
    // panel is sending now. False once the recording has stopped by itself
    // (a write failed or the queue overflowed): the panel then ends it.
    bool RecordFrames(std::uint8_t modeCmd, std::uint16_t throttleCmd);

    // True while nothing went wrong.
    [[nodiscard]] bool Healthy() const;

    // Closes the tap, writes what waits, syncs; what happened in all, with
    // the frames the tap had to drop counted among the rows dropped.
    record::WriterReport Finish();

    [[nodiscard]] const std::string& Path() const noexcept { return path_; }

  private:
    record::FrameTap& tap_;
    const std::string path_;
    const std::chrono::steady_clock::time_point start_;
    std::uint64_t tapDropped_ = 0;
    record::RecordWriter writer_;
};

// The last part of a path, either separator: "/tmp/run.csv" -> "run.csv".
[[nodiscard]] std::string FileNameOf(const std::string& path);

// The window title while recording to `path`: "<title> - recording run.csv".
[[nodiscard]] std::string RecordingTitle(const std::string& title, const std::string& path);

// What the operator is told when a recording ended: empty when it ended as
// asked with nothing lost, else why it stopped and how many rows were lost.
// `errorText` is the system's text for report.systemError.
[[nodiscard]] std::string RecordingEndText(const std::string& path,
                                           const record::WriterReport& report,
                                           const std::string& errorText);

// Why a record file could not be created, for the operator.
[[nodiscard]] std::string CannotRecordText(const std::string& path, bool exists,
                                           const std::string& errorText);

}  // namespace panel

}  // namespace tarvex
