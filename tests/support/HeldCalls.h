// Calls held until the test lets them go: a slow system call stood in for
// (a reading of a crowded process table) whose end the test decides. Each
// call counts itself in, waits until the calls are let go or its own limit
// passes, and counts itself out. The limit keeps a test whose code wrongly
// waits for the call on the test's own thread failing instead of hanging.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tarvex::test {

class HeldCalls {
  public:
    // Held until LetGo or `limit`; true when let go.
    bool Hold(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        ++entered_;
        ++inside_;
        changed_.notify_all();
        const bool letGo = changed_.wait_for(lock, limit, [&] { return letGo_; });
        --inside_;
        changed_.notify_all();
        return letGo;
    }
    // Every call held now and every call to come goes on at once.
    void LetGo() {
        std::lock_guard lock(mutex_);
        letGo_ = true;
        changed_.notify_all();
    }
    [[nodiscard]] bool WaitUntilEntered(std::size_t calls, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return entered_ >= calls; });
    }
    [[nodiscard]] std::size_t Entered() const {
        std::lock_guard lock(mutex_);
        return entered_;
    }
    [[nodiscard]] std::size_t Inside() const {
        std::lock_guard lock(mutex_);
        return inside_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t entered_ = 0;
    std::size_t inside_ = 0;
    bool letGo_ = false;
};

// Lets the calls go when the test ends, however it ends.
struct CallsLetGo {
    HeldCalls& calls;
    ~CallsLetGo() { calls.LetGo(); }
};

}  // namespace tarvex::test
