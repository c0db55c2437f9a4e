#include "platform/ui/Gdi.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "platform/ui/DialogUnits.h"
#include "platform/ui/qt/FaceText.h"
#include "platform/ui/qt/GdiObjects.h"
#include "platform/ui/qt/NativeWindow.h"

using namespace tarvex;

namespace tarvex::platform {

// What a context draws into and with.
class DeviceContext {
  public:
    QImage* target = nullptr;
    std::shared_ptr<QImage> windowSurface;  // keeps a window's surface while drawn on
    GdiRef<BitmapObject> bitmap;
    GdiRef<FontObject> font;
    GdiRef<BrushObject> brush;
    GdiRef<PenObject> pen;
    int bkMode = OPAQUE;
    COLORREF bkColour = RGB(255, 255, 255);
    COLORREF textColour = RGB(0, 0, 0);
    QPoint position;
    CDC* owner = nullptr;
};

namespace {

void FillImageRect(QImage& image, QRect area, QRgb colour) {
    if (area.width() <= 0 || area.height() <= 0) {
        return;  // an empty or inverted rectangle covers nothing
    }
    area = area.intersected(image.rect());
    if (area.isEmpty()) {
        return;
    }
    if (area == image.rect()) {
        image.fill(colour);  // Qt's own fill, many pixels a step
        return;
    }
    uchar* const bits = image.bits();  // one detach for the whole area
    const qsizetype stride = image.bytesPerLine();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
        std::fill(row + area.left(), row + area.left() + area.width(), colour);
    }
}

void PutPixel(QImage& image, int x, int y, QRgb colour) {
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height()) {
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] = colour;
    }
}

// Bresenham from (x0, y0) towards (x1, y1), the end point left out: `plot`
// is given each pixel.
template <typename Plot>
void WalkLineExcludingEnd(int x0, int y0, int x1, int y1, Plot plot) {
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    while (x0 != x1 || y0 != y1) {
        plot(x0, y0);
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

// A line with both ends inside the image writes its pixels without a test
// each (the charts draw thousands of them a paint); one that leaves it is
// clipped pixel by pixel.
void DrawLineExcludingEnd(QImage& image, int x0, int y0, int x1, int y1, QRgb colour) {
    if (image.rect().contains(x0, y0) && image.rect().contains(x1, y1)) {
        uchar* const bits = image.bits();  // one detach for the whole line
        const qsizetype stride = image.bytesPerLine();
        WalkLineExcludingEnd(x0, y0, x1, y1, [&](int x, int y) {
            reinterpret_cast<QRgb*>(bits + y * stride)[x] = colour;
        });
        return;
    }
    WalkLineExcludingEnd(x0, y0, x1, y1, [&](int x, int y) { PutPixel(image, x, y, colour); });
}

QString VisibleText(const char* text, int count, UINT format) {
    std::string s(text, static_cast<std::size_t>(count));
    if ((format & DT_NOPREFIX) == 0) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '&' && i + 1 < s.size()) {
                ++i;
            }
            out.push_back(s[i]);
        }
        s = std::move(out);
    }
    if ((format & DT_SINGLELINE) != 0) {
        std::replace(s.begin(), s.end(), '\n', ' ');
        std::replace(s.begin(), s.end(), '\r', ' ');
    }
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

namespace {

// Text broken between words to the rectangle's width, laid out the way a
// static text control lays out its own (the same word wrapping), so that a
// measure taken here holds for the control.
int DrawWrappedText(DeviceContext& dc, const QString& shown, const QFont& font, LPRECT rect,
                    UINT format) {
    int align = Qt::AlignTop | Qt::TextWordWrap;
    if ((format & DT_CENTER) != 0) {
        align |= Qt::AlignHCenter;
    } else if ((format & DT_RIGHT) != 0) {
        align |= Qt::AlignRight;
    } else {
        align |= Qt::AlignLeft;
    }
    const int width = std::max(rect->right - rect->left, 0);
    const QRect needed =
        TextBoundsIn(font, QRect(0, 0, width, std::numeric_limits<int>::max() / 2), align, shown);
    if ((format & DT_CALCRECT) != 0) {
        rect->right = rect->left + needed.width();
        rect->bottom = rect->top + needed.height();
        return needed.height();
    }
    if (dc.target == nullptr) {
        return 0;
    }
    QPainter painter(dc.target);
    const QRect box(rect->left, rect->top, width, std::max(rect->bottom - rect->top, 0));
    if ((format & DT_NOCLIP) == 0) {
        painter.setClipRect(box);
    }
    painter.setPen(QColor::fromRgb(ToQRgb(dc.textColour)));
    DrawTextIn(painter, font, box, align, shown);
    return needed.height();
}

}  // namespace

}  // namespace tarvex::platform

using tarvex::platform::DeviceContext;
using tarvex::platform::GdiRef;

// ---- CFont ------------------------------------------------------------------------

CFont::~CFont() {
    DeleteObject();
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lf) {
    if (lf == nullptr || m_hObject != nullptr) {
        return FALSE;
    }
    m_hObject = platform::NewFont(*lf);
    return TRUE;
}

BOOL CFont::CreatePointFont(int pointSizeTenths, LPCTSTR faceName) {
    LOGFONT lf{};
    lf.lfHeight = -platform::MulDiv(pointSizeTenths, 96, 720);
    lf.lfWeight = FW_NORMAL;
    if (faceName != nullptr) {
        std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    }
    return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONT* lf) const {
    return ::GetObject(m_hObject, sizeof(LOGFONT), lf);
}

BOOL CFont::DeleteObject() {
    if (m_hObject == nullptr) {
        return FALSE;
    }
    platform::Release(std::exchange(m_hObject, nullptr));
    return TRUE;
}

void CFont::Attach(HFONT font) {
    platform::AddRef(font);
    platform::Release(std::exchange(m_hObject, font));
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
    return lf != nullptr ? platform::NewFont(*lf) : nullptr;
}

int GetObject(HFONT font, int size, LPVOID out) {
    if (font == nullptr || out == nullptr || size <= 0) {
        return 0;
    }
    const auto n = std::min(static_cast<std::size_t>(size), sizeof(LOGFONT));
    std::memcpy(out, &font->logFont, n);
    return static_cast<int>(n);
}

BOOL DeleteObject(HFONT font) {
    if (font == nullptr) {
        return FALSE;
    }
    platform::Release(font);
    return TRUE;
}

// ---- brushes, pens, bitmaps -------------------------------------------------------

CBrush::CBrush(COLORREF colour) {
    CreateSolidBrush(colour);
}
CBrush::~CBrush() {
    DeleteObject();
}

BOOL CBrush::CreateSolidBrush(COLORREF colour) {
    if (m_hObject != nullptr) {
        return FALSE;
    }
    m_hObject = new platform::BrushObject;  // owned by this wrapper's reference
    m_hObject->colour = colour & 0x00FFFFFF;
    return TRUE;
}

BOOL CBrush::DeleteObject() {
    if (m_hObject == nullptr) {
        return FALSE;
    }
    platform::Release(std::exchange(m_hObject, nullptr));
    return TRUE;
}

CPen::CPen(int style, int width, COLORREF colour) {
    CreatePen(style, width, colour);
}
CPen::~CPen() {
    DeleteObject();
}

BOOL CPen::CreatePen(int style, int width, COLORREF colour) {
    if (m_hObject != nullptr) {
        return FALSE;
    }
    m_hObject = new platform::PenObject;  // owned by this wrapper's reference
    m_hObject->style = style;
    m_hObject->width = std::max(width, 1);
    m_hObject->colour = colour & 0x00FFFFFF;
    return TRUE;
}

BOOL CPen::DeleteObject() {
    if (m_hObject == nullptr) {
        return FALSE;
    }
    platform::Release(std::exchange(m_hObject, nullptr));
    return TRUE;
}

CBitmap::~CBitmap() {
    DeleteObject();
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) {
    if (m_hObject != nullptr || width <= 0 || height <= 0) {
        return FALSE;
    }
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) {
        return FALSE;  // no memory for it
    }
    image.fill(0xFF000000);
    m_hObject = new platform::BitmapObject;  // owned by this wrapper's reference
    m_hObject->image = std::move(image);
    return TRUE;
}

BOOL CBitmap::DeleteObject() {
    if (m_hObject == nullptr) {
        return FALSE;
    }
    platform::Release(std::exchange(m_hObject, nullptr));
    return TRUE;
}

CSize CBitmap::GetSize() const {
    return m_hObject != nullptr ? CSize(m_hObject->image.width(), m_hObject->image.height())
                                : CSize();
}

// ---- CDC ---------------------------------------------------------------------------

struct CDC::Stock {
    CFont font;
    CBrush brush{RGB(255, 255, 255)};
    CPen pen{PS_SOLID, 1, RGB(0, 0, 0)};
    CBitmap bitmap;
    Stock() { font.CreateFontIndirect(&platform::DefaultLogFont()); }
};

CDC::CDC() = default;

CDC::~CDC() {
    DeleteDC();
}

BOOL CDC::CreateCompatibleDC(CDC*) {
    if (m_hDC != nullptr) {
        return FALSE;
    }
    m_stock = std::make_unique<Stock>();
    m_stock->bitmap.CreateCompatibleBitmap(nullptr, 1, 1);
    m_hDC = new DeviceContext;  // owned by this object, deleted in DeleteDC
    m_hDC->owner = this;
    SelectObject(&m_stock->font);
    SelectObject(&m_stock->brush);
    SelectObject(&m_stock->pen);
    // A memory context starts with its 1 x 1 bitmap; only memory contexts take bitmaps.
    m_hDC->bitmap = GdiRef<platform::BitmapObject>(m_stock->bitmap.m_hObject);
    m_hDC->target = &m_hDC->bitmap->image;
    m_pBitmap = &m_stock->bitmap;
    return TRUE;
}

void CDC::AttachToWindowSurface(HWND window) {
    if (m_hDC != nullptr || window == nullptr) {
        return;
    }
    m_stock = std::make_unique<Stock>();
    m_hDC = new DeviceContext;  // owned by this object, deleted in DeleteDC
    m_hDC->owner = this;
    SelectObject(&m_stock->font);
    SelectObject(&m_stock->brush);
    SelectObject(&m_stock->pen);
    m_hDC->windowSurface = window->Surface();
    m_hDC->target = m_hDC->windowSurface.get();
}

CDC* CDC::FromHandle(HDC dc) noexcept {
    return dc != nullptr ? dc->owner : nullptr;
}

BOOL CDC::DeleteDC() {
    if (m_hDC == nullptr) {
        return FALSE;
    }
    delete std::exchange(m_hDC, nullptr);
    m_pFont = nullptr;
    m_pBitmap = nullptr;
    m_pBrush = nullptr;
    m_pPen = nullptr;
    m_stock.reset();
    return TRUE;
}

CFont* CDC::SelectObject(CFont* font) {
    if (m_hDC == nullptr || font == nullptr || font->m_hObject == nullptr) {
        return nullptr;
    }
    m_hDC->font = GdiRef<platform::FontObject>(font->m_hObject);
    return std::exchange(m_pFont, font);
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    if (m_hDC == nullptr || bitmap == nullptr || bitmap->m_hObject == nullptr ||
        m_pBitmap == nullptr) {
        return nullptr;  // only memory contexts take bitmaps
    }
    m_hDC->bitmap = GdiRef<platform::BitmapObject>(bitmap->m_hObject);
    m_hDC->target = &m_hDC->bitmap->image;
    return std::exchange(m_pBitmap, bitmap);
}

CBrush* CDC::SelectObject(CBrush* brush) {
    if (m_hDC == nullptr || brush == nullptr || brush->m_hObject == nullptr) {
        return nullptr;
    }
    m_hDC->brush = GdiRef<platform::BrushObject>(brush->m_hObject);
    return std::exchange(m_pBrush, brush);
}

CPen* CDC::SelectObject(CPen* pen) {
    if (m_hDC == nullptr || pen == nullptr || pen->m_hObject == nullptr) {
        return nullptr;
    }
    m_hDC->pen = GdiRef<platform::PenObject>(pen->m_hObject);
    return std::exchange(m_pPen, pen);
}

int CDC::SetBkMode(int mode) {
    if (m_hDC == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) {
        return 0;
    }
    return std::exchange(m_hDC->bkMode, mode);
}

COLORREF CDC::SetBkColor(COLORREF colour) {
    return m_hDC != nullptr ? std::exchange(m_hDC->bkColour, colour & 0x00FFFFFF) : CLR_INVALID;
}

COLORREF CDC::SetTextColor(COLORREF colour) {
    return m_hDC != nullptr ? std::exchange(m_hDC->textColour, colour & 0x00FFFFFF) : CLR_INVALID;
}

COLORREF CDC::GetTextColor() const {
    return m_hDC != nullptr ? m_hDC->textColour : CLR_INVALID;
}
int CDC::GetBkMode() const {
    return m_hDC != nullptr ? m_hDC->bkMode : 0;
}

void CDC::FillRect(LPCRECT rect, CBrush* brush) {
    if (m_hDC == nullptr || m_hDC->target == nullptr || rect == nullptr || brush == nullptr ||
        brush->m_hObject == nullptr) {
        return;
    }
    platform::FillImageRect(
        *m_hDC->target,
        QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)),
        platform::ToQRgb(brush->m_hObject->colour));
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF colour) {
    if (rect != nullptr) {
        FillSolidRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                      colour);
    }
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
    if (m_hDC == nullptr || m_hDC->target == nullptr) {
        return;
    }
    m_hDC->bkColour = colour & 0x00FFFFFF;
    if (cx > 0 && cy > 0) {
        platform::FillImageRect(*m_hDC->target, QRect(x, y, cx, cy), platform::ToQRgb(colour));
    }
}

CPoint CDC::MoveTo(int x, int y) {
    if (m_hDC == nullptr) {
        return {};
    }
    const QPoint previous = std::exchange(m_hDC->position, QPoint(x, y));
    return {previous.x(), previous.y()};
}

BOOL CDC::LineTo(int x, int y) {
    if (m_hDC == nullptr || m_hDC->target == nullptr) {
        return FALSE;
    }
    const QPoint from = std::exchange(m_hDC->position, QPoint(x, y));
    const platform::PenObject* pen = m_hDC->pen.get();
    if (pen == nullptr || pen->style == PS_NULL) {
        return TRUE;
    }
    if (pen->width <= 1) {
        platform::DrawLineExcludingEnd(*m_hDC->target, from.x(), from.y(), x, y,
                                       platform::ToQRgb(pen->colour));
        return TRUE;
    }
    QPainter painter(m_hDC->target);
    painter.setPen(QPen(QColor::fromRgb(platform::ToQRgb(pen->colour)), pen->width, Qt::SolidLine,
                        Qt::FlatCap));
    painter.drawLine(from, QPoint(x, y));
    return TRUE;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
    if (m_hDC == nullptr || m_hDC->target == nullptr) {
        return FALSE;
    }
    QImage& image = *m_hDC->target;
    const platform::PenObject* pen = m_hDC->pen.get();
    const bool outlined = pen != nullptr && pen->style != PS_NULL;
    const int inset = outlined ? 1 : 0;
    if (m_hDC->brush) {
        platform::FillImageRect(
            image,
            QRect(QPoint(left + inset, top + inset), QPoint(right - 1 - inset, bottom - 1 - inset)),
            platform::ToQRgb(m_hDC->brush->colour));
    }
    if (outlined && right > left && bottom > top) {
        const QRgb c = platform::ToQRgb(pen->colour);
        platform::FillImageRect(image, QRect(left, top, right - left, 1), c);
        platform::FillImageRect(image, QRect(left, bottom - 1, right - left, 1), c);
        platform::FillImageRect(image, QRect(left, top, 1, bottom - top), c);
        platform::FillImageRect(image, QRect(right - 1, top, 1, bottom - top), c);
    }
    return TRUE;
}

BOOL CDC::Rectangle(LPCRECT rect) {
    return rect != nullptr ? Rectangle(rect->left, rect->top, rect->right, rect->bottom) : FALSE;
}

int CDC::DrawText(const CString& text, LPRECT rect, UINT format) {
    return DrawText(text.GetString(), text.GetLength(), rect, format);
}

int CDC::DrawText(LPCTSTR text, int count, LPRECT rect, UINT format) {
    if (m_hDC == nullptr || text == nullptr || rect == nullptr) {
        return 0;
    }
    if (count < 0) {
        count = static_cast<int>(std::strlen(text));
    }
    const QFont font =
        m_hDC->font ? m_hDC->font->font : platform::QFontFromLogFont(platform::DefaultLogFont());
    const QString shown = platform::VisibleText(text, count, format);
    if ((format & (DT_WORDBREAK | DT_SINGLELINE)) == DT_WORDBREAK) {
        return platform::DrawWrappedText(*m_hDC, shown, font, rect, format);
    }
    const QStringList lines =
        (format & DT_SINGLELINE) != 0 ? QStringList{shown} : shown.split('\n');
    const int lineHeight = platform::LineHeightOf(font);
    int widest = 0;
    for (const QString& line : lines) {
        widest = std::max(widest, platform::LineAdvanceOf(font, line));
    }
    const int totalHeight = lineHeight * static_cast<int>(lines.size());
    if ((format & DT_CALCRECT) != 0) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + totalHeight;
        return totalHeight;
    }
    if (m_hDC->target == nullptr) {
        return 0;
    }
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    int top = rect->top;
    if ((format & DT_SINGLELINE) != 0) {
        if ((format & DT_VCENTER) != 0) {
            top = rect->top + (height - lineHeight) / 2;
        } else if ((format & DT_BOTTOM) != 0) {
            top = rect->bottom - lineHeight;
        }
    }
    QPainter painter(m_hDC->target);
    if ((format & DT_NOCLIP) == 0) {
        painter.setClipRect(QRect(rect->left, rect->top, std::max(width, 0), std::max(height, 0)));
    }
    painter.setPen(QColor::fromRgb(platform::ToQRgb(m_hDC->textColour)));
    for (const QString& line : lines) {
        const int lineWidth = platform::LineAdvanceOf(font, line);
        int left = rect->left;
        if ((format & DT_CENTER) != 0) {
            left = rect->left + (width - lineWidth) / 2;
        } else if ((format & DT_RIGHT) != 0) {
            left = rect->right - lineWidth;
        }
        if (m_hDC->bkMode == OPAQUE) {
            painter.fillRect(QRect(left, top, lineWidth, lineHeight),
                             QColor::fromRgb(platform::ToQRgb(m_hDC->bkColour)));
        }
        platform::DrawTextLine(painter, font, QPoint(left, top + platform::AscentOf(font)), line);
        top += lineHeight;
    }
    return totalHeight;
}

BOOL CDC::TextOut(int x, int y, const CString& text) {
    CSize extent = GetTextExtent(text);
    RECT rect{x, y, x + extent.cx, y + extent.cy};
    return DrawText(text.GetString(), text.GetLength(), &rect,
                    DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP) != 0
               ? TRUE
               : FALSE;
}

CSize CDC::GetTextExtent(const CString& text) const {
    const QFont font = m_hDC != nullptr && m_hDC->font
                           ? m_hDC->font->font
                           : platform::QFontFromLogFont(platform::DefaultLogFont());
    return {platform::LineAdvanceOf(font, QString::fromLatin1(text.GetString(), text.GetLength())),
            platform::LineHeightOf(font)};
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop) {
    if (m_hDC == nullptr || m_hDC->target == nullptr || source == nullptr ||
        source->m_hDC == nullptr || source->m_hDC->target == nullptr || rop != SRCCOPY) {
        return FALSE;
    }
    QImage& destination = *m_hDC->target;
    const QImage& from = *source->m_hDC->target;
    // Clip the copy against both images.
    QRect area(x, y, width, height);
    area = area.intersected(destination.rect());
    area = area.intersected(from.rect().translated(x - xSrc, y - ySrc));
    if (area.isEmpty()) {
        return TRUE;
    }
    const QImage converted =
        from.format() == destination.format() ? from : from.convertToFormat(destination.format());
    for (int row = area.top(); row <= area.bottom(); ++row) {
        const auto* src = reinterpret_cast<const QRgb*>(converted.constScanLine(row - y + ySrc));
        auto* dst = reinterpret_cast<QRgb*>(destination.scanLine(row));
        std::copy_n(src + (area.left() - x + xSrc), area.width(), dst + area.left());
    }
    return TRUE;
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
    if (m_hDC == nullptr || m_hDC->target == nullptr || icon == nullptr) {
        return FALSE;
    }
    // An icon is drawn at the system's icon size, whatever the size of its
    // image, so that callers can place it by SM_CXICON and SM_CYICON.
    const QRect target(x, y, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    QPainter painter(m_hDC->target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, icon->image);
    return TRUE;
}

COLORREF CDC::GetPixel(int x, int y) const {
    if (m_hDC == nullptr || m_hDC->target == nullptr || !m_hDC->target->rect().contains(x, y)) {
        return CLR_INVALID;
    }
    return platform::ToColorRef(m_hDC->target->pixel(x, y));
}

COLORREF CDC::SetPixel(int x, int y, COLORREF colour) {
    if (m_hDC == nullptr || m_hDC->target == nullptr || !m_hDC->target->rect().contains(x, y)) {
        return CLR_INVALID;
    }
    platform::PutPixel(*m_hDC->target, x, y, platform::ToQRgb(colour));
    return colour & 0x00FFFFFF;
}

int GetSystemMetrics(int index) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    switch (index) {
        case SM_CXICON:
        case SM_CYICON:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        case SM_CXSCREEN:
            return screen != nullptr ? screen->geometry().width() : 0;
        case SM_CYSCREEN:
            return screen != nullptr ? screen->geometry().height() : 0;
        default:
            return 0;
    }
}
