// Logical to device pixels, free of any window system. The window framework
// measures in logical pixels; the X server, where the pointer is confined, in
// device pixels, which differ by the screen's device-pixel ratio.
#pragma once

#include "platform/ui/WinUser.h"

namespace tarvex::platform {

struct PixelMapping {
    int logicalX;  // one point in both systems: a window's origin
    int logicalY;
    int deviceX;
    int deviceY;
    double ratio;  // device pixels per logical pixel
};

// The rectangle in device pixels. Each edge is rounded to the nearest device
// pixel, so that a rectangle of whole logical pixels covers exactly the
// device pixels that show it.
[[nodiscard]] RECT LogicalToDevice(const RECT& logical, const PixelMapping& mapping) noexcept;

// The pixel of a non-empty rectangle (right and bottom exclusive) nearest to
// the point: the point itself when it lies inside, else the point moved
// straight back across each edge it crossed. Where the pointer is kept in a
// rectangle by moving it back, this is where it goes.
[[nodiscard]] POINT NearestPixelInside(const RECT& rect, POINT point) noexcept;

}  // namespace tarvex::platform
