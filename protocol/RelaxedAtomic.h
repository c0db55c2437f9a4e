// A field shared between the link worker (its only writer) and the panel's
// thread (a reader). Each access is one indivisible load or store of the
// field's own width; relaxed ordering is enough because no field promises
// consistency with any other.
#pragma once

#include <atomic>

namespace tarvex {

template <typename T>
class RelaxedAtomic {
  public:
    constexpr RelaxedAtomic() noexcept : value_(T{}) {}
    constexpr explicit RelaxedAtomic(T initial) noexcept : value_(initial) {}
    RelaxedAtomic(const RelaxedAtomic&) = delete;
    RelaxedAtomic& operator=(const RelaxedAtomic&) = delete;

    RelaxedAtomic& operator=(T v) noexcept {
        value_.store(v, std::memory_order_relaxed);
        return *this;
    }
    operator T() const noexcept { return value_.load(std::memory_order_relaxed); }
    [[nodiscard]] T load() const noexcept { return value_.load(std::memory_order_relaxed); }

  private:
    static_assert(std::atomic<T>::is_always_lock_free, "a shared field must be lock-free");
    std::atomic<T> value_;
};

}  // namespace tarvex
