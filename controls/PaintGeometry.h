// Plain geometry of a control's drawing, free of any window system: the
// rectangles, outline points and font description that a paint produces.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tarvex::controls {

// A colour as the platform lays it out: 0x00BBGGRR, red in the lowest byte.
using Colour = std::uint32_t;

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Covers left <= x < right and top <= y < bottom, as the platform's fills do.
// A rectangle whose right is not beyond its left, or whose bottom is not below
// its top, covers nothing.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The outline both controls draw with a 1-pixel pen: (0,0) -> (W,0) -> (W,H)
// -> (0,H) -> (0,0). Lines exclude their end point, and the segments along
// x = W and y = H fall outside the client area, so only the top row and the
// left column show.
using Outline = std::array<Point, 5>;
[[nodiscard]] Outline ClientOutline(int width, int height) noexcept;

// The font both controls ask for: bold italic Times New Roman whose height
// follows the control's width.
struct FontSpec {
    int height = 0;  // 0 asks the platform for its default height
    int weight = 0;
    bool italic = false;
    std::string_view faceName;
    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

inline constexpr int kCaptionFontWeight = 700;  // bold
inline constexpr std::string_view kCaptionFontFace = "Times New Roman";

[[nodiscard]] FontSpec CaptionFont(int height) noexcept;

}  // namespace tarvex::controls
