// Drawing: fonts, brushes, pens and bitmaps, and device contexts that draw
// into pixel images. Every operation is pixel-exact and deterministic:
//   - a rectangle (left, top, right, bottom) covers left <= x < right and
//     top <= y < bottom; an empty or inverted rectangle covers nothing;
//   - a line includes its start point and excludes its end point;
//   - Rectangle() outlines with the pen and fills with the brush, and like a
//     fill excludes its right column and bottom row;
//   - a new context has a 1-pixel black pen, a white brush, black text on an
//     opaque white background and the default font;
//   - DrawText clips to its rectangle unless DT_NOCLIP is given.
// Colours are COLORREF values (0x00BBGGRR).
#pragma once

#include <memory>

#include "platform/ui/CString.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/WinUser.h"

class CDC;
class CWnd;

// Font from a LOGFONT: lfHeight < 0 is the character height in pixels,
// lfHeight > 0 the cell height (ascent + descent), 0 the default height;
// lfWeight 0 means normal. Faces resolve through fontconfig; "MS Shell Dlg",
// "MS Sans Serif", "Microsoft Sans Serif", "Tahoma" and "Arial" map to the
// metric-compatible "Liberation Sans", "Times New Roman" to "Liberation
// Serif" and "Courier New" to "Liberation Mono".
class CFont {
  public:
    CFont() = default;
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    BOOL CreateFontIndirect(const LOGFONT* lf);
    // Point size in tenths of a point, at 96 pixels per inch.
    BOOL CreatePointFont(int pointSizeTenths, LPCTSTR faceName);
    int GetLogFont(LOGFONT* lf) const;
    BOOL DeleteObject();
    operator HFONT() const noexcept { return m_hObject; }  // NOLINT
    [[nodiscard]] HFONT GetSafeHandle() const noexcept { return m_hObject; }
    // Holds a reference of its own to an existing font, letting go of any other.
    void Attach(HFONT font);

    HFONT m_hObject = nullptr;
};
[[nodiscard]] HFONT CreateFontIndirect(const LOGFONT* lf);
// Fills `size` bytes of `out` with the font's LOGFONT; returns the bytes written.
int GetObject(HFONT font, int size, LPVOID out);
BOOL DeleteObject(HFONT font);

class CBrush {
  public:
    CBrush() = default;
    explicit CBrush(COLORREF colour);
    ~CBrush();
    CBrush(const CBrush&) = delete;
    CBrush& operator=(const CBrush&) = delete;
    BOOL CreateSolidBrush(COLORREF colour);
    BOOL DeleteObject();
    operator HBRUSH() const noexcept { return m_hObject; }  // NOLINT

    HBRUSH m_hObject = nullptr;
};

class CPen {
  public:
    CPen() = default;
    CPen(int style, int width, COLORREF colour);
    ~CPen();
    CPen(const CPen&) = delete;
    CPen& operator=(const CPen&) = delete;
    BOOL CreatePen(int style, int width, COLORREF colour);
    BOOL DeleteObject();
    operator HPEN() const noexcept { return m_hObject; }  // NOLINT

    HPEN m_hObject = nullptr;
};

class CBitmap {
  public:
    CBitmap() = default;
    ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;
    // A width x height bitmap in the pixel format of `dc`; FALSE when either
    // side is not positive or the memory cannot be had. Its pixels start black.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    BOOL DeleteObject();
    [[nodiscard]] CSize GetSize() const;
    operator HBITMAP() const noexcept { return m_hObject; }  // NOLINT

    HBITMAP m_hObject = nullptr;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

// A drawing context. A memory context (CreateCompatibleDC) draws into the
// bitmap selected into it, a 1 x 1 bitmap until one is selected; a window's
// paint or client context draws into the window's own pixel surface.
class CDC {
  public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    BOOL CreateCompatibleDC(CDC* reference);
    BOOL DeleteDC();
    // The object that made the context `dc`, or nullptr.
    [[nodiscard]] static CDC* FromHandle(HDC dc) noexcept;
    [[nodiscard]] HDC GetSafeHdc() const noexcept { return m_hDC; }

    // Each returns the object selected before, for restoring it later.
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    CBrush* SelectObject(CBrush* brush);
    CPen* SelectObject(CPen* pen);

    int SetBkMode(int mode);
    COLORREF SetBkColor(COLORREF colour);
    COLORREF SetTextColor(COLORREF colour);
    [[nodiscard]] COLORREF GetTextColor() const;
    [[nodiscard]] int GetBkMode() const;

    void FillRect(LPCRECT rect, CBrush* brush);
    // Also makes `colour` the background colour, as opaque text uses it.
    void FillSolidRect(LPCRECT rect, COLORREF colour);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(LPCRECT rect);

    // Returns the height of the text drawn (0 on failure). DT_CALCRECT only
    // measures: it sets the rectangle's right and bottom. DT_WORDBREAK
    // breaks lines between words to fit the rectangle's width, as a static
    // text control does (a word wider than that still overflows it).
    int DrawText(const CString& text, LPRECT rect, UINT format);
    int DrawText(LPCTSTR text, int count, LPRECT rect, UINT format);
    BOOL TextOut(int x, int y, const CString& text);
    [[nodiscard]] CSize GetTextExtent(const CString& text) const;

    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop);
    BOOL DrawIcon(int x, int y, HICON icon);
    BOOL DrawIcon(POINT p, HICON icon) { return DrawIcon(p.x, p.y, icon); }

    [[nodiscard]] COLORREF GetPixel(int x, int y) const;  // CLR_INVALID outside
    COLORREF SetPixel(int x, int y, COLORREF colour);

    HDC m_hDC = nullptr;

  protected:
    // For window contexts: draws into the given window's surface.
    void AttachToWindowSurface(HWND window);

  private:
    struct Stock;
    std::unique_ptr<Stock> m_stock;  // wrappers of the default objects
    CFont* m_pFont = nullptr;
    CBitmap* m_pBitmap = nullptr;
    CBrush* m_pBrush = nullptr;
    CPen* m_pPen = nullptr;
};

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

[[nodiscard]] int GetSystemMetrics(int index);
