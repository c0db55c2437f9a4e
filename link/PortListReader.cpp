#include "link/PortListReader.h"

namespace tarvex {

PortListReader::PortListReader(PortLister lister, std::function<void()> ready)
    : lister_(std::move(lister)), ready_(std::move(ready)), thread_([this] { Run(); }) {}

PortListReader::~PortListReader() {
    Stop();
}

std::uint64_t PortListReader::Request() {
    std::uint64_t number = 0;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        number = ++requested_;
    }
    wake_.notify_one();
    return number;
}

std::optional<PortListReader::Reading> PortListReader::Take() {
    const std::lock_guard<std::mutex> guard(mutex_);
    std::optional<Reading> taken = std::move(latest_);
    latest_.reset();
    return taken;
}

void PortListReader::Stop() noexcept {
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PortListReader::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || requested_ != begun_; });
        if (stopping_) {
            return;
        }
        begun_ = requested_;
        const std::uint64_t answers = begun_;
        lock.unlock();
        PortNames names = lister_();
        lock.lock();
        if (stopping_) {
            return;
        }
        latest_ = Reading{std::move(names), answers};
        lock.unlock();
        ready_();
        lock.lock();
    }
}

}  // namespace tarvex
