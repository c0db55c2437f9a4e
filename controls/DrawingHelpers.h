// Small drawing steps both self-drawn controls share, on the framework's
// drawing context.
#pragma once

#include <string_view>

#include "controls/PaintGeometry.h"
#include "platform/ui/Gdi.h"

namespace tarvex::controls {

// Text drawn centred horizontally and vertically on one line:
// DT_CENTER | DT_VCENTER | DT_SINGLELINE.
inline constexpr UINT kCentredOneLine = 37;

// A LOGFONT that is all zero but for height, weight, italic and face name.
[[nodiscard]] LOGFONT ToLogFont(const FontSpec& font) noexcept;

[[nodiscard]] CRect ToCRect(const Rect& rect) noexcept;

// Fills with a solid brush that exists only for this fill.
void FillWithColour(CDC& dc, const Rect& rect, COLORREF colour);

// Draws the outline with the context's current pen.
void DrawOutline(CDC& dc, const Outline& outline);

void DrawCentredText(CDC& dc, std::string_view text, const Rect& box);

}  // namespace tarvex::controls
