// The lock that serialises every use of a port: a counting semaphore created
// with count 1 and used as a mutex. Unlike a mutex it is not tied to the
// thread that took it, and waiting on it never times out.
#pragma once

#include <semaphore>

class PortLock {
  public:
    static constexpr std::ptrdiff_t kMaxCount = 0x8000;

    PortLock() noexcept : semaphore_(1) {}
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    void Wait() noexcept { semaphore_.acquire(); }
    void Release() noexcept { semaphore_.release(); }
    // Takes the lock only when it is free; for checks that must not wait.
    [[nodiscard]] bool TryWait() noexcept { return semaphore_.try_acquire(); }

  private:
    std::counting_semaphore<kMaxCount> semaphore_;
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
