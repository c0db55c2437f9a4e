#include "platform/ui/qt/ApplicationDefaults.h"

#include <QApplication>
#include <QPixmapCache>
#include <QScreen>

#include "platform/ui/StyleImageBudget.h"
#include "platform/ui/qt/GdiObjects.h"

namespace tarvex::platform {

void ApplyApplicationDefaults() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize pixels = screen->size() * screen->devicePixelRatio();
        QPixmapCache::setCacheLimit(StyleImageBudgetKiB(pixels.width(), pixels.height()));
    }
    QApplication::setFont(QFontFromLogFont(DefaultLogFont()));
}

}  // namespace tarvex::platform
