#include "controls/DrawingHelpers.h"

#include <algorithm>
#include <string>

namespace tarvex::controls {

LOGFONT ToLogFont(const FontSpec& font) noexcept {
    LOGFONT lf{};
    lf.lfHeight = font.height;
    lf.lfWeight = font.weight;
    lf.lfItalic = font.italic ? 1 : 0;
    // The face name keeps its terminating NUL within LF_FACESIZE.
    const std::size_t length =
        std::min(font.faceName.size(), static_cast<std::size_t>(LF_FACESIZE - 1));
    std::copy_n(font.faceName.data(), length, lf.lfFaceName);
    return lf;
}

CRect ToCRect(const Rect& rect) noexcept {
    return CRect(rect.left, rect.top, rect.right, rect.bottom);
}

void FillWithColour(CDC& dc, const Rect& rect, COLORREF colour) {
    CBrush brush;
    brush.CreateSolidBrush(colour);
    const CRect area = ToCRect(rect);
    dc.FillRect(&area, &brush);
    brush.DeleteObject();
}

void DrawOutline(CDC& dc, const Outline& outline) {
    dc.MoveTo(outline.front().x, outline.front().y);
    for (auto it = outline.begin() + 1; it != outline.end(); ++it) {
        dc.LineTo(it->x, it->y);
    }
}

void DrawCentredText(CDC& dc, std::string_view text, const Rect& box) {
    CRect area = ToCRect(box);
    const std::string copy(text);
    dc.DrawText(copy.c_str(), static_cast<int>(copy.size()), &area, kCentredOneLine);
}

}  // namespace tarvex::controls
