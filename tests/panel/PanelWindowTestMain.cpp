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
#include "platform/sys/posix/VirtualPorts.h"

using namespace tarvex;

// Under ThreadSanitizer: a maximised panel is large enough for Qt to split
// its image conversions over Qt's own thread pool. Qt is not instrumented, so
// the hand-over of that work is invisible and its allocations and copies
// show as races between Qt's threads. Calls made from such modules are left
// out; every access made by this tree's code is still checked. Options given
// in TSAN_OPTIONS are added to these.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}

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
        if (EnsureVirtualPortsFolder(LinkPortSources().virtualFolder)) {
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
