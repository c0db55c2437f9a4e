// Drawing, pixel by pixel: fills and lines exclude their right and bottom
// edges and end points, text is centred and clipped, copies are exact, and a
// window's own paint reaches the screen unchanged.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cstdlib>
#include <cstring>

#include "TestDialog.h"
#include "platform/ui/qt/GdiObjects.h"

using namespace tarvex;

namespace tarvex::platform::test {
namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(180, 180, 180);

// A bold italic font of `face` and height (negative: the character's,
// positive: the cell's).
LOGFONT BoldItalic(const char* face, LONG height) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = 1;
    std::strcpy(lf.lfFaceName, face);
    return lf;
}

// A memory context with a bitmap of the given size, filled with grey.
class Canvas : public ::testing::Test {
  protected:
    void Make(int w, int h) {
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, w, h));
        old = dc.SelectObject(&bitmap);
        ASSERT_NE(old, nullptr);
        dc.FillSolidRect(0, 0, w, h, kGrey);
    }
    void TearDown() override {
        if (old != nullptr) {
            dc.SelectObject(old);
        }
    }
    // Positions whose colour differs from grey, as a bounding box.
    QRect Touched(int w, int h) {
        QRect box;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (dc.GetPixel(x, y) != kGrey) {
                    box = box.united(QRect(x, y, 1, 1));
                }
            }
        }
        return box;
    }
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
};

TEST_F(Canvas, NewBitmapStartsBlackAndRefusesEmptySizes) {
    CDC probe;
    probe.CreateCompatibleDC(nullptr);
    CBitmap fresh, empty, flat;
    ASSERT_TRUE(fresh.CreateCompatibleBitmap(&probe, 3, 2));
    EXPECT_FALSE(empty.CreateCompatibleBitmap(&probe, 0, 5));
    EXPECT_FALSE(flat.CreateCompatibleBitmap(&probe, 5, -1));
    CBitmap* before = probe.SelectObject(&fresh);
    EXPECT_EQ(probe.GetPixel(2, 1), kBlack);
    EXPECT_EQ(probe.GetPixel(3, 1), CLR_INVALID);
    probe.SelectObject(before);
}

TEST_F(Canvas, LinesIncludeTheStartAndExcludeTheEndPoint) {
    Make(12, 12);
    dc.MoveTo(1, 1);
    dc.LineTo(6, 1);  // default pen: 1 pixel, black
    EXPECT_EQ(dc.GetPixel(1, 1), kBlack);
    EXPECT_EQ(dc.GetPixel(5, 1), kBlack);
    EXPECT_EQ(dc.GetPixel(6, 1), kGrey);
    dc.LineTo(6, 6);  // continues from the previous end
    EXPECT_EQ(dc.GetPixel(6, 1), kBlack);
    EXPECT_EQ(dc.GetPixel(6, 5), kBlack);
    EXPECT_EQ(dc.GetPixel(6, 6), kGrey);
    dc.MoveTo(0, 11);
    dc.LineTo(4, 7);  // diagonal: 4 pixels, not the fifth
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dc.GetPixel(i, 11 - i), kBlack) << i;
    }
    EXPECT_EQ(dc.GetPixel(4, 7), kGrey);
    // The classic outline of a W x H area shows only its top row and left column.
    dc.FillSolidRect(0, 0, 12, 12, kGrey);
    dc.MoveTo(0, 0);
    dc.LineTo(12, 0);
    dc.LineTo(12, 12);
    dc.LineTo(0, 12);
    dc.LineTo(0, 0);
    EXPECT_EQ(Touched(12, 12), QRect(0, 0, 12, 12));
    EXPECT_EQ(dc.GetPixel(11, 0), kBlack);
    EXPECT_EQ(dc.GetPixel(0, 11), kBlack);
    EXPECT_EQ(dc.GetPixel(11, 11), kGrey);
    EXPECT_EQ(dc.GetPixel(1, 1), kGrey);
}

TEST_F(Canvas, FillsAndRectanglesExcludeRightColumnAndBottomRow) {
    Make(10, 10);
    CBrush green(RGB(80, 255, 80));
    const CRect r(1, 2, 4, 6);
    dc.FillRect(&r, &green);
    EXPECT_EQ(Touched(10, 10), QRect(1, 2, 3, 4));
    EXPECT_EQ(dc.GetPixel(1, 2), RGB(80, 255, 80));
    const CRect inverted(5, 5, 3, 3);
    dc.FillRect(&inverted, &green);
    EXPECT_EQ(Touched(10, 10), QRect(1, 2, 3, 4));

    dc.FillSolidRect(0, 0, 10, 10, kGrey);
    dc.Rectangle(2, 2, 7, 6);  // black pen, white brush
    EXPECT_EQ(Touched(10, 10), QRect(2, 2, 5, 4));
    EXPECT_EQ(dc.GetPixel(2, 2), kBlack);
    EXPECT_EQ(dc.GetPixel(6, 5), kBlack);
    EXPECT_EQ(dc.GetPixel(3, 3), kWhite);
    EXPECT_EQ(dc.GetPixel(7, 3), kGrey);
}

TEST_F(Canvas, TextIsCentredOnOneLineAndClippedToItsRectangle) {
    Make(120, 60);
    const LOGFONT lf = BoldItalic("Times New Roman", 15);
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    CFont* previous = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kWhite);
    CRect area(10, 10, 110, 50);
    dc.DrawText(CString("Hi"), &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const QRect ink = Touched(120, 60);
    ASSERT_FALSE(ink.isEmpty());
    const QPointF inkCentre = QRectF(ink).center();
    EXPECT_NEAR(inkCentre.x(), 60.0, 3.0);
    EXPECT_NEAR(inkCentre.y(), 30.0, 4.0);

    // Far too long for its rectangle: cut at the edges, nothing outside.
    dc.FillSolidRect(0, 0, 120, 60, kGrey);
    dc.SetBkMode(TRANSPARENT);
    CRect narrow(40, 20, 80, 40);
    dc.DrawText(CString("Throttle Stick Throttle Stick"), &narrow,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const QRect cut = Touched(120, 60);
    EXPECT_TRUE(QRect(40, 20, 40, 20).contains(cut)) << cut.x() << "," << cut.width();
    EXPECT_GE(cut.width(), 38);  // the text does reach both edges
    dc.SelectObject(previous);
}

// Text larger than Qt's glyph cache takes, as the tiles' captions are, is
// drawn from the glyphs' coverage rather than their outlines: its ink lies
// where Qt's own drawing of the outlines puts it, in the text colour, and is
// cut at the rectangle's edges.
TEST_F(Canvas, LargeTextInksWhereQtsOwnDrawingDoesInItsColourAndIsClipped) {
    constexpr int kWidth = 400;
    constexpr int kHeight = 140;
    constexpr COLORREF kRed = RGB(200, 0, 0);
    Make(kWidth, kHeight);
    const LOGFONT lf = BoldItalic("Times New Roman", 100);  // a font of some 90 pixels
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    const QFont& q = font.m_hObject->font;
    ASSERT_GT(q.pixelSize(), 64);
    CFont* previous = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kRed);
    CRect area(0, 0, kWidth, kHeight);
    dc.DrawText(CString("Start"), &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

    // Qt's own drawing of the same line, on the same baseline.
    QImage expected(kWidth, kHeight, QImage::Format_RGB32);
    expected.fill(QColor(180, 180, 180));
    {
        const QFontMetrics metrics(q);
        const int top = (kHeight - (metrics.ascent() + metrics.descent())) / 2;
        QPainter painter(&expected);
        painter.setFont(q);
        painter.setPen(QColor(200, 0, 0));
        painter.drawText(
            QPoint((kWidth - metrics.horizontalAdvance("Start")) / 2, top + metrics.ascent()),
            "Start");
    }
    QRect expectedInk;
    int inked = 0;
    int farApart = 0;  // pixels whose coverage differs by more than half
    int fullRed = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const QRgb want = expected.pixel(x, y);
            const COLORREF got = dc.GetPixel(x, y);
            if (want != qRgb(180, 180, 180)) {
                expectedInk = expectedInk.united(QRect(x, y, 1, 1));
                ++inked;
            }
            farApart += std::abs(qGreen(want) - GetGValue(got)) > 90 ? 1 : 0;
            fullRed += got == kRed ? 1 : 0;
            EXPECT_EQ(GetBValue(got), GetGValue(got)) << "not a shade of the text colour";
        }
    }
    const QRect ink = Touched(kWidth, kHeight);
    ASSERT_GT(inked, 2000);
    EXPECT_LE(std::abs(ink.left() - expectedInk.left()), 1);
    EXPECT_LE(std::abs(ink.right() - expectedInk.right()), 1);
    EXPECT_LE(std::abs(ink.top() - expectedInk.top()), 1);
    EXPECT_LE(std::abs(ink.bottom() - expectedInk.bottom()), 1);
    EXPECT_LT(farApart, inked / 20) << "the glyphs are not where Qt draws them";
    EXPECT_GT(fullRed, inked / 2);

    dc.FillSolidRect(0, 0, kWidth, kHeight, kGrey);
    CRect narrow(150, 30, 250, 110);
    dc.DrawText(CString("Start"), &narrow, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const QRect cut = Touched(kWidth, kHeight);
    EXPECT_TRUE(QRect(150, 30, 100, 80).contains(cut)) << cut.x() << "," << cut.width();
    EXPECT_GE(cut.width(), 98);  // the text does reach both edges
    dc.SelectObject(previous);
}

TEST_F(Canvas, OpaqueTextPaintsItsBackgroundTransparentDoesNot) {
    Make(60, 30);
    CRect area(0, 0, 60, 30);
    dc.SetBkColor(RGB(0, 0, 255));
    dc.DrawText(CString("a"), &area, DT_LEFT | DT_SINGLELINE);  // opaque by default
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(0, 0, 255));
    dc.FillSolidRect(0, 0, 60, 30, kGrey);
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(CString("a"), &area, DT_LEFT | DT_SINGLELINE);
    EXPECT_EQ(dc.GetPixel(0, 0), kGrey);
}

TEST_F(Canvas, BitBltCopiesExactlyAndClips) {
    Make(8, 8);
    CDC source;
    source.CreateCompatibleDC(&dc);
    CBitmap pattern;
    pattern.CreateCompatibleBitmap(&dc, 4, 4);
    CBitmap* before = source.SelectObject(&pattern);
    source.FillSolidRect(0, 0, 4, 4, RGB(1, 2, 3));
    source.SetPixel(3, 3, RGB(9, 8, 7));
    EXPECT_TRUE(dc.BitBlt(6, 6, 4, 4, &source, 0, 0, SRCCOPY));  // partly outside
    EXPECT_EQ(Touched(8, 8), QRect(6, 6, 2, 2));
    EXPECT_EQ(dc.GetPixel(6, 6), RGB(1, 2, 3));
    EXPECT_TRUE(dc.BitBlt(0, 0, 4, 4, &source, 0, 0, SRCCOPY));
    EXPECT_EQ(dc.GetPixel(3, 3), RGB(9, 8, 7));
    source.SelectObject(before);
}

struct HeightCase {
    LONG lfHeight;
    bool cellHeight;  // positive heights name the cell, negative the character
    bool hinted;      // small text keeps the system's hinting, large is drawn unhinted
};

TEST(Font, HeightSignRuleWeightItalicAndFaceResolve) {
    const HeightCase cases[] = {{-20, false, true},  {-23, false, true}, {-24, false, false},
                                {-48, false, false}, {20, true, true},   {15, true, true},
                                {45, true, false},   {66, true, false},  {104, true, false}};
    for (const HeightCase& c : cases) {
        const LOGFONT lf = BoldItalic("MS Shell Dlg", c.lfHeight);
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        const QFont& q = font.m_hObject->font;
        const QFontMetrics m(q);
        if (c.cellHeight) {
            // The largest size whose cell fits: one pixel more and it does not.
            EXPECT_LE(m.ascent() + m.descent(), c.lfHeight);
            EXPECT_GE(m.ascent() + m.descent(), c.lfHeight - 2);
            QFont larger = q;
            larger.setPixelSize(q.pixelSize() + 1);
            const QFontMetrics above(larger);
            EXPECT_GT(above.ascent() + above.descent(), c.lfHeight) << "cell " << c.lfHeight;
        } else {
            EXPECT_EQ(q.pixelSize(), -c.lfHeight);
        }
        EXPECT_EQ(q.hintingPreference(),
                  c.hinted ? QFont::PreferDefaultHinting : QFont::PreferNoHinting)
            << "height " << c.lfHeight;
        EXPECT_EQ(q.weight(), QFont::Bold);
        EXPECT_TRUE(q.italic());
        EXPECT_EQ(QFontInfo(q).family(), "Liberation Sans");
        LOGFONT back{};
        EXPECT_EQ(font.GetLogFont(&back), static_cast<int>(sizeof(LOGFONT)));
        EXPECT_EQ(back.lfHeight, c.lfHeight);
        EXPECT_STREQ(back.lfFaceName, "MS Shell Dlg");
    }
    LOGFONT serif{};
    std::strcpy(serif.lfFaceName, "Times New Roman");
    CFont times;
    times.CreateFontIndirect(&serif);  // height 0: the default height
    EXPECT_EQ(QFontInfo(times.m_hObject->font).family(), "Liberation Serif");
    EXPECT_GT(times.m_hObject->font.pixelSize(), 0);
    EXPECT_TRUE(times.DeleteObject());
    EXPECT_FALSE(times.DeleteObject());
}

// A control that paints itself: a fill and an outline through a paint context.
class PaintedStatic : public CStatic {
  public:
    COLORREF fill = RGB(255, 0, 0);
    int paints = 0;

  protected:
    void OnPaint() {
        CPaintDC dc(this);
        ++paints;
        CRect rc;
        GetClientRect(&rc);
        CBrush brush(fill);
        dc.FillRect(&rc, &brush);
        dc.MoveTo(0, 0);
        dc.LineTo(rc.right, 0);
        dc.LineTo(rc.right, rc.bottom);
        dc.LineTo(0, rc.bottom);
        dc.LineTo(0, 0);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PaintedStatic, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(WindowPaint, OwnPaintReachesTheScreenPixelForPixel) {
    DialogTemplate t = BasicTemplate();
    t.items = {Item("Static", "", 1005, 7, 40, 54, 39, SS_NOTIFY | SS_BLACKFRAME | WS_DISABLED)};
    TestDialog dlg(t);
    PaintedStatic tile;
    dlg.exchange = [&](CDataExchange* dx) { DDX_Control(dx, 1005, tile); };
    QImage first, second;
    CRect rc;
    dlg.running = [&](TestDialog& d) {
        tile.GetClientRect(&rc);
        first = tile.RenderClient();
        tile.fill = kGrey;
        tile.Invalidate();
        second = tile.RenderClient();
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
    ASSERT_EQ(first.width(), rc.Width());
    ASSERT_EQ(first.height(), rc.Height());
    EXPECT_EQ(first.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(first.pixel(rc.Width() - 1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(first.pixel(0, rc.Height() - 1), qRgb(0, 0, 0));
    EXPECT_EQ(first.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(first.pixel(rc.Width() - 1, rc.Height() - 1), qRgb(255, 0, 0));
    EXPECT_EQ(second.pixel(rc.Width() / 2, rc.Height() / 2), qRgb(180, 180, 180));
    EXPECT_GE(tile.paints, 2);
}

// A context that is still drawing when a paint event comes between keeps its
// surface: the paint shows the control's own pixels, the context's late
// drawing touches nothing that is gone, and the next paint is whole again.
TEST(WindowPaint, APaintWhileAContextDrawsLeavesBothWhole) {
    DialogTemplate t = BasicTemplate();
    t.items = {Item("Static", "", 1005, 7, 40, 54, 39, SS_NOTIFY | SS_BLACKFRAME | WS_DISABLED)};
    TestDialog dlg(t);
    PaintedStatic tile;
    dlg.exchange = [&](CDataExchange* dx) { DDX_Control(dx, 1005, tile); };
    QImage during, after;
    CRect rc;
    dlg.running = [&](TestDialog& d) {
        tile.GetClientRect(&rc);
        {
            CPaintDC late(&tile);
            during = tile.RenderClient();
            late.FillSolidRect(0, 0, rc.Width(), rc.Height(), kWhite);
        }
        tile.fill = RGB(0, 0, 255);
        tile.Invalidate();
        after = tile.RenderClient();
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
    ASSERT_EQ(during.size(), QSize(rc.Width(), rc.Height()));
    ASSERT_EQ(after.size(), QSize(rc.Width(), rc.Height()));
    EXPECT_EQ(during.pixel(rc.Width() / 2, rc.Height() / 2), qRgb(255, 0, 0));
    EXPECT_EQ(after.pixel(rc.Width() / 2, rc.Height() / 2), qRgb(0, 0, 255));
    EXPECT_EQ(after.pixel(0, 0), qRgb(0, 0, 0));
}

// An icon from an image file's bytes: PNG (read by name) and the formats that
// are left to the reader's guess give the same pixels; bytes that are no
// whole image are refused.
TEST(Icon, FileBytesOfEveryFormatGiveTheSamePixels) {
    QImage source(8, 4, QImage::Format_ARGB32);
    source.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 4; ++y) {
        for (int x = 4; x < 8; ++x) {
            source.setPixel(x, y, qRgb(0, 0, 255));
        }
    }
    const auto encode = [&](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(source.save(&buffer, format)) << format;
        return bytes;
    };
    struct Case {
        const char* format;
        UINT id;
    };
    for (const Case& c : {Case{"PNG", 9101}, Case{"BMP", 9102}, Case{"XPM", 9103}}) {
        const QByteArray bytes = encode(c.format);
        ASSERT_TRUE(RegisterIconResource(c.id, reinterpret_cast<const unsigned char*>(bytes.data()),
                                         static_cast<std::size_t>(bytes.size())))
            << c.format;
        HICON icon = LoadIconResource(c.id);
        ASSERT_NE(icon, nullptr) << c.format;
        ASSERT_EQ(icon->image.size(), QSize(8, 4)) << c.format;
        EXPECT_EQ(icon->image.pixel(0, 0), qRgb(255, 0, 0)) << c.format;
        EXPECT_EQ(icon->image.pixel(7, 3), qRgb(0, 0, 255)) << c.format;
    }

    QByteArray cutShort = encode("PNG");
    cutShort.truncate(cutShort.size() / 2);
    const QByteArray signatureOnly = cutShort.left(8);
    const QByteArray noImage("not an image at all");
    for (const QByteArray& bytes : {cutShort, signatureOnly, noImage}) {
        EXPECT_FALSE(RegisterIconResource(9110,
                                          reinterpret_cast<const unsigned char*>(bytes.data()),
                                          static_cast<std::size_t>(bytes.size())))
            << bytes.size() << " bytes";
    }
    EXPECT_EQ(LoadIconResource(9110), nullptr);
}

TEST(Icon, DrawIconPlacesTheImageAndSystemMetricsGiveItsSize) {
    std::vector<std::uint32_t> pixels(32 * 32, 0xFF00FF00);
    ASSERT_TRUE(RegisterIconResource(9001, 32, 32, pixels.data()));
    EXPECT_FALSE(RegisterIconResource(9001, 32, 32, pixels.data()));  // taken
    HICON icon = LoadIconResource(9001);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconResource(9002), nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, 40, 40);
    CBitmap* old = dc.SelectObject(&bmp);
    dc.DrawIcon(-15, -15, icon);
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(dc.GetPixel(16, 16), RGB(0, 255, 0));
    EXPECT_EQ(dc.GetPixel(17, 17), kBlack);

    // A larger image is drawn at the system's icon size.
    std::vector<std::uint32_t> large(64 * 64, 0xFF0000FF);
    ASSERT_TRUE(RegisterIconResource(9005, 64, 64, large.data()));
    dc.FillSolidRect(0, 0, 40, 40, kBlack);
    dc.DrawIcon(4, 4, LoadIconResource(9005));
    EXPECT_EQ(dc.GetPixel(4, 4), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(35, 35), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(36, 36), kBlack);
    EXPECT_EQ(dc.GetPixel(3, 20), kBlack);
    dc.SelectObject(old);

    RegisterStringResource(9003, "&About...");
    CString text;
    EXPECT_TRUE(LoadStringResource(9003, text));
    EXPECT_EQ(text.str(), "&About...");
    EXPECT_FALSE(LoadStringResource(9004, text));
    EXPECT_TRUE(text.IsEmpty());
}

}  // namespace
}  // namespace tarvex::platform::test
