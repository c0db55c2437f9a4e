#include "record/RecordWriter.h"

#include <utility>

namespace tarvex {

namespace record {

RecordWriter::RecordWriter(std::unique_ptr<RecordFile> file, std::string firstLine,
                           WriterOptions options)
    : file_(std::move(file)), options_(options) {
    queue_.reserve(options_.queueCapacity);
    thread_ = std::thread([this, line = std::move(firstLine)]() mutable { Run(std::move(line)); });
}

RecordWriter::~RecordWriter() {
    Finish();
}

bool RecordWriter::Push(std::string line) {
    {
        std::lock_guard lock(mutex_);
        if (finishing_ || report_.fault != WriterFault::None) {
            ++report_.rowsDropped;
            return false;
        }
        if (queue_.size() >= options_.queueCapacity) {
            // The rows already queued are still written; this one and all
            // later ones are lost.
            report_.fault = WriterFault::QueueFull;
            ++report_.rowsDropped;
            return false;
        }
        queue_.push_back(std::move(line));
    }
    return true;
}

WriterReport RecordWriter::Report() const {
    std::lock_guard lock(mutex_);
    return report_;
}

WriterReport RecordWriter::Finish() {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
    return Report();
}

void RecordWriter::SetFault(WriterFault fault, int systemError) {
    std::lock_guard lock(mutex_);
    if (report_.fault == WriterFault::None || report_.fault == WriterFault::QueueFull) {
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
    report_.fault = WriterFault::WriteFailed;
    report_.systemError = error;
    return false;
}

void RecordWriter::Run(std::string firstLine) {
    bool writing = WriteBatch({std::move(firstLine)}, true);
    std::vector<std::string> batch;
    batch.reserve(options_.queueCapacity);
    for (;;) {
        bool finishing = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, options_.flushPeriod, [this] { return finishing_; });
            batch.swap(queue_);
            finishing = finishing_;
            if (!writing) {
                // After a failed write nothing more reaches the file.
                report_.rowsDropped += batch.size();
                batch.clear();
            }
        }
        if (!batch.empty()) {
            writing = WriteBatch(batch, false);
            batch.clear();
        }
        if (finishing) {
            break;
        }
    }
    int error = 0;
    if (writing && !file_->Sync(&error)) {
        SetFault(WriterFault::SyncFailed, error);
    }
    file_.reset();
}

}  // namespace record

}  // namespace tarvex
