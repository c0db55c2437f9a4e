// The program's entry point: the one application object, the resources, the
// answers to --help and --version, and a plain word when there is no display
// to show the panel on.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "TarvexVersion.h"
#include "panel/TarvexApp.h"
#include "panel/resources/PanelResources.h"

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

// The panel itself takes no arguments; a program on Linux still answers
// --help and --version. Returns the exit code when an argument was given,
// nothing when the panel is to start. The arguments never reach Qt.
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

const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Qt aborts with a long story when it finds no display; one line says it
// better. An explicit Qt platform or a Wayland session is left to Qt.
bool CheckDisplay() {
    if (Environment("QT_QPA_PLATFORM") != nullptr || Environment("WAYLAND_DISPLAY") != nullptr) {
        return true;
    }
    const char* display = Environment("DISPLAY");
    if (display == nullptr) {
        std::fputs("tarvex: no display to show the panel on (DISPLAY is not set)\n", stderr);
        return false;
    }
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!reachable) {
        std::fprintf(stderr, "tarvex: cannot open the display %s\n", display);
    }
    return reachable;
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> exitCode = AnswerArguments(argc, argv)) {
        return *exitCode;
    }
    if (!CheckDisplay()) {
        return 1;
    }
    RegisterPanelResources();
    return AfxWinMain(argc, argv);
}
