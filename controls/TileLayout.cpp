#include "controls/TileLayout.h"

namespace tarvex::controls {

TilePaintPlan PlanTilePaint(int width, int height) noexcept {
    const Rect client{0, 0, width, height};
    return TilePaintPlan{client, ClientOutline(width, height), CaptionFont(width / 4), client};
}

}  // namespace tarvex::controls
