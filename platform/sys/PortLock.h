// The lock that serialises every use of a port, used like a semaphore with
// count 1: unlike a mutex it is not tied to the thread that took it, and
// waiting on it never times out.
//
// It is handed over in the order of the waits. The link worker releases it
// after each failed open and its 200 ms pause and takes it again at once for
// the next attempt; with a lock that a releasing thread may take straight
// back, a waiting UI thread could lose that race for as long as the port
// keeps failing, and the window would freeze. In order, a waiter gets the
// lock at the very next release.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tarvex {

class PortLock {
  public:
    PortLock() noexcept = default;
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    void Wait() noexcept {
        std::unique_lock guard(mutex_);
        const std::uint64_t ticket = nextTicket_++;
        turn_.wait(guard, [&] { return serving_ == ticket; });
    }
    void Release() noexcept {
        {
            const std::lock_guard guard(mutex_);
            ++serving_;
        }
        turn_.notify_all();
    }
    // Takes the lock only when it is free and nobody waits; for checks that
    // must not wait.
    [[nodiscard]] bool TryWait() noexcept {
        const std::lock_guard guard(mutex_);
        if (nextTicket_ != serving_) {
            return false;
        }
        ++nextTicket_;
        return true;
    }

  private:
    std::mutex mutex_;
    std::condition_variable turn_;
    // The lock is free when every ticket drawn has been served.
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;
};

// Holds a PortLock for one scope.
class PortLockGuard {
  public:
    explicit PortLockGuard(PortLock& lock) noexcept : lock_(lock) { lock_.Wait(); }
    PortLockGuard(const PortLockGuard&) = delete;
    PortLockGuard& operator=(const PortLockGuard&) = delete;
    ~PortLockGuard() { lock_.Release(); }

  private:
    PortLock& lock_;
};

}  // namespace tarvex
