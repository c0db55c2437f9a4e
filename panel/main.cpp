// The program's entry point: the one application object, the resources and
// the answers to --help and --version; the framework's entry does the rest
// (and says so plainly when there is no display to show the panel on).
#include <cstdio>
#include <optional>
#include <string_view>

#include "TarvexVersion.h"
#include "panel/TarvexApp.h"
#include "panel/resources/PanelResources.h"

using namespace tarvex;

namespace {

CTarvexApp theApp;

constexpr const char* kUsage =
    "Usage: tarvex [--help | --version]\n"
    "Control panel for a small engine's electronic controller on a serial port.\n"
    "Without arguments it opens the panel window.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

// Standard output may be a closed pipe or a full disk: then the answer was
// not given, and the exit code says so.
int FinishOutput() {
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

// The panel itself takes no arguments; the program still answers --help and
// --version. Returns the exit code when an argument was given, nothing when
// the panel is to start. The arguments never reach the framework's backend.
std::optional<int> AnswerArguments(int argc, char** argv) {
    if (argc <= 1) {
        return std::nullopt;
    }
    const std::string_view first = argv[1];
    const bool known = first == "--help" || first == "--version";
    if (known && argc == 2) {
        if (first == "--help") {
            std::fputs(kUsage, stdout);
        } else {
            std::fputs("tarvex " TARVEX_VERSION "\n", stdout);
        }
        return FinishOutput();
    }
    std::fprintf(stderr, "tarvex: unexpected argument '%s'\n%s", known ? argv[2] : argv[1], kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> exitCode = AnswerArguments(argc, argv)) {
        return *exitCode;
    }
    RegisterPanelResources();
    return AfxWinMain(argc, argv);
}
