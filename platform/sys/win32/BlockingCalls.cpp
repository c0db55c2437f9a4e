#include "platform/sys/BlockingCalls.h"

#include "platform/WindowsHeaders.h"

#include "platform/sys/win32/UniqueHandle.h"

namespace tarvex {

// CancelSynchronousIo needs a handle with THREAD_TERMINATE access; it does
// not wait for the cancelled operation, which ends with
// ERROR_OPERATION_ABORTED (or as it would have, when the cancel came too
// late). ERROR_NOT_FOUND says the thread was inside no such call.
// https://learn.microsoft.com/windows/win32/fileio/cancelsynchronousio-func
void CancelBlockingCalls(std::uint32_t threadId) noexcept {
    const UniqueHandle thread(::OpenThread(THREAD_TERMINATE, FALSE, threadId));
    if (thread) {
        ::CancelSynchronousIo(thread.Get());
    }
}

}  // namespace tarvex
