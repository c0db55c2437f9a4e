// The program's entry point: the one application object and the resources;
// the framework's entry does the rest (and says so plainly when there is no
// display to show the panel on).
#include "panel/TarvexApp.h"
#include "panel/resources/PanelResources.h"

namespace {

CTarvexApp theApp;

}  // namespace

int main(int argc, char** argv) {
    RegisterPanelResources();
    return AfxWinMain(argc, argv);
}
