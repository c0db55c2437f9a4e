// Waking a thread out of a system call that blocks: on Windows an open of a
// port can take seconds (a Bluetooth port that connects first), and a worker
// inside it would hold up whoever waits for the worker's end. Kept apart
// because it is the one call of WorkerThread on another thread's behalf.
#pragma once

#include <cstdint>

namespace tarvex {

// Asks the system to cancel the blocking input and output that the thread
// `threadId` is inside now; the call there then fails. Does nothing when
// there is none, and on POSIX, where the worker's calls never block.
void CancelBlockingCalls(std::uint32_t threadId) noexcept;

}  // namespace tarvex
