#include "platform/ui/qt/StyleImageCache.h"

#include <QGuiApplication>
#include <QPixmapCache>
#include <QScreen>

#include "platform/ui/StyleImageBudget.h"

namespace tarvex::platform {

void LimitStyleImageCache() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QSize pixels = screen->size() * screen->devicePixelRatio();
    QPixmapCache::setCacheLimit(StyleImageBudgetKiB(pixels.width(), pixels.height()));
}

}  // namespace tarvex::platform
