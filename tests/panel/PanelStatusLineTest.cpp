// The status line in the panel's layout: it sits in the free space between
// the port list and "Enable Ctrl", scaled like the other children, in the
// largest font up to the panel's in which the text it shows fits (wrapped) as
// the widget itself lays it out, at every window size and aspect ratio.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QWidget>
#include <cerrno>
#include <string>
#include <vector>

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

// A text given before the first layout (the panel has no font of its own
// yet, and is not measured against one) is shown at once, and the layout
// that follows fits it.
TEST(PanelStatusLine, TextGivenBeforeTheFirstLayoutIsShownAndFittedByIt) {
    RunPanel([&](CTarvexDlg& panel) {
        CRect laidOutFor;
        panel.GetClientRect(&laidOutFor);
        panel.m_font.DeleteObject();  // as before the first layout
        const std::string text = "SIM0: open, waiting for telemetry";
        panel.ShowStatusText(text);
        CWnd* line = panel.GetDlgItem(IDC_LINK_STATUS);
        ASSERT_NE(line, nullptr);
        CString shown;
        line->GetWindowText(shown);
        EXPECT_EQ(shown.str(), text);

        panel.m_rcClient = {0, 0, laidOutFor.Width(), laidOutFor.Height()};
        SendSize(panel, SIZE_MAXIMIZED, 1920, 1017);
        line->GetWindowText(shown);
        EXPECT_EQ(shown.str(), text);
        LOGFONT panelFont{};
        panel.m_font.GetLogFont(&panelFont);
        ASSERT_LT(panelFont.lfHeight, 0);
        const QWidget& widget = *line->GetWidget();
        const int pixels = widget.font().pixelSize();
        EXPECT_GE(pixels, panel::SmallestStatusHeight(-panelFont.lfHeight));
        EXPECT_LE(pixels, -panelFont.lfHeight);
        EXPECT_TRUE(FitsAt(widget, QString::fromStdString(text), pixels));
        EXPECT_TRUE(pixels == -panelFont.lfHeight ||
                    !FitsAt(widget, QString::fromStdString(text), pixels + 1))
            << pixels << " px could be larger";
    });
}

// Every text of the status table, for port names of the longest length
// shown whole, at sizes from 1024 x 600 to 3840 x 2160 and from 4:3 to 32:9:
// drawn inside the status line's box, in at least the smallest legible font,
// and that box under no other control. Only a system's message may be
// shortened, and only when nothing else fits.
TEST(PanelStatusLine, EveryTextShowsWholeInsideItsFreeBoxAtEverySize) {
    const std::pair<int, int> sizes[] = {{1024, 600}, {1024, 768},  {1280, 720},  {1280, 1024},
                                         {1366, 768}, {1600, 1200}, {1920, 1080}, {2560, 1080},
                                         {2133, 600}, {3840, 1080}, {2560, 1440}, {2880, 2160},
                                         {3840, 2160}};
    // The longest names shown whole; a name of such a length is a link name
    // (kernel names are short), made of words and digits, joined by hyphens
    // (where a line may break) or by underscores (where none may).
    const std::string names[] = {"bench-12-controller-left", "bench_12_controller_left"};
    using link_status::Phase;
    const auto t0 = link_status::Clock::now();
    const auto failed = [](OpenError why, int error) {
        link_status::Snapshot s;
        s.phase = Phase::OpenFailed;
        s.openError = why;
        s.systemError = error;
        return s;
    };
    const auto silent = [&](int seconds) {
        link_status::Snapshot s;
        s.phase = Phase::Open;
        s.receiving = true;
        s.lastFrame = t0 - std::chrono::seconds(seconds);
        return s;
    };
    // What may be shortened, and only at the smallest font: a system's
    // message in parentheses. Everything before it stays, and the panel's
    // own texts and advice are always shown whole.
    struct Text {
        std::string text;
        std::string keptAtLeast;  // empty: shown whole
    };
    std::vector<Text> texts = {{link_status::StatusText(true, "", {}, t0, false), ""}};
    for (const std::string& name : names) {
        ASSERT_EQ(name.size(), panel::kShownNameLength);
        const std::vector<Text> ofName = {
            {link_status::StatusText(false, name, failed(OpenError::AccessDenied, EACCES), t0,
                                     false),
             ""},
            {link_status::StatusText(false, name, failed(OpenError::InUse, EBUSY), t0, false), ""},
            {link_status::StatusText(false, name, failed(OpenError::AccessDenied, 0), t0, false),
             ""},
            {link_status::StatusText(false, name, failed(OpenError::Other, EIO), t0, false),
             name + ": cannot open ("},
            {link_status::StatusText(false, name, failed(OpenError::Other, ENOTTY), t0, false),
             name + ": cannot open ("},
            {name + ": opening", ""},
            {name + ": unplugged", ""},
            {name + ": open, waiting for telemetry", ""},
            {name + ": 100 frames/s", ""},
            {link_status::StatusText(false, name, silent(3599), t0, true), ""},
            {link_status::StatusText(false, name, silent(12), t0, false), ""},
        };
        texts.insert(texts.end(), ofName.begin(), ofName.end());
    }
    RunPanel([&](CTarvexDlg& panel) {
        CRect laidOutFor;
        panel.GetClientRect(&laidOutFor);
        for (const auto& [cx, cy] : sizes) {
            panel.m_rcClient = {0, 0, laidOutFor.Width(), laidOutFor.Height()};
            SendSize(panel, SIZE_RESTORED, cx, cy);
            laidOutFor = CRect(0, 0, cx, cy);
            CWnd* line = panel.GetDlgItem(IDC_LINK_STATUS);
            ASSERT_NE(line, nullptr);
            const CRect status = ChildRect(panel, IDC_LINK_STATUS);
            for (CWnd* other = panel.GetWindow(GW_CHILD); other != nullptr;
                 other = other->GetWindow(GW_HWNDNEXT)) {
                if (other == line || !other->IsWindowVisible()) {
                    continue;
                }
                CRect rect;
                other->GetWindowRect(&rect);  // a combo box without its list
                panel.ScreenToClient(&rect);
                const bool overlaps = status.left < rect.right && rect.left < status.right &&
                                      status.top < rect.bottom && rect.top < status.bottom;
                EXPECT_FALSE(overlaps)
                    << cx << " x " << cy << ": the status line lies under control "
                    << other->GetDlgCtrlID();
            }
            LOGFONT panelFont{};
            panel.m_font.GetLogFont(&panelFont);
            const int legible = panel::SmallestStatusHeight(-panelFont.lfHeight);
            for (const Text& t : texts) {
                SCOPED_TRACE(std::to_string(cx) + " x " + std::to_string(cy) + ": " + t.text);
                panel.ShowStatusText(t.text);
                const QWidget& widget = *line->GetWidget();
                CString shown;
                line->GetWindowText(shown);
                if (shown.str() != t.text) {
                    EXPECT_FALSE(t.keptAtLeast.empty()) << "shortened: " << shown.str();
                    EXPECT_EQ(shown.str().substr(0, t.keptAtLeast.size()), t.keptAtLeast);
                    EXPECT_EQ(widget.font().pixelSize(), legible) << "shortened above the floor";
                }
                EXPECT_GE(widget.font().pixelSize(), legible);
                EXPECT_TRUE(
                    FitsAt(widget, QString::fromStdString(shown.str()), widget.font().pixelSize()))
                    << "drawn beyond its box of " << widget.width() << " x " << widget.height()
                    << " at " << widget.font().pixelSize() << " px";
            }
        }
    });
}

}  // namespace
}  // namespace tarvex::panel_test
