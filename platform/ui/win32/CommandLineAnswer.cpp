#include "platform/ui/CommandLineAnswer.h"

#include <string>

#include "platform/WindowsHeaders.h"
#include "platform/win32/WideText.h"

// A program linked for the windows subsystem starts without a console, and
// its standard handles lead nowhere unless the one who started it redirected
// them. The text then goes to the console of the parent (a command prompt or
// PowerShell window), attached for the time of the write; started from
// Explorer (or a file dropped on the program) there is none, and a message
// box shows it. A command prompt or PowerShell does not wait for a windowed
// program: the text comes after its next prompt, and the exit code reaches
// %ERRORLEVEL% only through "start /wait" (or in a batch file), which the
// README names.
// https://learn.microsoft.com/windows-server/administration/windows-commands/start
// https://learn.microsoft.com/windows/console/attachconsole
// https://learn.microsoft.com/windows/console/getstdhandle
// https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-getfiletype
// https://learn.microsoft.com/windows/console/writeconsole
namespace tarvex::platform {

namespace {

bool LeadsSomewhere(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool WriteBytes(HANDLE handle, std::string_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        const DWORD chunk = text.size() > 65536 ? 65536 : static_cast<DWORD>(text.size());
        if (::WriteFile(handle, text.data(), chunk, &written, nullptr) == FALSE || written == 0) {
            return false;
        }
        text.remove_prefix(written);
    }
    return true;
}

// A console takes UTF-16 whatever its code page, and lines end in CR LF.
bool WriteToConsole(HANDLE console, std::string_view text) {
    std::wstring wide = Widen(text);
    for (std::size_t at = wide.find(L'\n'); at != std::wstring::npos;
         at = wide.find(L'\n', at + 2)) {
        wide.insert(at, 1, L'\r');
    }
    // The prompt of the parent came back when the program started: the text
    // begins on a line of its own.
    wide.insert(0, L"\r\n");
    std::wstring_view rest = wide;
    while (!rest.empty()) {
        DWORD written = 0;
        const DWORD chunk = rest.size() > 8192 ? 8192 : static_cast<DWORD>(rest.size());
        if (::WriteConsoleW(console, rest.data(), chunk, &written, nullptr) == FALSE ||
            written == 0) {
            return false;
        }
        rest.remove_prefix(written);
    }
    return true;
}

bool WriteToParentConsole(std::string_view text) {
    if (::AttachConsole(ATTACH_PARENT_PROCESS) == FALSE) {
        return false;
    }
    bool written = false;
    const HANDLE console =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        written = WriteToConsole(console, text);
        ::CloseHandle(console);
    }
    ::FreeConsole();
    return written;
}

bool ShowInMessageBox(std::string_view text, AnswerKind kind) {
    const UINT icon = kind == AnswerKind::Error ? MB_ICONERROR : MB_ICONINFORMATION;
    return ::MessageBoxW(nullptr, Widen(text).c_str(), L"Tarvex",
                         MB_OK | icon | MB_SETFOREGROUND) != 0;
}

}  // namespace

// A standard handle that takes no text (one that Wine gives a process whose
// descriptor was closed, or a pipe whose reader has gone) counts as none.
bool SayOnCommandLine(std::string_view text, AnswerKind kind) {
    const HANDLE standard =
        ::GetStdHandle(kind == AnswerKind::Error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (LeadsSomewhere(standard)) {
        DWORD mode = 0;
        const bool written = ::GetConsoleMode(standard, &mode) != FALSE
                                 ? WriteToConsole(standard, text)
                                 : WriteBytes(standard, text);
        if (written) {
            return true;
        }
    }
    return WriteToParentConsole(text) || ShowInMessageBox(text, kind);
}

}  // namespace tarvex::platform
