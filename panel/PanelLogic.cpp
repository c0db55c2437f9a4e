#include "panel/PanelLogic.h"

#include <algorithm>
#include <limits>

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

int LargestFittingNear(int lowest, int highest, int guess, const std::function<bool(int)>& fits) {
    if (highest <= lowest) {
        return lowest;
    }
    const int first = std::clamp(guess, lowest + 1, highest);
    // 64 bits, so that doubling past the range's width cannot overflow.
    std::int64_t step = 1;
    if (fits(first)) {
        // The edge is at or above the guess.
        int known = first;
        while (known < highest) {
            const int probe =
                known + static_cast<int>(std::min<std::int64_t>(step, highest - known));
            if (!fits(probe)) {
                return LargestFitting(known, probe - 1, fits);
            }
            known = probe;
            step *= 2;
        }
        return known;
    }
    // The edge is below the guess.
    int failed = first;
    while (failed > lowest + 1) {
        const int probe =
            failed - static_cast<int>(std::min<std::int64_t>(step, failed - (lowest + 1)));
        if (fits(probe)) {
            return LargestFitting(probe, failed - 1, fits);
        }
        failed = probe;
        step *= 2;
    }
    return lowest;
}

int EstimatedFittingHeight(TextExtent measured, int measuredAt, int boxWidth, int boxHeight) {
    if (measuredAt <= 0 || measured.lineHeight <= 0 || boxWidth <= 0 || boxHeight <= 0) {
        return 0;
    }
    // Formed in 64 bits: a long text measured in a large font times a wide box.
    const std::int64_t at = measuredAt;
    const std::int64_t byHeightOfOneLine = at * boxHeight / measured.lineHeight;
    if (measured.width <= 0) {
        return static_cast<int>(
            std::min<std::int64_t>(byHeightOfOneLine, std::numeric_limits<int>::max()));
    }
    // Over n lines the width allows a height that grows with n and the box's
    // height one that shrinks with n; the best n is where they cross.
    std::int64_t best = 0;
    for (std::int64_t lines = 1; lines <= byHeightOfOneLine; ++lines) {
        const std::int64_t byWidth = at * lines * boxWidth / measured.width;
        const std::int64_t byHeight = byHeightOfOneLine / lines;
        best = std::max(best, std::min(byWidth, byHeight));
        if (byWidth >= byHeight) {
            break;
        }
    }
    return static_cast<int>(std::min<std::int64_t>(best, std::numeric_limits<int>::max()));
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

int FontHeightForClient(int clientWidth, int clientHeight) {
    const int forWidth = clientWidth / 40;
    const int forHeight = clientHeight / 20;
    return -(forWidth < forHeight ? forWidth : forHeight);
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

Rect StatusLineBelow(const Rect& status, int portListBottom, int nextTop) {
    if (status.top >= portListBottom) {
        return status;
    }
    Rect moved = status;
    moved.top = portListBottom;
    moved.bottom = portListBottom + (status.bottom - status.top);
    if (moved.bottom > nextTop) {
        moved.bottom = nextTop > moved.top ? nextTop : moved.top;
    }
    return moved;
}

int SmallestStatusHeight(int panelHeight) {
    const int quarter = panelHeight / 4;
    const int smallest =
        quarter > kSmallestLegibleStatusHeight ? quarter : kSmallestLegibleStatusHeight;
    const int largest = panelHeight > 1 ? panelHeight : 1;
    return smallest < largest ? smallest : largest;
}

namespace {

// The number of UTF-8 characters in `text` (bytes that do not continue one).
std::size_t CharacterCount(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
    }
    return count;
}

// The byte offset at which character `index` begins (the size past the end).
std::size_t OffsetOfCharacter(const std::string& text, std::size_t index) {
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0U) != 0x80U) {
            if (seen == index) {
                return at;
            }
            ++seen;
        }
    }
    return text.size();
}

}  // namespace

std::string ShortenedInTheMiddle(const std::string& name) {
    const std::size_t characters = CharacterCount(name);
    if (characters <= kShownNameLength) {
        return name;
    }
    constexpr std::size_t kEachSide = (kShownNameLength - 3) / 2;
    const std::size_t headEnd = OffsetOfCharacter(name, kEachSide);
    const std::size_t tailStart = OffsetOfCharacter(name, characters - kEachSide);
    return name.substr(0, headEnd) + "..." + name.substr(tailStart);
}

namespace {

// The longest prefix of `text` of at most `characters` UTF-8 characters.
std::string FirstCharacters(const std::string& text, std::size_t characters) {
    return text.substr(0, OffsetOfCharacter(text, characters));
}

// `head` + the longest start of `tail` + "..." + `end` that fits, the start
// found by halving; nothing when not even an empty start fits.
std::optional<std::string> LongestFitting(const std::string& head, const std::string& tail,
                                          const std::string& end,
                                          const std::function<bool(const std::string&)>& fits) {
    const auto shortened = [&](std::size_t characters) {
        return head + FirstCharacters(tail, characters) + "..." + end;
    };
    if (!fits(shortened(0))) {
        return std::nullopt;
    }
    std::size_t low = 0;                      // fits
    std::size_t high = CharacterCount(tail);  // the whole tail does not fit
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        (fits(shortened(middle)) ? low : high) = middle;
    }
    return shortened(low);
}

}  // namespace

std::string ShortenedToFit(const std::string& text,
                           const std::function<bool(const std::string&)>& fits) {
    if (fits(text)) {
        return text;
    }
    const std::size_t open = text.rfind('(');
    if (open != std::string::npos && !text.empty() && text.back() == ')') {
        const std::string head = text.substr(0, open + 1);
        const std::string message = text.substr(open + 1, text.size() - open - 2);
        if (std::optional<std::string> shown = LongestFitting(head, message, ")", fits)) {
            return *shown;
        }
    }
    if (std::optional<std::string> shown = LongestFitting("", text, "", fits)) {
        return *shown;
    }
    return "...";
}

}  // namespace panel

}  // namespace tarvex
