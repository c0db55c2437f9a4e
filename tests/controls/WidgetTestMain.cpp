// The window tests run the real widgets on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

// Under ThreadSanitizer: painting and converting a large image lets Qt split
// the work over Qt's own thread pool. Qt is not instrumented, so the
// hand-over of that work is invisible and its allocations show as races
// between Qt's threads. Calls made from such modules are left out; every
// access made by this tree's code is still checked. Unused in other builds.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
