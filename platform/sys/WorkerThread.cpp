#include "platform/sys/WorkerThread.h"

#include "platform/sys/BlockingCalls.h"
#include "platform/sys/ThreadId.h"

namespace tarvex {

namespace {

// How often a stop repeats the cancel of a blocking call while the thread
// has not ended.
constexpr std::chrono::milliseconds kCancelRepeat{10};

}  // namespace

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
    std::promise<void> ended;
    ended_ = ended.get_future();
    thread_ = std::thread([this, started = std::move(started), ended = std::move(ended),
                           body = std::move(body)]() mutable {
        started.set_value(CurrentThreadId());
        body(StopToken(signal_));
        ended.set_value();
    });
    threadId_ = id.get();
    return threadId_;
}

void WorkerThread::Stop() noexcept {
    if (!thread_.joinable()) {
        return;
    }
    signal_.Request();
    do {
        CancelBlockingCalls(threadId_);
    } while (ended_.wait_for(kCancelRepeat) != std::future_status::ready);
    thread_.join();
}

}  // namespace tarvex
