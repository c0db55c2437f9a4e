// The calling thread's identifier as the system numbers threads (the kernel
// thread id on Linux, the thread identifier on Windows), for the worker's
// record. Kept apart because it is the one system call of WorkerThread.
#pragma once

#include <cstdint>

namespace tarvex {

[[nodiscard]] std::uint32_t CurrentThreadId() noexcept;

}  // namespace tarvex
