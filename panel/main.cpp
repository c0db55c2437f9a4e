// The program's entry point: the one application object, the resources, and
// a plain word when there is no display to show the panel on.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

#include "panel/TarvexApp.h"
#include "panel/resources/PanelResources.h"

namespace {

CTarvexApp theApp;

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
    if (!CheckDisplay()) {
        return 1;
    }
    RegisterPanelResources();
    return AfxWinMain(argc, argv);
}
