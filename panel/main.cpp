// The program's entry point: the one application object, the resources, and
// a plain word when there is no display to show the panel on.
#include <cstdio>
#include <cstdlib>

#include "panel/TarvexApp.h"
#include "panel/resources/PanelResources.h"

namespace {

CTarvexApp theApp;

bool HasDisplay() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    // An explicit Qt platform (offscreen, for instance) needs no display.
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
    if (!HasDisplay()) {
        std::fputs("tarvex: no display to show the panel on (DISPLAY is not set)\n", stderr);
        return 1;
    }
    RegisterPanelResources();
    return AfxWinMain(argc, argv);
}
