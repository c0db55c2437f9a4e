#include "platform/ui/DialogUnits.h"

#include <cstdint>

namespace tarvex::platform {

int MulDiv(int a, int b, int c) noexcept {
    if (c == 0) {
        return -1;
    }
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t magnitude = product < 0 ? -product : product;
    const std::int64_t divisor = c < 0 ? -static_cast<std::int64_t>(c) : c;
    // Rounded half away from zero.
    const std::int64_t quotient = (magnitude + divisor / 2) / divisor;
    const std::int64_t result = negative ? -quotient : quotient;
    if (result > INT32_MAX || result < INT32_MIN) {
        return -1;
    }
    return static_cast<int>(result);
}

DialogBaseUnits BaseUnitsFromMetrics(int widthOf52Letters, int textHeight) noexcept {
    return DialogBaseUnits{(widthOf52Letters + 26) / 52, textHeight};
}

int DialogXToPixels(int x, DialogBaseUnits units) noexcept {
    return MulDiv(x, units.x, 4);
}

int DialogYToPixels(int y, DialogBaseUnits units) noexcept {
    return MulDiv(y, units.y, 8);
}

RECT DialogRectToPixels(int x, int y, int cx, int cy, DialogBaseUnits units) noexcept {
    return RECT{DialogXToPixels(x, units), DialogYToPixels(y, units),
                DialogXToPixels(x + cx, units), DialogYToPixels(y + cy, units)};
}

LONG PointsToLogFontHeight(int points) noexcept {
    return -MulDiv(points, 96, 72);
}

}  // namespace tarvex::platform
