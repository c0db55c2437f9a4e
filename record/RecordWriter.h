// Writes a record's lines to its file on a thread of its own, so that a slow,
// failing or hung disk never holds up the panel. Lines go through a bounded
// queue; the thread writes what has gathered at least every flush period, all
// of it with one append, so that a program killed at any moment leaves only
// whole lines. The recording ends on this thread too: asked to (Stop), or by
// itself when a write fails, the queue overflows or the file is deleted or
// moved. The thread then writes what is queued (unless the file is lost),
// syncs, closes the file and, as its very last act, calls the end notice;
// the one who stopped it never waits for the disk. Every line refused or not
// written is counted as dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/RecordFile.h"

namespace tarvex {

namespace record {

// Why a recording ended. Every end has one.
enum class WriterFault {
    None,          // it was stopped as asked
    QueueFull,     // the disk did not keep up with the rows
    HandOverFull,  // the frames came faster than the panel took them
    HeaderFailed,  // the header line could not be written: see systemError
    WriteFailed,   // full disk, removed drive, ...: see systemError
    SyncFailed,    // the last rows may not be on the disk: see systemError
    FileDeleted,   // the file was deleted while recording: its rows are lost
    FileRenamed,   // the file was moved away from its name: its rows are in it
};

struct WriterReport {
    WriterFault fault = WriterFault::None;
    int systemError = 0;
    std::uint64_t rowsWritten = 0;  // rows that are in the file
    std::uint64_t rowsDropped = 0;  // rows refused, not written, or lost with the file
    bool ended = false;             // the thread has closed the file: nothing changes any more
};

struct WriterOptions {
    std::size_t queueCapacity = 8192;  // rows: over a minute at 100 frames/s
    std::chrono::milliseconds flushPeriod{250};
};

class RecordWriter {
  public:
    // Called on the writer's thread once the recording has ended and the
    // file is closed. It must not wait for the one who owns the writer.
    using EndNotice = std::function<void()>;

    // Starts the thread, which writes `firstLine` (the header) first.
    RecordWriter(std::unique_ptr<RecordFile> file, std::string firstLine,
                 WriterOptions options = {}, EndNotice onEnd = {});
    // Finishes (see Finish) when the thread is still going.
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Queues one whole line (a row with its line end). False when the
    // recording has stopped or the queue is full (which stops it); the line
    // is then counted as dropped.
    bool Push(std::string line);

    // Asks the thread to end, with `why` as the reason unless another came
    // first; returns at once.
    void Stop(WriterFault why = WriterFault::None);

    // What happened so far.
    [[nodiscard]] WriterReport Report() const;

    // Stops and waits for the thread's end: what happened in all. For the
    // end of the program and for tests; it waits for the disk.
    WriterReport Finish();

  private:
    void Run(std::string firstLine);
    // Appends the lines as one piece; false (the fault set) when it failed.
    bool WriteBatch(const std::vector<std::string>& lines, bool header);
    // After a write: false (the fault set) when the file left its name.
    bool StillUnderItsName();
    void SetFault(WriterFault fault, int systemError);  // with the lock held

    std::unique_ptr<RecordFile> file_;  // used by the thread alone until it ends
    const WriterOptions options_;
    const EndNotice onEnd_;

    mutable std::mutex mutex_;  // guards everything below
    std::condition_variable wake_;
    std::vector<std::string> queue_;
    bool stopping_ = false;
    WriterReport report_;

    std::thread thread_;  // last: started when all above exists
};

}  // namespace record

}  // namespace tarvex
