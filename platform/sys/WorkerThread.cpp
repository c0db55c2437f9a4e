#include "platform/sys/WorkerThread.h"

#include <future>

#include "platform/sys/ThreadId.h"

namespace tarvex {

void StopSignal::Request() noexcept {
    {
        std::lock_guard lock(mutex_);
        requested_ = true;
    }
    wake_.notify_all();
}

void StopSignal::Reset() noexcept {
    std::lock_guard lock(mutex_);
    requested_ = false;
}

bool StopSignal::Requested() const noexcept {
    std::lock_guard lock(mutex_);
    return requested_;
}

bool StopSignal::SleepFor(std::chrono::milliseconds duration) const {
    std::unique_lock lock(mutex_);
    const auto until = std::chrono::steady_clock::now() + duration;
    return !wake_.wait_until(lock, until, [this] { return requested_; });
}

std::uint32_t WorkerThread::Start(std::function<void(StopToken)> body) {
    Stop();
    signal_.Reset();
    // The promise lives in the new thread, so the shared state outlives the
    // set_value call even when this function returns at once.
    std::promise<std::uint32_t> started;
    std::future<std::uint32_t> id = started.get_future();
    thread_ = std::thread([this, started = std::move(started), body = std::move(body)]() mutable {
        started.set_value(CurrentThreadId());
        body(StopToken(signal_));
    });
    return id.get();
}

void WorkerThread::Stop() noexcept {
    if (!thread_.joinable()) {
        return;
    }
    signal_.Request();
    thread_.join();
}

}  // namespace tarvex
