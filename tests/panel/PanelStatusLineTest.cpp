// The status line in the panel's layout: it sits in the free space between
// the port list and "Enable Ctrl", scaled like the other children, in the
// largest font up to the panel's in which the text it shows fits (wrapped) as
// the widget itself lays it out, at every window size and aspect ratio.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QWidget>

#include "link/LinkStatus.h"
#include "panel/PanelLogic.h"
#include "tests/support/PanelHarness.h"

using namespace tarvex;

namespace tarvex::panel_test {
using namespace tarvex::test;
namespace {

TEST(PanelStatusLine, FitsBetweenThePortListAndEnableCtrlAtEverySize) {
    // Template size and common screens, then 4:3 to 32:9 at two heights.
    const std::pair<int, int> sizes[] = {{1920, 1017}, {1280, 770},  {1024, 740},  {800, 570},
                                         {640, 450},   {3840, 2100}, {396, 282},   {1440, 1080},
                                         {1920, 1080}, {2560, 1080}, {3840, 1080}, {800, 600},
                                         {1024, 600},  {1400, 600},  {2133, 600}};
    RunPanel([&](CTarvexDlg& panel) {
        CRect laidOutFor;
        panel.GetClientRect(&laidOutFor);
        for (const auto& [cx, cy] : sizes) {
            SCOPED_TRACE(std::to_string(cx) + " x " + std::to_string(cy));
            panel.m_rcClient = {0, 0, laidOutFor.Width(), laidOutFor.Height()};
            SendSize(panel, SIZE_RESTORED, cx, cy);
            laidOutFor = CRect(0, 0, cx, cy);

            CWnd* line = panel.GetDlgItem(IDC_LINK_STATUS);
            ASSERT_NE(line, nullptr);
            CRect port;
            panel.GetDlgItem(IDC_PORT)->GetWindowRect(&port);  // the box, without its list
            panel.ScreenToClient(&port);
            const CRect status = ChildRect(panel, IDC_LINK_STATUS);
            const CRect enable = ChildRect(panel, IDC_ENABLE_CTRL);
            EXPECT_GE(status.top, port.bottom) << "under the port list";
            EXPECT_LE(status.bottom, enable.top) << "above Enable Ctrl";
            EXPECT_EQ(status.left, enable.left);
            EXPECT_EQ(status.right, enable.right);

            // The widget's own word wrapping in the font it was given.
            QWidget* widget = line->GetWidget();
            CString shownText;
            line->GetWindowText(shownText);
            const QString longest = QString::fromStdString(shownText.str());
            ASSERT_FALSE(longest.isEmpty());
            const QRect needed = widget->fontMetrics().boundingRect(
                QRect(0, 0, widget->width(), 100000), Qt::AlignLeft | Qt::TextWordWrap, longest);
            LOGFONT shownFont{};
            panel.m_font.GetLogFont(&shownFont);
            if (widget->font().pixelSize() > panel::SmallestStatusHeight(-shownFont.lfHeight)) {
                EXPECT_LE(needed.width(), widget->width());
                EXPECT_LE(needed.height(), widget->height());
            }
            // Not needlessly small: a font one pixel larger would not fit.
            QFont larger = widget->font();
            larger.setPixelSize(larger.pixelSize() + 1);
            const QRect neededLarger = QFontMetrics(larger).boundingRect(
                QRect(0, 0, widget->width(), 100000), Qt::AlignLeft | Qt::TextWordWrap, longest);
            const bool largerFits = neededLarger.width() <= widget->width() &&
                                    neededLarger.height() <= widget->height();
            LOGFONT panelFont{};
            panel.m_font.GetLogFont(&panelFont);
            EXPECT_TRUE(!largerFits || larger.pixelSize() > -panelFont.lfHeight)
                << "font " << widget->font().pixelSize() << " px could be larger";
        }
    });
}

// Whether `text` fits `widget` wrapped as the widget lays it out, in its font
// at `pixels` pixels.
bool FitsAt(const QWidget& widget, const QString& text, int pixels) {
    QFont font = widget.font();
    font.setPixelSize(pixels);
    const QRect needed = QFontMetrics(font).boundingRect(QRect(0, 0, widget.width(), 100000),
                                                         Qt::AlignLeft | Qt::TextWordWrap, text);
    return needed.width() <= widget.width() && needed.height() <= widget.height();
}

// The status line's font, found from an estimate, against every height up to
// the other controls' tried in turn: boxes wide and flat, narrow and tall,
// and the size the panel is first shown at (before any size is sent), where
// the fit at the template size was left out.
TEST(PanelStatusLine, FontIsTheLargestThatFitsOfEveryHeightTried) {
    const std::pair<int, int> sizes[] = {{0, 0},      {1920, 1017}, {1917, 1013}, {1366, 705},
                                         {1000, 300}, {500, 1000},  {2560, 600},  {700, 900},
                                         {450, 320},  {3840, 2100}};
    RunPanel([&](CTarvexDlg& panel) {
        CRect laidOutFor;
        panel.GetClientRect(&laidOutFor);
        for (const auto& [cx, cy] : sizes) {
            if (cx != 0) {
                panel.m_rcClient = {0, 0, laidOutFor.Width(), laidOutFor.Height()};
                SendSize(panel, SIZE_RESTORED, cx, cy);
                laidOutFor = CRect(0, 0, cx, cy);
            }
            SCOPED_TRACE(std::to_string(laidOutFor.Width()) + " x " +
                         std::to_string(laidOutFor.Height()));
            CWnd* line = panel.GetDlgItem(IDC_LINK_STATUS);
            ASSERT_NE(line, nullptr);
            const QWidget& widget = *line->GetWidget();
            CString shownText;
            line->GetWindowText(shownText);
            const QString longest = QString::fromStdString(shownText.str());
            LOGFONT panelFont{};
            panel.m_font.GetLogFont(&panelFont);
            ASSERT_LT(panelFont.lfHeight, 0);
            int largestFitting = panel::SmallestStatusHeight(-panelFont.lfHeight);
            for (int pixels = largestFitting + 1; pixels <= -panelFont.lfHeight; ++pixels) {
                if (FitsAt(widget, longest, pixels)) {
                    largestFitting = pixels;
                }
            }
            EXPECT_EQ(widget.font().pixelSize(), largestFitting);
        }
    });
}

}  // namespace
}  // namespace tarvex::panel_test
