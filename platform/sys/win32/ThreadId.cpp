#include "platform/sys/ThreadId.h"

#include "platform/WindowsHeaders.h"

std::uint32_t CurrentThreadId() noexcept {
    return ::GetCurrentThreadId();
}
