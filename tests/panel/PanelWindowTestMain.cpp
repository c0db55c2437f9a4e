// The panel tests run the real panel on Qt's offscreen platform. The serial
// ports they see are the machine's own and the virtual ports they publish in
// a private runtime folder, set up here before anything reads it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>

#include "link/LinkPorts.h"
#include "panel/resources/PanelResources.h"

int main(int argc, char** argv) {
    char runtimeFolder[] = "/tmp/tarvex-panel-test-XXXXXX";  // mkdtemp makes it mode 700
    if (::mkdtemp(runtimeFolder) == nullptr || ::setenv("XDG_RUNTIME_DIR", runtimeFolder, 1) != 0) {
        std::fputs("panel tests: no private runtime folder\n", stderr);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 1;
    {
        QApplication app(argc, argv);
        RegisterPanelResources();
        if (EnsureVirtualPortsFolder(VirtualPortsFolder())) {
            ::testing::InitGoogleTest(&argc, argv);
            result = RUN_ALL_TESTS();
        } else {
            std::fputs("panel tests: cannot create the virtual ports folder\n", stderr);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(runtimeFolder, ignored);
    return result;
}
