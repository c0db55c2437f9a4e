#include "platform/sys/SystemError.h"

#include <iterator>
#include <string_view>

#include "platform/WindowsHeaders.h"

#include "platform/win32/WideText.h"

namespace tarvex {

// The wide form, converted once to UTF-8: the narrow form would give the
// text in the machine's ANSI code page (French, Russian or Chinese Windows
// words it in its own letters), which would show garbled.
// https://learn.microsoft.com/windows/win32/api/winbase/nf-winbase-formatmessagew
std::string SystemErrorText(int code) {
    wchar_t buffer[512] = {};
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    std::string text = platform::Narrow(std::wstring_view(buffer, length));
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
