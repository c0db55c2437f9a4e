#include "platform/sys/BlockingCalls.h"

namespace tarvex {

// Every port is opened, read and written without blocking (O_NONBLOCK).
void CancelBlockingCalls(std::uint32_t /*threadId*/) noexcept {}

}  // namespace tarvex
