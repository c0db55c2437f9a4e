#include "panel/PanelLogic.h"

#include "protocol/WireCodes.h"

namespace tarvex {

namespace panel {

int LargestFitting(int lowest, int highest, const std::function<bool(int)>& fits) {
    int best = lowest;
    int low = lowest + 1;
    int high = highest;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        if (fits(middle)) {
            best = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return best;
}

std::optional<int> SteppedSetting(int reported, int iDelta, SettingRule rule) {
    int wanted = 0;
    if (iDelta == -1) {
        wanted = reported + rule.step;
    } else if (iDelta == 1) {
        wanted = reported - rule.step;
    } else {
        return std::nullopt;
    }
    if (wanted < rule.lower) {
        wanted = rule.lower;
    } else if (wanted > rule.upper) {
        wanted = rule.upper;
    }
    if (wanted == reported) {
        return std::nullopt;
    }
    return wanted;
}

TileFills TileFillsForMode(std::uint8_t mode) {
    const auto fill = [mode](std::uint8_t tileMode) {
        return mode == tileMode ? kTileSelected : kTileIdle;
    };
    return TileFills{fill(wire::kModeStop), fill(wire::kModeReady), fill(wire::kModeStart)};
}

bool EndingNeedsConfirmation(bool portOpen, std::uint32_t engineState) {
    return portOpen && engineState != 0;
}

int ScaleEdge(int edge, int extent, int previous) {
    // Formed in 64 bits and narrowed: the same value as the 32-bit product for
    // every screen-sized input, without overflow for absurd ones.
    const std::int64_t product = static_cast<std::int64_t>(edge) * extent;
    return static_cast<int>(product / previous);
}

int FontHeightForClientWidth(int clientWidth) {
    return clientWidth / -40;
}

Rect ScaleRect(const Rect& r, int cx, int cy, int previousWidth, int previousHeight) {
    return Rect{ScaleEdge(r.left, cx, previousWidth), ScaleEdge(r.top, cy, previousHeight),
                ScaleEdge(r.right, cx, previousWidth), ScaleEdge(r.bottom, cy, previousHeight)};
}

const LayoutAnchor* LayoutReference::Find(const void* window) const noexcept {
    for (const LayoutAnchor& anchor : anchors_) {
        if (anchor.window == window) {
            return &anchor;
        }
    }
    return nullptr;
}

std::optional<Rect> PlaceFromAnchor(const LayoutAnchor& anchor, int cx, int cy) {
    if (anchor.clientWidth == 0 || anchor.clientHeight == 0) {
        return std::nullopt;
    }
    return ScaleRect(anchor.rect, cx, cy, anchor.clientWidth, anchor.clientHeight);
}

int RateEntryFor(std::uint8_t rateSelection, int entries) {
    if (entries <= 0) {
        return -1;
    }
    return rateSelection < entries ? rateSelection : entries - 1;
}

Point CentredIconOrigin(int clientWidth, int clientHeight, int iconWidth, int iconHeight) {
    return Point{(clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2};
}

}  // namespace panel

}  // namespace tarvex
