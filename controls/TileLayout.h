// What one paint of the colour caption tile draws, from its client size alone.
#pragma once

#include "controls/PaintGeometry.h"

namespace tarvex::controls {

// The tile's fill before its owner gives it a colour: pure red.
inline constexpr Colour kTileInitialFill = 0x0000FF;

struct TilePaintPlan {
    Rect fill;        // the whole client area, in the tile's fill colour
    Outline outline;  // black, over the fill
    FontSpec font;    // the caption's font; its height is a quarter of the width
    Rect captionBox;  // the caption is centred in it on one line and clipped to it
};

[[nodiscard]] TilePaintPlan PlanTilePaint(int width, int height) noexcept;

}  // namespace tarvex::controls
