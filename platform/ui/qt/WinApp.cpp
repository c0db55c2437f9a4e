#include "platform/ui/WinApp.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ui/qt/ApplicationDefaults.h"
#include "platform/ui/qt/TerminationSignals.h"

namespace {

const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Qt aborts with a long story when it finds no display; one line says it
// better. An explicit Qt platform or a Wayland session is left to Qt.
bool CheckDisplay(const char* program) {
    if (Environment("QT_QPA_PLATFORM") != nullptr || Environment("WAYLAND_DISPLAY") != nullptr) {
        return true;
    }
    const char* display = Environment("DISPLAY");
    if (display == nullptr) {
        std::fprintf(stderr, "%s: no display to show the window on (DISPLAY is not set)\n",
                     program);
        return false;
    }
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!reachable) {
        std::fprintf(stderr, "%s: cannot open the display %s\n", program, display);
    }
    return reachable;
}

// The program's name as its messages begin: the last part of argv[0].
const char* ProgramName(int argc, char** argv) {
    if (argc < 1 || argv[0] == nullptr || *argv[0] == '\0') {
        return "program";
    }
    const char* slash = std::strrchr(argv[0], '/');
    return slash != nullptr ? slash + 1 : argv[0];
}

}  // namespace

int CWinApp::Run() {
    const int code = QApplication::exec();
    const int exitCode = ExitInstance();
    return exitCode != 0 ? exitCode : code;
}

int AfxWinMain(int argc, char** argv) {
    if (!CheckDisplay(ProgramName(argc, argv))) {
        return 1;
    }
    QApplication application(argc, argv);
    tarvex::platform::ApplyApplicationDefaults();
    // Asked to end from outside, the program ends as if its windows were
    // closed: each window's destruction runs, so what it holds is released.
    const TerminationSignals termination(EndProgramOnSignal);
    return tarvex::platform::RunApplicationObject(
        [] { return CString(QCoreApplication::applicationName().toStdString()); });
}
