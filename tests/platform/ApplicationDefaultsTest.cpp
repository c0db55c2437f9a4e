// The settings the framework makes for the whole program, on the real Qt
// (offscreen): the style's images held to the screen's budget, and the
// system's default GUI font for whatever is given no font of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QPixmapCache>
#include <QScreen>

#include "platform/ui/StyleImageBudget.h"
#include "platform/ui/qt/ApplicationDefaults.h"
#include "platform/ui/qt/GdiObjects.h"

namespace tarvex::platform::test {
namespace {

TEST(ApplicationDefaults, StyleImagesToTheScreensBudgetAndTheDefaultGuiFont) {
    const int limitBefore = QPixmapCache::cacheLimit();
    const QFont fontBefore = QApplication::font();
    ApplyApplicationDefaults();
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QSize pixels = screen->size() * screen->devicePixelRatio();
    EXPECT_EQ(QPixmapCache::cacheLimit(), StyleImageBudgetKiB(pixels.width(), pixels.height()));
    EXPECT_LT(QPixmapCache::cacheLimit(), limitBefore);
    EXPECT_EQ(QApplication::font(), QFontFromLogFont(DefaultLogFont()));
    EXPECT_EQ(QFont().pixelSize(), -DefaultLogFont().lfHeight) << "a font made with no settings";
    QPixmapCache::setCacheLimit(limitBefore);
    QApplication::setFont(fontBefore);
}

}  // namespace
}  // namespace tarvex::platform::test
