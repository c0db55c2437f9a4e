#include "platform/sys/ThreadId.h"

#include <unistd.h>

namespace tarvex {

std::uint32_t CurrentThreadId() noexcept {
    return static_cast<std::uint32_t>(::gettid());
}

}  // namespace tarvex
