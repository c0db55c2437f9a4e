// Dialog-unit arithmetic, free of any window system: a dialog template
// measures its controls in dialog units, a quarter of the average character
// width and an eighth of the character height of the dialog's font.
#pragma once

#include "platform/ui/WinUser.h"

namespace tarvex::platform {

// a * b / c computed in 64 bits and rounded half away from zero; -1 when c is 0.
[[nodiscard]] int MulDiv(int a, int b, int c) noexcept;

struct DialogBaseUnits {
    int x = 0;  // average character width in pixels
    int y = 0;  // character height in pixels
};

// Base units from the font's measurements: the advance width of the 52
// letters "A".."Z" "a".."z" together, divided by 52 and rounded, and the
// font's height (ascent plus descent).
[[nodiscard]] DialogBaseUnits BaseUnitsFromMetrics(int widthOf52Letters, int textHeight) noexcept;

// The 52 letters whose average width defines the horizontal base unit.
inline constexpr const char* kBaseUnitSample =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

[[nodiscard]] int DialogXToPixels(int x, DialogBaseUnits units) noexcept;
[[nodiscard]] int DialogYToPixels(int y, DialogBaseUnits units) noexcept;
// The rectangle (x, y, x + cx, y + cy) in dialog units, in pixels.
[[nodiscard]] RECT DialogRectToPixels(int x, int y, int cx, int cy, DialogBaseUnits units) noexcept;

// Character height in pixels of a font of `points` at 96 pixels per inch, as
// a negative LOGFONT height (character height rather than cell height).
[[nodiscard]] LONG PointsToLogFontHeight(int points) noexcept;

}  // namespace tarvex::platform
