// The arguments on POSIX: main's own bytes, which the terminal sends as
// UTF-8.
#include "platform/sys/CommandLineArguments.h"

namespace tarvex {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace tarvex
