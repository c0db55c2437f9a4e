#include "platform/ui/DevicePixels.h"

#include <algorithm>
#include <cmath>

namespace tarvex::platform {

namespace {

LONG Edge(LONG logical, int logicalOrigin, int deviceOrigin, double ratio) noexcept {
    return static_cast<LONG>(deviceOrigin + std::lround((logical - logicalOrigin) * ratio));
}

}  // namespace

RECT LogicalToDevice(const RECT& logical, const PixelMapping& m) noexcept {
    return RECT{Edge(logical.left, m.logicalX, m.deviceX, m.ratio),
                Edge(logical.top, m.logicalY, m.deviceY, m.ratio),
                Edge(logical.right, m.logicalX, m.deviceX, m.ratio),
                Edge(logical.bottom, m.logicalY, m.deviceY, m.ratio)};
}

POINT NearestPixelInside(const RECT& rect, POINT point) noexcept {
    return POINT{std::clamp(point.x, rect.left, rect.right - 1),
                 std::clamp(point.y, rect.top, rect.bottom - 1)};
}

}  // namespace tarvex::platform
