// The program's arguments as UTF-8 text. Kept apart because each system hands
// them over its own way: POSIX gives main the bytes as typed; Windows gives
// main the arguments in the ANSI code page, which cannot hold every name
// (C:\Users\Zoë\run.csv on many systems), while the command line itself is
// kept in UTF-16.
#pragma once

#include <string>
#include <vector>

namespace tarvex {

// The arguments, the program's name first. `argc` and `argv` are main's;
// Windows reads the command line again instead.
[[nodiscard]] std::vector<std::string> CommandLineArguments(int argc, char** argv);

#ifdef _WIN32
// A UTF-16 command line split as the system splits it, each argument in
// UTF-8.
[[nodiscard]] std::vector<std::string> ArgumentsOfCommandLine(const wchar_t* commandLine);
#endif

}  // namespace tarvex
