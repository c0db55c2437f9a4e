// Writes a record's lines to its file on a thread of its own, so that a slow
// or failing disk never holds up the panel. Lines go through a bounded queue;
// the thread writes what has gathered at least every flush period, all of it
// with one append, so that a program killed at any moment leaves only whole
// lines; the file is synced when the writer finishes. A failed write or a
// full queue stops the recording: later lines are refused and counted as
// dropped, as are the lines of a batch that could not be written.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/RecordFile.h"

namespace tarvex {

namespace record {

enum class WriterFault {
    None,
    QueueFull,    // the disk did not keep up with the rows
    WriteFailed,  // full disk, removed drive, ...: see systemError
    SyncFailed,   // the last rows may not be on the disk: see systemError
};

struct WriterReport {
    WriterFault fault = WriterFault::None;
    int systemError = 0;
    std::uint64_t rowsWritten = 0;
    std::uint64_t rowsDropped = 0;
};

struct WriterOptions {
    std::size_t queueCapacity = 8192;  // rows: over a minute at 100 frames/s
    std::chrono::milliseconds flushPeriod{250};
};

class RecordWriter {
  public:
    // Starts the thread, which writes `firstLine` (the header) first.
    RecordWriter(std::unique_ptr<RecordFile> file, std::string firstLine,
                 WriterOptions options = {});
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Queues one whole line (a row with its line end). False when the
    // recording has stopped; the line is then counted as dropped.
    bool Push(std::string line);

    // What happened so far.
    [[nodiscard]] WriterReport Report() const;

    // Writes what is queued, syncs the file and ends the thread; what
    // happened in all. Later calls return the same.
    WriterReport Finish();

  private:
    void Run(std::string firstLine);
    // Appends the lines as one piece; false (the fault set) when it failed.
    bool WriteBatch(const std::vector<std::string>& lines, bool header);
    void SetFault(WriterFault fault, int systemError);

    std::unique_ptr<RecordFile> file_;  // used by the thread alone until it ends
    const WriterOptions options_;

    mutable std::mutex mutex_;  // guards everything below
    std::condition_variable wake_;
    std::vector<std::string> queue_;
    bool finishing_ = false;
    WriterReport report_;

    std::thread thread_;  // last: started when all above exists
};

}  // namespace record

}  // namespace tarvex
