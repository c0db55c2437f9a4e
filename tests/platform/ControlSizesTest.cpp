// Controls under fonts much larger than their template's: the text they show
// is never cut and the up-down arrows grow with their control. Checked on the
// real widgets' pixels.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include <cstring>
#include <optional>
#include <vector>

#include "TestDialog.h"

using namespace tarvex;

namespace tarvex::platform::test {
namespace {

// Character heights of the fonts that a panel's layout gives its controls
// from small screens to large ones.
constexpr LONG kCharacterHeights[] = {-9, -25, -32, -48, -96};

void MakeFont(CFont& font, LONG height) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "MS Shell Dlg");
    font.CreateFontIndirect(&lf);
}

CRect WindowRectIn(const CWnd& parent, const CWnd& child) {
    CRect r;
    child.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return r;
}

// The rows and columns of a picture that hold ink darker than `threshold`.
struct Ink {
    int top = -1;
    int bottom = -1;  // inclusive
    int left = -1;
    int right = -1;  // inclusive
    [[nodiscard]] bool Any() const { return top >= 0; }
};

Ink InkOf(const QImage& picture, QRect area, int threshold = 110) {
    Ink ink;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < threshold) {
                ink.top = ink.top < 0 ? y : ink.top;
                ink.bottom = y;
                ink.left = ink.left < 0 ? x : std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
        }
    }
    return ink;
}

TEST(ControlSizes, TheComboBoxFieldIsAsHighAsItsFontNeedsItsListKeepsTheGivenHeight) {
    DialogTemplate t = BasicTemplate();
    t.items = {Item("ComboBox", "", 1000, 7, 9, 54, 38, CBS_DROPDOWNLIST | WS_VSCROLL)};
    TestDialog dlg(t);
    dlg.running = [](TestDialog& d) {
        CWnd* box = d.GetDlgItem(1000);
        auto* widget = qobject_cast<QComboBox*>(box->GetWidget());
        ASSERT_NE(widget, nullptr);
        widget->addItem("COM3");
        widget->setCurrentIndex(0);
        for (const LONG height : kCharacterHeights) {
            CFont font;
            MakeFont(font, height);
            box->SetFont(&font, FALSE);
            // The layout places the box with a list of 160 pixels.
            box->MoveWindow(10, 10, 8 * -height, 160, FALSE);
            const int field = WindowRectIn(d, *box).Height();
            EXPECT_GE(field, QFontMetrics(widget->font()).height()) << height;
            EXPECT_GE(field, widget->sizeHint().height()) << height;
            EXPECT_EQ(widget->height(), field) << height;
            CRect dropped;
            box->SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
            EXPECT_EQ(dropped.Height(), 160) << height;
        }
        // The drop-down arrow is an arrow at the largest size, not a dot.
        const QImage shown = widget->grab().toImage();
        const Ink arrow = InkOf(
            shown, QRect(shown.width() * 4 / 5, 2, shown.width() / 5 - 2, shown.height() - 4));
        ASSERT_TRUE(arrow.Any());
        EXPECT_GE(arrow.right - arrow.left + 1, 11) << "arrow width";
        EXPECT_GE(arrow.bottom - arrow.top + 1, 5) << "arrow height";
        // A font given after the move fits the field too, in both directions.
        for (const LONG height : {-96, -9}) {
            CFont font;
            MakeFont(font, height);
            box->SetFont(&font, FALSE);
            EXPECT_EQ(widget->height(), widget->sizeHint().height()) << height;
            box->SetFont(nullptr, FALSE);
        }
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
}

// A label given less height than one line of its font shows the whole line:
// the ink of its text has the rows it has when the label is high enough.
TEST(ControlSizes, ALabelLowerThanItsLineLosesNoInk) {
    DialogTemplate t = BasicTemplate();
    t.items = {Item("Static", "Temp: gjpq", -1, 4, 4, 100, 8, SS_LEFT | WS_GROUP)};
    TestDialog dlg(t);
    dlg.running = [](TestDialog& d) {
        CWnd* label = d.GetWindow(GW_CHILD);
        ASSERT_NE(label, nullptr);
        for (const LONG height : {-25, -48, -96}) {
            CFont font;
            MakeFont(font, height);
            label->SetFont(&font, FALSE);
            const int line = QFontMetrics(label->GetWidget()->font()).height();
            label->MoveWindow(0, 0, 12 * -height, 2 * line, FALSE);
            const Ink whole = InkOf(label->GetWidget()->grab().toImage(), QRect(0, 0, 9999, 9999));
            ASSERT_TRUE(whole.Any()) << height;
            // As low as the panel's labels get at 1920 x 1080: 47 pixels for
            // a 48-pixel font, the same proportion for the others.
            const int low = -height * 47 / 48;
            label->MoveWindow(0, 0, 12 * -height, low, FALSE);
            EXPECT_EQ(WindowRectIn(d, *label).Height(), low) << "the label keeps its place";
            const Ink shown = InkOf(label->GetWidget()->grab().toImage(), QRect(0, 0, 9999, 9999));
            EXPECT_EQ(shown.bottom - shown.top, whole.bottom - whole.top)
                << "rows of ink lost at character height " << height;
        }
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
}

// The arrows fill a fair part of their halves at every size, as the
// platform's do, instead of staying a few pixels wide.
TEST(ControlSizes, UpDownArrowsGrowWithTheControl) {
    DialogTemplate t = BasicTemplate();
    t.items = {Item("msctls_updown32", "", 1030, 100, 10, 8, 14, UDS_ARROWKEYS)};
    TestDialog dlg(t);
    dlg.running = [](TestDialog& d) {
        CWnd* arrows = d.GetDlgItem(1030);
        for (const QSize size : {QSize(16, 28), QSize(58, 82), QSize(116, 164)}) {
            arrows->MoveWindow(0, 0, size.width(), size.height(), FALSE);
            const QImage picture = arrows->GetWidget()->grab().toImage();
            const int half = size.height() / 2;
            // Inside each half's bevel (a margin of 3 pixels).
            const Ink up = InkOf(picture, QRect(3, 3, size.width() - 6, half - 6));
            const Ink down = InkOf(picture, QRect(3, half + 3, size.width() - 6, half - 6));
            ASSERT_TRUE(up.Any() && down.Any()) << size.width();
            EXPECT_GE(up.right - up.left + 1, size.width() * 2 / 5) << size.width();
            EXPECT_GE(down.right - down.left + 1, size.width() * 2 / 5) << size.width();
            // Up points up: its widest row is at the bottom; down the reverse.
            const Ink upTip = InkOf(picture, QRect(3, up.top, size.width() - 6, 1));
            const Ink upBase = InkOf(picture, QRect(3, up.bottom, size.width() - 6, 1));
            EXPECT_LT(upTip.right - upTip.left, upBase.right - upBase.left) << size.width();
            const Ink downBase = InkOf(picture, QRect(3, down.top, size.width() - 6, 1));
            const Ink downTip = InkOf(picture, QRect(3, down.bottom, size.width() - 6, 1));
            EXPECT_LT(downTip.right - downTip.left, downBase.right - downBase.left) << size.width();
        }
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
}

// An icon control shows its whole image at the system icon size.
TEST(ControlSizes, AnIconControlShowsTheWholeImage) {
    // 64 x 64 in four quadrants: red, green / blue, black.
    std::vector<std::uint32_t> argb(64 * 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool right = x >= 32;
            const bool lower = y >= 32;
            argb[static_cast<std::size_t>(y * 64 + x)] = !lower
                                                             ? (!right ? 0xFFFF0000U : 0xFF00FF00U)
                                                             : (!right ? 0xFF0000FFU : 0xFF000000U);
        }
    }
    ASSERT_TRUE(RegisterIconResource(7001, 64, 64, argb.data()));
    DialogTemplate t = BasicTemplate();
    t.pointSize = 8;
    t.items = {Item("Static", "#7001", 1040, 11, 17, 20, 20, SS_ICON)};
    TestDialog dlg(t);
    dlg.running = [](TestDialog& d) {
        CWnd* icon = d.GetDlgItem(1040);
        const CRect place = WindowRectIn(d, *icon);
        EXPECT_EQ(place.Width(), GetSystemMetrics(SM_CXICON));
        EXPECT_EQ(place.Height(), GetSystemMetrics(SM_CYICON));
        const QImage shown = icon->GetWidget()->grab().toImage();
        const int w = shown.width();
        const int h = shown.height();
        struct Quadrant {
            QPoint at;
            QRgb colour;
        };
        for (const Quadrant& q : {Quadrant{{w / 4, h / 4}, qRgb(255, 0, 0)},
                                  Quadrant{{3 * w / 4, h / 4}, qRgb(0, 255, 0)},
                                  Quadrant{{w / 4, 3 * h / 4}, qRgb(0, 0, 255)},
                                  Quadrant{{3 * w / 4, 3 * h / 4}, qRgb(0, 0, 0)}}) {
            EXPECT_EQ(shown.pixel(q.at) & 0xFFFFFFU, q.colour & 0xFFFFFFU)
                << q.at.x() << "," << q.at.y();
        }
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
}

}  // namespace
}  // namespace tarvex::platform::test
