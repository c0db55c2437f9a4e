#include "controls/PaintGeometry.h"

namespace tarvex::controls {

Outline ClientOutline(int width, int height) noexcept {
    return {Point{0, 0}, Point{width, 0}, Point{width, height}, Point{0, height}, Point{0, 0}};
}

FontSpec CaptionFont(int height) noexcept {
    return FontSpec{height, kCaptionFontWeight, true, kCaptionFontFace};
}

}  // namespace tarvex::controls
