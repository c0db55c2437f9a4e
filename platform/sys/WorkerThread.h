// A thread with a cooperative stop: the thread's body receives a StopToken,
// sleeps through it (a sleep ends at once when the stop is requested) and
// checks it before each step that must not run after the stop. Stop() (and
// the destructor) requests the stop and waits for the thread's end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace tarvex {

class StopSignal {
  public:
    void Request() noexcept;
    void Reset() noexcept;
    [[nodiscard]] bool Requested() const noexcept;
    // Sleeps for `duration` or until the stop is requested; false when the
    // stop ended (or preceded) the sleep.
    [[nodiscard]] bool SleepFor(std::chrono::milliseconds duration) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    bool requested_ = false;
};

class StopToken {
  public:
    explicit StopToken(const StopSignal& signal) noexcept : signal_(&signal) {}
    [[nodiscard]] bool StopRequested() const noexcept { return signal_->Requested(); }
    [[nodiscard]] bool SleepFor(std::chrono::milliseconds duration) const {
        return signal_->SleepFor(duration);
    }

  private:
    const StopSignal* signal_;
};

class WorkerThread {
  public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread() { Stop(); }

    // Starts `body` on a new thread at once and returns the thread's system
    // identifier (a 32-bit number on every system). A thread still running
    // from an earlier Start is stopped first.
    std::uint32_t Start(std::function<void(StopToken)> body);

    // Requests the stop and waits for the thread's end. A blocking system
    // call that the thread is inside (an open that takes seconds) is
    // cancelled meanwhile, again until the thread has ended, since it may
    // enter one just after a cancel. Does nothing when no thread runs. Never
    // call it from the worker itself.
    void Stop() noexcept;

    [[nodiscard]] bool Joinable() const noexcept { return thread_.joinable(); }

  private:
    StopSignal signal_;
    std::thread thread_;
    std::uint32_t threadId_ = 0;
    std::future<void> ended_;  // ready once the body has returned
};

}  // namespace tarvex
