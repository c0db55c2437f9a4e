// Exclusive use of an open device: an advisory whole-file lock that every
// process honours, root included, plus the terminal's own exclusive mode,
// which refuses further opens by other non-root programs. Kept apart from
// SerialPort because both are properties of the device, not of the I/O.
#pragma once

namespace tarvex {

// Takes both locks on `fd`, after checking that the terminal is not in
// exclusive mode already. On failure returns false with `error` set:
// EBUSY when the mode is set (for root too, whom the mode does not stop),
// EWOULDBLOCK when another open of the device holds the lock. Nothing is
// changed on failure, so the mode cleared at close is always our own.
[[nodiscard]] bool LockExclusive(int fd, int& error);

// Leaves the terminal's exclusive mode before the descriptor is closed: the
// mode belongs to the terminal, not to the descriptor, and would otherwise
// outlive this open while another process keeps the device open. The
// advisory lock goes with the descriptor.
void UnlockExclusive(int fd) noexcept;

// For the program that keeps a terminal open for others to use (the far end
// of a pseudo-terminal): when the terminal's exclusive mode is set but no
// open of it holds the advisory lock, the process that set it ended without
// cleaning up (it was killed), and the mode would keep every later non-root
// program out. Clears the mode then; true when it did. A live holder always
// holds the lock while the mode is set, so it is never disturbed.
bool ReleaseAbandonedExclusiveMode(int fd) noexcept;

}  // namespace tarvex
