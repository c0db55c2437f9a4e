// The arguments on Windows: the UTF-16 command line (GetCommandLineW), split
// by CommandLineToArgvW with the system's own rules for quotes and
// backslashes, each argument made UTF-8.
// https://learn.microsoft.com/en-us/windows/win32/api/processenv/nf-processenv-getcommandlinew
// https://learn.microsoft.com/en-us/windows/win32/api/shellapi/nf-shellapi-commandlinetoargvw
#include "platform/sys/CommandLineArguments.h"

#include <memory>

#include "platform/WindowsHeaders.h"

#include <shellapi.h>

#include "platform/win32/WideText.h"

namespace tarvex {

namespace {

// The array CommandLineToArgvW returns is freed with one LocalFree.
struct LocalFreeDeleter {
    void operator()(LPWSTR* arguments) const noexcept { ::LocalFree(arguments); }
};

}  // namespace

std::vector<std::string> ArgumentsOfCommandLine(const wchar_t* commandLine) {
    int count = 0;
    const std::unique_ptr<LPWSTR, LocalFreeDeleter> arguments(
        ::CommandLineToArgvW(commandLine, &count));
    std::vector<std::string> utf8;
    if (!arguments) {
        return utf8;
    }
    for (int i = 0; i < count; ++i) {
        utf8.push_back(platform::Narrow(arguments.get()[i]));
    }
    return utf8;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    std::vector<std::string> arguments = ArgumentsOfCommandLine(::GetCommandLineW());
    if (arguments.empty()) {
        // Only when the system could not split it (out of memory).
        arguments.assign(argv, argv + argc);
    }
    return arguments;
}

}  // namespace tarvex
