// The panel's fault tests run the real widgets on the offscreen platform.
//
// Its screen is kept small (400 x 300), so the maximised panel's surface is
// under the size at which Qt hands image conversions to a pool of its own
// threads: Qt is not instrumented, and under ThreadSanitizer every hand-over
// in that pool would look like a race.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryFile>

// For ThreadSanitizer builds (unused otherwise). Qt is not instrumented, so
// what its own threads do among themselves is left alone, and the one
// hand-over of ours that only Qt's event queue orders is named: the wake
// event that the framework allocates on a posting thread and the UI thread
// reads.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}
extern "C" const char* __tsan_default_suppressions() {
    return "race:platform::NativeWindow::EnqueuePosted\n"
           "race:platform::NativeWindow::ArmTimer\n"
           "race:platform::NativeWindow::DisarmTimer\n";
}

int main(int argc, char** argv) {
    QTemporaryFile screens;
    if (!screens.open()) {
        return 1;
    }
    screens.write(R"({"screens": [{"name": "faults", "x": 0, "y": 0, "width": 400, "height": 300,
                      "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    screens.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
