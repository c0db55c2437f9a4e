// The trend window as the operator has it, over a run read from a record:
// its lists take a font made from the window's size at each layout, as the
// chart's text does, and are as wide as their entries at every size; the
// time-base list puts the axis on the record's own wall clock.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <variant>

#include "controls/TrendLogic.h"
#include "panel/RecordedRun.h"
#include "panel/Trends.h"
#include "record/RecordRow.h"
#include "tests/support/ComboPick.h"

using namespace tarvex;

namespace tarvex::panel_test {
namespace {

// 2026-12-14T19:16:36.250Z: the record's first row.
constexpr std::int64_t kStartUtcMs = 1'797'275'796'250;

// 20 s of rows 100 ms apart, rpm rising by 10 a row.
std::unique_ptr<panel::RecordTrends> TwentySeconds() {
    std::string text(record::HeaderLine());
    for (int i = 0; i <= 200; ++i) {
        record::RecordRow row;
        row.elapsedMs = i * 100;
        row.sample.utc = record::Utc{std::chrono::milliseconds{kStartUtcMs + row.elapsedMs}};
        row.sample.frame = 1 + i % 6;
        row.sample.rpm = 30000 + 10 * i;
        row.sample.engineState = 3;
        text += record::RowLine(row);
    }
    std::istringstream in(text);
    auto read = panel::ReadRecordedRun(in, 202);
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<panel::RecordedRun>>(read));
    return std::make_unique<panel::RecordTrends>(
        std::move(std::get<std::unique_ptr<panel::RecordedRun>>(read)));
}

void RunInTrendWindow(const panel::TrendSource& source,
                      const std::function<void(panel::CTrendsDlg&)>& body) {
    panel::CTrendsDlg window(source, "Tarvex Trends - run.csv", true);
    QTimer::singleShot(0, [&] {
        body(window);
        window.EndDialog(IDOK);
    });
    EXPECT_EQ(window.DoModal(), IDOK);
}

CRect ClientOf(const CWnd& window) {
    CRect client;
    window.GetClientRect(&client);
    return client;
}

// Resizes the window as the operator's drag does, and waits for the layout.
bool ResizeClient(panel::CTrendsDlg& window, int width, int height) {
    window.GetWidget()->resize(width, height);
    return QTest::qWaitFor([&] {
        const CRect client = ClientOf(window);
        return client.Width() == width && client.Height() == height;
    });
}

CRect RectIn(const CWnd& parent, const CWnd& child) {
    CRect rect;
    child.GetWindowRect(&rect);
    parent.ScreenToClient(&rect);
    return rect;
}

LONG FontHeight(const CWnd& window) {
    LOGFONT lf{};
    if (const CFont* font = window.GetFont()) {
        font->GetLogFont(&lf);
    }
    return lf.lfHeight;
}

TEST(TrendsWindow, ListsGrowWithTheWindowAndHoldTheirEntries) {
    const auto trends = TwentySeconds();
    RunInTrendWindow(*trends, [&](panel::CTrendsDlg& window) {
        struct Size {
            int width;
            int height;
        };
        LONG smallFont = 0;
        for (const Size size : {Size{480, 320}, Size{1920, 1080}}) {
            ASSERT_TRUE(ResizeClient(window, size.width, size.height)) << size.width;
            const std::string at = std::to_string(size.width) + "x" + std::to_string(size.height);
            const int font = controls::PlanTrendLayout(size.width, size.height).fontHeight;
            CRect previous;
            for (CComboBox* list : {&window.m_cbSpan, &window.m_cbTimeBase}) {
                EXPECT_EQ(FontHeight(*list), -font) << at;
                auto* box = qobject_cast<QComboBox*>(list->GetWidget());
                ASSERT_NE(box, nullptr);
                const CRect rect = RectIn(window, *list);
                EXPECT_GE(rect.Height(), font) << at << ": the box is lower than its text";
                const QFontMetrics metrics(box->font());
                for (int i = 0; i < box->count(); ++i) {
                    EXPECT_GT(rect.Width(), metrics.horizontalAdvance(box->itemText(i)) + font)
                        << at << ": '" << box->itemText(i).toStdString() << "' does not fit";
                }
                EXPECT_GE(rect.left, previous.right) << at << ": the lists overlap";
                previous = rect;
            }
            const CRect chart = RectIn(window, window.m_chart);
            EXPECT_GE(chart.top, RectIn(window, window.m_cbSpan).bottom) << at;
            EXPECT_GE(chart.top, RectIn(window, window.m_cbTimeBase).bottom) << at;
            EXPECT_LE(chart.right, size.width) << at;
            EXPECT_GE(chart.right, size.width - font) << at << ": the chart leaves a strip";
            EXPECT_GE(chart.bottom, size.height - font) << at;
            if (smallFont == 0) {
                smallFont = -FontHeight(window.m_cbSpan);
            }
        }
        EXPECT_GE(-FontHeight(window.m_cbSpan), 2 * smallFont) << "maximised, the lists stay small";
    });
}

TEST(TrendsWindow, TheTimeBaseListPutsTheAxisOnTheRecordsWallClock) {
    const auto trends = TwentySeconds();
    RunInTrendWindow(*trends, [&](panel::CTrendsDlg& window) {
        ASSERT_TRUE(ResizeClient(window, 1280, 800));
        auto* list = qobject_cast<QComboBox*>(window.m_cbTimeBase.GetWidget());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->currentText().toStdString(), "Run time");
        EXPECT_EQ(window.m_chart.AxisTicks().front().text, "0:00");

        ASSERT_TRUE(test::PickWithTheMouse(*list, 1));
        EXPECT_EQ(window.m_chart.TimeBase(), controls::TimeBase::WallClock);
        const std::vector<controls::AxisTick> ticks = window.m_chart.AxisTicks();
        ASSERT_GE(ticks.size(), 3U);
        // Each label reads the time of day the record's rows hold there, on
        // a whole second of the wall clock (not of the run).
        for (const controls::AxisTick& tick : ticks) {
            const std::string utc = trends->WallClockText(tick.t);
            ASSERT_EQ(utc.size(), 24U) << tick.t;
            EXPECT_EQ(utc.substr(11, 8), tick.text) << utc;
            EXPECT_EQ(utc.substr(19), ".000Z") << utc;
            // The run started at .250 of a second: the wall clock's whole
            // seconds stand 0.75 s after the run's.
            EXPECT_NEAR(std::fmod(tick.t, 1.0), 0.75, 1e-9) << tick.t;
        }

        ASSERT_TRUE(test::PickWithTheMouse(*list, 0));
        EXPECT_EQ(window.m_chart.TimeBase(), controls::TimeBase::RunTime);
        EXPECT_EQ(window.m_chart.AxisTicks().front().text, "0:00");
    });
}

TEST(TrendsWindow, TheLiveHistoryReadsTheWallClockOfNow) {
    const panel::PanelTrends live;
    const auto before = std::chrono::floor<std::chrono::milliseconds>(
        std::chrono::system_clock::now() - std::chrono::seconds(1));
    const std::string now = live.WallClockText(live.Now());
    const auto after = std::chrono::ceil<std::chrono::milliseconds>(
        std::chrono::system_clock::now() + std::chrono::seconds(1));
    EXPECT_GE(now, record::UtcText(before));
    EXPECT_LE(now, record::UtcText(after));
    ASSERT_TRUE(live.UtcOffsetMs(0).has_value());
}

}  // namespace
}  // namespace tarvex::panel_test
