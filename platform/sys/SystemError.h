// The system's error numbers as the system words them (errno on POSIX, the
// thread's last-error code on Windows). Kept apart so that a program can tell
// the operator why a port failed without knowing which system it runs on.
#pragma once

#include <string>

namespace tarvex {

// The system's own text for `code`.
[[nodiscard]] std::string SystemErrorText(int code);

// True when `code` says the user lacks the right to the device.
[[nodiscard]] bool IsPermissionError(int code) noexcept;

// The calling thread's last system error number, right after a failed call.
[[nodiscard]] int LastSystemError() noexcept;

// A code for which IsPermissionError is true.
[[nodiscard]] int PermissionErrorCode() noexcept;

}  // namespace tarvex
