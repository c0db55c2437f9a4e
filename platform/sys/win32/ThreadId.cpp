#include "platform/sys/ThreadId.h"

#include "platform/WindowsHeaders.h"

namespace tarvex {

std::uint32_t CurrentThreadId() noexcept {
    return ::GetCurrentThreadId();
}

}  // namespace tarvex
