#include "platform/sys/ThreadId.h"

#include <windows.h>

std::uint32_t CurrentThreadId() noexcept {
    return ::GetCurrentThreadId();
}
