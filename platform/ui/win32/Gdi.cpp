#include "platform/ui/Gdi.h"

#include <map>
#include <memory>
#include <string>

#include "platform/win32/WideText.h"

using namespace tarvex;

// ---- fonts, brushes, pens, bitmaps ----------------------------------------------
// Each wrapper owns its GDI object and deletes it with itself.

CFont::~CFont() {
    DeleteObject();
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lf) {
    if (lf == nullptr) {
        return FALSE;
    }
    DeleteObject();
    m_hObject = ::CreateFontIndirectA(lf);
    return m_hObject != nullptr ? TRUE : FALSE;
}

BOOL CFont::CreatePointFont(int pointSizeTenths, LPCTSTR faceName) {
    LOGFONT lf{};
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) {
        ::ReleaseDC(nullptr, screen);
    }
    lf.lfHeight = -::MulDiv(pointSizeTenths, dpi, 720);
    lf.lfWeight = FW_NORMAL;
    if (faceName != nullptr) {
        ::lstrcpynA(lf.lfFaceName, faceName, LF_FACESIZE);
    }
    return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONT* lf) const {
    if (lf == nullptr || m_hObject == nullptr) {
        return 0;
    }
    return ::GetObjectA(m_hObject, sizeof(LOGFONT), lf);
}

BOOL CFont::DeleteObject() {
    if (m_hObject == nullptr) {
        return FALSE;
    }
    const BOOL deleted = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return deleted;
}

// GDI objects have no reference count: the wrapper takes the font over.
void CFont::Attach(HFONT font) {
    if (font != m_hObject) {
        DeleteObject();
        m_hObject = font;
    }
}

CBrush::CBrush(COLORREF colour) {
    CreateSolidBrush(colour);
}

CBrush::~CBrush() {
    DeleteObject();
}

BOOL CBrush::CreateSolidBrush(COLORREF colour) {
    DeleteObject();
    m_hObject = ::CreateSolidBrush(colour);
    return m_hObject != nullptr ? TRUE : FALSE;
}

BOOL CBrush::DeleteObject() {
    if (m_hObject == nullptr) {
        return FALSE;
    }
    const BOOL deleted = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return deleted;
}

CPen::CPen(int style, int width, COLORREF colour) {
    CreatePen(style, width, colour);
}

CPen::~CPen() {
    DeleteObject();
}

BOOL CPen::CreatePen(int style, int width, COLORREF colour) {
    DeleteObject();
    m_hObject = ::CreatePen(style, width, colour);
    return m_hObject != nullptr ? TRUE : FALSE;
}

BOOL CPen::DeleteObject() {
    if (m_hObject == nullptr) {
        return FALSE;
    }
    const BOOL deleted = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return deleted;
}

CBitmap::~CBitmap() {
    DeleteObject();
}

// A 32-bit top-down section rather than a device-dependent bitmap: its
// pixels start black (the system zeroes a new section) and read back
// exactly, on any display.
BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) {
    if (width <= 0 || height <= 0) {
        return FALSE;
    }
    DeleteObject();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_hObject = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    return m_hObject != nullptr ? TRUE : FALSE;
}

BOOL CBitmap::DeleteObject() {
    if (m_hObject == nullptr) {
        return FALSE;
    }
    const BOOL deleted = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return deleted;
}

CSize CBitmap::GetSize() const {
    BITMAP info{};
    if (m_hObject == nullptr || ::GetObjectW(m_hObject, sizeof info, &info) == 0) {
        return {};
    }
    return {info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight};
}

// ---- device contexts ---------------------------------------------------------------

// Wrappers of whatever was selected before the first selection of each kind
// (the context's default objects); they name those objects, never delete them.
struct CDC::Stock {
    CFont font;
    CBitmap bitmap;
    CBrush brush;
    CPen pen;
    Stock() = default;
    Stock(const Stock&) = delete;
    Stock& operator=(const Stock&) = delete;
    ~Stock() {
        font.m_hObject = nullptr;
        bitmap.m_hObject = nullptr;
        brush.m_hObject = nullptr;
        pen.m_hObject = nullptr;
    }
};

namespace {

// Selects `next` and returns the wrapper of what it replaced: the object
// selected through this context before, or the stock wrapper naming the
// context's own default.
template <class Wrapper>
Wrapper* SelectInto(HDC dc, Wrapper* next, Wrapper*& current, Wrapper& stock) {
    if (dc == nullptr || next == nullptr || next->m_hObject == nullptr) {
        return nullptr;
    }
    HGDIOBJ before = ::SelectObject(dc, next->m_hObject);
    if (before == nullptr || before == HGDI_ERROR) {
        return nullptr;
    }
    Wrapper* previous = current;
    if (previous == nullptr || static_cast<HGDIOBJ>(previous->m_hObject) != before) {
        if (next != &stock) {
            stock.m_hObject = static_cast<decltype(stock.m_hObject)>(before);
        }
        previous = &stock;
    }
    current = next;
    return previous;
}

}  // namespace

CDC::CDC() : m_stock(std::make_unique<Stock>()) {}

CDC::~CDC() {
    DeleteDC();
}

BOOL CDC::CreateCompatibleDC(CDC* reference) {
    DeleteDC();
    m_hDC = ::CreateCompatibleDC(reference != nullptr ? reference->m_hDC : nullptr);
    return m_hDC != nullptr ? TRUE : FALSE;
}

namespace {

// A context that the system lends to a message (the control colour messages
// pass the control's paint context): wrapped for the handler, never deleted.
class BorrowedDC final : public CDC {
  public:
    explicit BorrowedDC(HDC dc) { m_hDC = dc; }
    ~BorrowedDC() override { m_hDC = nullptr; }
    BorrowedDC(const BorrowedDC&) = delete;
    BorrowedDC& operator=(const BorrowedDC&) = delete;
};

}  // namespace

CDC* CDC::FromHandle(HDC dc) noexcept {
    if (dc == nullptr) {
        return nullptr;
    }
    // One wrapper per handle and thread, kept for the thread's life, so that a
    // handler that sends further messages with the same context still holds a
    // valid object. The system hands these contexts out of its small cache, so
    // the map stays as small as that cache.
    thread_local std::map<HDC, std::unique_ptr<BorrowedDC>> borrowed;
    std::unique_ptr<BorrowedDC>& wrapper = borrowed[dc];
    if (wrapper == nullptr) {
        wrapper = std::make_unique<BorrowedDC>(dc);
    }
    return wrapper.get();
}

BOOL CDC::DeleteDC() {
    if (m_hDC == nullptr) {
        return FALSE;
    }
    const BOOL deleted = ::DeleteDC(m_hDC);
    m_hDC = nullptr;
    m_pFont = nullptr;
    m_pBitmap = nullptr;
    m_pBrush = nullptr;
    m_pPen = nullptr;
    return deleted;
}

CFont* CDC::SelectObject(CFont* font) {
    return SelectInto(m_hDC, font, m_pFont, m_stock->font);
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    return SelectInto(m_hDC, bitmap, m_pBitmap, m_stock->bitmap);
}
CBrush* CDC::SelectObject(CBrush* brush) {
    return SelectInto(m_hDC, brush, m_pBrush, m_stock->brush);
}
CPen* CDC::SelectObject(CPen* pen) {
    return SelectInto(m_hDC, pen, m_pPen, m_stock->pen);
}

int CDC::SetBkMode(int mode) {
    return ::SetBkMode(m_hDC, mode);
}
COLORREF CDC::SetBkColor(COLORREF colour) {
    return ::SetBkColor(m_hDC, colour);
}
COLORREF CDC::SetTextColor(COLORREF colour) {
    return ::SetTextColor(m_hDC, colour);
}
COLORREF CDC::GetTextColor() const {
    return ::GetTextColor(m_hDC);
}
int CDC::GetBkMode() const {
    return ::GetBkMode(m_hDC);
}

void CDC::FillRect(LPCRECT rect, CBrush* brush) {
    if (rect != nullptr && brush != nullptr && brush->m_hObject != nullptr) {
        ::FillRect(m_hDC, rect, brush->m_hObject);
    }
}

// An opaque empty text fills with the background colour, without a brush.
void CDC::FillSolidRect(LPCRECT rect, COLORREF colour) {
    if (rect == nullptr) {
        return;
    }
    ::SetBkColor(m_hDC, colour);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
    const RECT rect{x, y, x + cx, y + cy};
    FillSolidRect(&rect, colour);
}

CPoint CDC::MoveTo(int x, int y) {
    POINT before{};
    ::MoveToEx(m_hDC, x, y, &before);
    return CPoint(before);
}

BOOL CDC::LineTo(int x, int y) {
    return ::LineTo(m_hDC, x, y);
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
    return ::Rectangle(m_hDC, left, top, right, bottom);
}

BOOL CDC::Rectangle(LPCRECT rect) {
    return rect != nullptr ? Rectangle(rect->left, rect->top, rect->right, rect->bottom) : FALSE;
}

int CDC::DrawText(const CString& text, LPRECT rect, UINT format) {
    return DrawText(text.GetString(), text.GetLength(), rect, format);
}

int CDC::DrawText(LPCTSTR text, int count, LPRECT rect, UINT format) {
    if (text == nullptr || rect == nullptr) {
        return 0;
    }
    const std::string_view narrow = count < 0
                                        ? std::string_view(text)
                                        : std::string_view(text, static_cast<std::size_t>(count));
    std::wstring wide = platform::Widen(narrow);
    return ::DrawTextW(m_hDC, wide.data(), static_cast<int>(wide.size()), rect, format);
}

BOOL CDC::TextOut(int x, int y, const CString& text) {
    const std::wstring wide = platform::Widen(text.str());
    return ::TextOutW(m_hDC, x, y, wide.c_str(), static_cast<int>(wide.size()));
}

CSize CDC::GetTextExtent(const CString& text) const {
    const std::wstring wide = platform::Widen(text.str());
    SIZE size{};
    ::GetTextExtentPoint32W(m_hDC, wide.c_str(), static_cast<int>(wide.size()), &size);
    return CSize(size.cx, size.cy);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, width, height, source != nullptr ? source->m_hDC : nullptr, xSrc,
                    ySrc, rop);
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
    return icon != nullptr ? ::DrawIcon(m_hDC, x, y, icon) : FALSE;
}

COLORREF CDC::GetPixel(int x, int y) const {
    return ::GetPixel(m_hDC, x, y);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF colour) {
    return ::SetPixel(m_hDC, x, y, colour);
}
