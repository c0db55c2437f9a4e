#include "record/RecordWriter.h"

#include <utility>

namespace tarvex {

namespace record {

namespace {

// Faults after which the thread still writes what is queued and syncs.
bool StillWrites(WriterFault fault) {
    return fault == WriterFault::None || fault == WriterFault::QueueFull ||
           fault == WriterFault::HandOverFull;
}

}  // namespace

RecordWriter::RecordWriter(std::unique_ptr<RecordFile> file, std::string firstLine,
                           WriterOptions options, EndNotice onEnd)
    : file_(std::move(file)), options_(options), onEnd_(std::move(onEnd)) {
    queue_.reserve(options_.queueCapacity);
    thread_ = std::thread([this, line = std::move(firstLine)]() mutable { Run(std::move(line)); });
}

RecordWriter::~RecordWriter() {
    Finish();
}

bool RecordWriter::Push(std::string line) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || report_.fault != WriterFault::None) {
            ++report_.rowsDropped;
            return false;
        }
        if (queue_.size() < options_.queueCapacity) {
            queue_.push_back(std::move(line));
            return true;
        }
        // The rows already queued are still written; this one and all later
        // ones are lost.
        report_.fault = WriterFault::QueueFull;
        ++report_.rowsDropped;
    }
    wake_.notify_one();
    return false;
}

void RecordWriter::Stop(WriterFault why) {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (report_.fault == WriterFault::None) {
            report_.fault = why;
        }
    }
    wake_.notify_one();
}

WriterReport RecordWriter::Report() const {
    std::lock_guard lock(mutex_);
    return report_;
}

WriterReport RecordWriter::Finish() {
    Stop();
    if (thread_.joinable()) {
        thread_.join();
    }
    return Report();
}

void RecordWriter::SetFault(WriterFault fault, int systemError) {
    if (StillWrites(report_.fault)) {
        report_.fault = fault;
        report_.systemError = systemError;
    }
}

bool RecordWriter::WriteBatch(const std::vector<std::string>& lines, bool header) {
    std::string batch;
    std::size_t size = 0;
    for (const std::string& line : lines) {
        size += line.size();
    }
    batch.reserve(size);
    for (const std::string& line : lines) {
        batch += line;
    }
    int error = 0;
    const bool written = file_->Append(batch.data(), batch.size(), &error);
    const std::uint64_t rows = header ? 0 : lines.size();
    std::lock_guard lock(mutex_);
    if (written) {
        report_.rowsWritten += rows;
        return true;
    }
    report_.rowsDropped += rows;
    SetFault(header ? WriterFault::HeaderFailed : WriterFault::WriteFailed, error);
    return false;
}

bool RecordWriter::StillUnderItsName() {
    const FilePlace place = file_->Place();
    if (place == FilePlace::UnderItsName) {
        return true;
    }
    std::lock_guard lock(mutex_);
    if (place == FilePlace::Deleted) {
        // Nobody can reach the rows of a deleted file: none was saved.
        report_.rowsDropped += report_.rowsWritten;
        report_.rowsWritten = 0;
        SetFault(WriterFault::FileDeleted, 0);
    } else {
        SetFault(WriterFault::FileRenamed, 0);
    }
    return false;
}

void RecordWriter::Run(std::string firstLine) {
    bool writing = WriteBatch({std::move(firstLine)}, true);
    std::vector<std::string> batch;
    batch.reserve(options_.queueCapacity);
    while (writing) {
        bool ending = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, options_.flushPeriod,
                           [this] { return stopping_ || report_.fault != WriterFault::None; });
            batch.swap(queue_);
            // From here on Push refuses every line: what was queued is all.
            ending = stopping_ || report_.fault != WriterFault::None;
        }
        if (!batch.empty()) {
            writing = WriteBatch(batch, false);
            batch.clear();
        }
        writing = writing && StillUnderItsName();
        if (ending) {
            break;
        }
    }
    {
        // Lines queued after a failure never reach the file.
        std::lock_guard lock(mutex_);
        report_.rowsDropped += queue_.size();
        queue_.clear();
        stopping_ = true;
    }
    // A renamed file still holds its rows under its new name: they are
    // synced as any others.
    const bool keeps = writing || Report().fault == WriterFault::FileRenamed;
    int error = 0;
    if (keeps && !file_->Sync(&error)) {
        std::lock_guard lock(mutex_);
        SetFault(WriterFault::SyncFailed, error);
    }
    file_.reset();
    {
        std::lock_guard lock(mutex_);
        report_.ended = true;
    }
    if (onEnd_) {
        onEnd_();
    }
}

}  // namespace record

}  // namespace tarvex
