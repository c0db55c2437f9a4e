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

}  // namespace tarvex::platform
