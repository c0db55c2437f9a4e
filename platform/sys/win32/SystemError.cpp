#include "platform/sys/SystemError.h"

#include "platform/WindowsHeaders.h"

namespace tarvex {

std::string SystemErrorText(int code) {
    char buffer[256] = {};
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    // The system ends its texts with a full stop and a line break.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) {
        text.pop_back();
    }
    return text.empty() ? "error " + std::to_string(code) : text;
}

bool IsPermissionError(int code) noexcept {
    return static_cast<DWORD>(code) == ERROR_ACCESS_DENIED;
}

int LastSystemError() noexcept {
    return static_cast<int>(::GetLastError());
}

int PermissionErrorCode() noexcept {
    return ERROR_ACCESS_DENIED;
}

}  // namespace tarvex
