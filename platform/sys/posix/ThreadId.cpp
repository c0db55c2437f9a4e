#include "platform/sys/ThreadId.h"

#include <unistd.h>

std::uint32_t CurrentThreadId() noexcept {
    return static_cast<std::uint32_t>(::gettid());
}
