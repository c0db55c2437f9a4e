#include "platform/sys/SystemError.h"

#include <cerrno>
#include <cstring>

namespace tarvex {

std::string SystemErrorText(int code) {
    char buffer[256] = {};
    // The GNU strerror_r returns the message, which may not be in `buffer`.
    return ::strerror_r(code, buffer, sizeof buffer);
}

bool IsPermissionError(int code) noexcept {
    return code == EACCES || code == EPERM;
}

int LastSystemError() noexcept {
    return errno;
}

int PermissionErrorCode() noexcept {
    return EACCES;
}

}  // namespace tarvex
