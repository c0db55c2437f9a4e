#include "platform/ui/Resources.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "platform/ui/qt/GdiObjects.h"

using namespace tarvex;

namespace tarvex::platform {
namespace {

struct IconTable {
    std::mutex mutex;
    std::map<UINT, std::unique_ptr<IconObject>> icons;
};

IconTable& Table() {
    static IconTable table;
    return table;
}

BOOL StoreIcon(UINT id, QImage image) {
    if (image.isNull()) {
        return FALSE;
    }
    auto icon = std::make_unique<IconObject>();
    icon->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    IconTable& t = Table();
    const std::lock_guard lock(t.mutex);
    // An icon handed out stays valid: a second registration of an id is refused.
    return t.icons.try_emplace(id, std::move(icon)).second ? TRUE : FALSE;
}

bool IsPng(const unsigned char* data, std::size_t size) {
    static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= sizeof kSignature &&
           std::equal(std::begin(kSignature), std::end(kSignature), data);
}

// Qt's own PNG reader, asked by name: a reader left to guess, or even one told
// the format but free to detect, first loads every image format plug-in and
// the libraries they need (GIF, ICO, JPEG and libjpeg here) to ask each one,
// which costs the panel's start-up time and memory for an icon it has in PNG.
QImage DecodePng(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

}  // namespace

BOOL RegisterIconResource(UINT id, const unsigned char* fileData, std::size_t size) {
    if (fileData == nullptr || size == 0) {
        return FALSE;
    }
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(fileData),
                                                     static_cast<qsizetype>(size));
    return StoreIcon(id, IsPng(fileData, size) ? DecodePng(bytes) : QImage::fromData(bytes));
}

BOOL RegisterIconResource(UINT id, int width, int height, const std::uint32_t* argb) {
    if (argb == nullptr || width <= 0 || height <= 0) {
        return FALSE;
    }
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)];
        }
    }
    return StoreIcon(id, std::move(image));
}

}  // namespace tarvex::platform

HICON LoadIconResource(UINT id) {
    platform::IconTable& t = platform::Table();
    const std::lock_guard lock(t.mutex);
    const auto it = t.icons.find(id);
    return it != t.icons.end() ? it->second.get() : nullptr;
}

// A window's icon is drawn from the one image at whatever size the window
// system asks for.
HICON LoadIconResource(UINT id, int /*size*/) {
    return LoadIconResource(id);
}
