// The strip chart on a real widget: curves drawn in their colours where the
// history puts them, moving as time passes, and gaps where telemetry
// stopped.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cmath>
#include <functional>
#include <string_view>

#include "controls/CTrendChart.h"
#include "platform/ui/Afx.h"
#include "tests/support/Input.h"

using namespace tarvex;

namespace tarvex::controls::test {
namespace {

constexpr int kChartId = 1101;
constexpr std::array<std::string_view, 2> kStates = {"Stop", "Running"};

class ChartHost : public CDialog {
  public:
    ChartHost() : CDialog(Template(), nullptr) {}
    CTrendChart m_chart;

  protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_chart.MoveWindow(0, 0, 1024, 600);
        return TRUE;
    }
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kChartId, m_chart); }

  private:
    static const platform::DialogTemplate& Template() {
        static const platform::DialogTemplate tmpl = [] {
            platform::DialogTemplate t;
            t.cx = 700;
            t.cy = 400;
            t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
            t.caption = "Chart host";
            t.fontFace = "MS Shell Dlg";
            t.items = {{"Static", "", kChartId, 0, 0, 10, 10,
                        WS_CHILD | WS_VISIBLE | SS_BLACKFRAME | SS_NOTIFY, 0}};
            return t;
        }();
        return tmpl;
    }
};

void RunInChartHost(const std::function<void(ChartHost&)>& body) {
    ChartHost host;
    QTimer::singleShot(0, [&] {
        body(host);
        host.EndDialog(IDOK);
    });
    EXPECT_EQ(host.DoModal(), IDOK);
}

QRgb Rgb(Colour colour) {
    return qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// The columns of the plot of strip `index` that hold a pixel of `colour`.
std::vector<int> ColumnsWith(const QImage& image, int index, Colour colour) {
    const Rect plot = PlanTrendLayout(image.width(), image.height()).strips[index].plot;
    std::vector<int> columns;
    for (int x = plot.left; x < plot.right; ++x) {
        for (int y = plot.top; y < plot.bottom; ++y) {
            if ((image.pixel(x, y) & 0xFFFFFF) == (Rgb(colour) & 0xFFFFFF)) {
                columns.push_back(x);
                break;
            }
        }
    }
    return columns;
}

TrendFrame Frame(double rpm, double temperature, std::uint32_t state = 1) {
    TrendFrame frame;
    frame.rpm = rpm;
    frame.temperatureC = temperature;
    frame.throttlePercent = 40;
    frame.pumpVolts = 1.5;
    frame.engineState = state;
    frame.commandedPercent = 50;
    return frame;
}

TEST(TrendChartPixels, CurvesAppearInTheirColoursAndMoveLeftAsTimePasses) {
    TrendHistory history(2.0);
    for (int i = 0; i <= 100; ++i) {
        history.AppendFrame(i * 0.1, Frame(30000 + i * 50, 500));  // 0 .. 10 s
    }
    RunInChartHost([&](ChartHost& host) {
        host.m_chart.SetHistory(&history, kStates);
        host.m_chart.SetSpan(TrendSpan::Seconds30);
        host.m_chart.SetNow(10);
        const QImage before = host.m_chart.RenderClient();
        ASSERT_EQ(before.size(), QSize(1024, 600));
        const std::vector<int> rpmBefore = ColumnsWith(before, 0, kTrendRpmColour);
        ASSERT_FALSE(rpmBefore.empty()) << "no rpm curve";
        EXPECT_FALSE(ColumnsWith(before, 1, kTrendTemperatureColour).empty()) << "no temperature";
        EXPECT_FALSE(ColumnsWith(before, 2, kTrendCommandColour).empty())
            << "no commanded throttle";
        EXPECT_FALSE(ColumnsWith(before, 2, kTrendThrottleColour).empty())
            << "no reported throttle";
        EXPECT_FALSE(ColumnsWith(before, 3, kTrendPumpColour).empty()) << "no pump voltage";
        const Rect plot = PlanTrendLayout(1024, 600).strips[0].plot;
        // The last 30 s end at 10 s: the data covers the last third.
        EXPECT_GE(rpmBefore.front(), plot.left + (plot.right - plot.left) * 2 / 3 - 2);
        EXPECT_GE(rpmBefore.back(), plot.right - 3);

        // Ten seconds later, with no new frames, the curve has moved left
        // by a third of the plot and ends where the telemetry ended.
        host.m_chart.SetNow(20);
        const QImage after = host.m_chart.RenderClient();
        const std::vector<int> rpmAfter = ColumnsWith(after, 0, kTrendRpmColour);
        ASSERT_FALSE(rpmAfter.empty());
        const int third = (plot.right - plot.left) / 3;
        EXPECT_NEAR(rpmAfter.front(), rpmBefore.front() - third, 3);
        EXPECT_NEAR(rpmAfter.back(), rpmBefore.back() - third, 3);
    });
}

TEST(TrendChartPixels, SilentTelemetryShowsAsAGapNotAFlatLine) {
    TrendHistory history(2.0);
    for (int i = 0; i <= 50; ++i) {
        history.AppendFrame(i * 0.1, Frame(30000, 500));  // 0 .. 5 s
    }
    for (int i = 0; i <= 50; ++i) {
        history.AppendFrame(15 + i * 0.1, Frame(30000, 500));  // 15 .. 20 s
    }
    RunInChartHost([&](ChartHost& host) {
        host.m_chart.SetHistory(&history, kStates);
        host.m_chart.SetSpan(TrendSpan::Seconds30);
        host.m_chart.SetNow(20);
        const QImage image = host.m_chart.RenderClient();
        const Rect plot = PlanTrendLayout(1024, 600).strips[0].plot;
        const TimeWindow window{-10, 20};
        const int width = plot.right - plot.left;
        const std::vector<int> columns = ColumnsWith(image, 0, kTrendRpmColour);
        ASSERT_FALSE(columns.empty());
        const auto drawnAt = [&](double t) {
            const int x = TimeToX(t, window, plot.left, width);
            return std::find(columns.begin(), columns.end(), x) != columns.end();
        };
        EXPECT_TRUE(drawnAt(2.5));
        EXPECT_TRUE(drawnAt(17.5));
        for (const double t : {6.0, 8.0, 10.0, 12.0, 14.0}) {
            EXPECT_FALSE(drawnAt(t)) << "the silent stretch is drawn at " << t << " s";
        }
    });
}

TEST(TrendChartPixels, AnEmptyHistoryDrawsTheStripsWithoutCurves) {
    TrendHistory history(2.0);
    RunInChartHost([&](ChartHost& host) {
        host.m_chart.SetHistory(&history, kStates);
        host.m_chart.SetNow(5);
        const QImage image = host.m_chart.RenderClient();
        for (int i = 0; i < kTrendStripCount; ++i) {
            EXPECT_TRUE(ColumnsWith(image, i, kTrendStrips[i].curves[0].colour).empty()) << i;
            const Rect plot = PlanTrendLayout(1024, 600).strips[i].plot;
            EXPECT_EQ(image.pixel(plot.left + 5, plot.top + 5) & 0xFFFFFF,
                      Rgb(kTrendPlotBackground) & 0xFFFFFF);
        }
    });
}

// ---- The pointer: cursor, zoom, pan -------------------------------------------------

// A run of 0 .. 10 s at 10 frames a second: rpm 30000 + 50 a frame, the
// engine Running from 4 s on.
TrendHistory TenSeconds() {
    TrendHistory history(2.0);
    for (int i = 0; i <= 100; ++i) {
        history.AppendFrame(i * 0.1, Frame(30000 + i * 50, 500, i >= 40 ? 1 : 0));
    }
    return history;
}

// The x of time t on the chart as it stands.
int XOf(const CTrendChart& chart, double t) {
    const Rect plot = PlanTrendLayout(1024, 600).strips[0].plot;
    return TimeToX(t, chart.Window(), plot.left, plot.right - plot.left);
}

TEST(TrendChartPointer, TheCursorReadsEachCurveAndTheStateAtTheMomentUnderIt) {
    const TrendHistory history = TenSeconds();
    RunInChartHost([&](ChartHost& host) {
        CTrendChart& chart = host.m_chart;
        chart.SetHistory(&history, kStates);
        chart.SetWallClock(
            [](double t) { return "wall " + std::to_string(static_cast<int>(std::lround(t))); });
        chart.SetSpan(TrendSpan::Seconds30);
        chart.SetNow(10);
        EXPECT_EQ(chart.CursorText(), "");
        // The pointer comes in first: Qt makes the first move an enter.
        tarvex::test::Move(chart, QPoint(10, 10));
        QTest::qWait(20);
        struct Case {
            double t;
            std::string expected;
        };
        const auto startsWith = [&](const std::string& expected) {
            return chart.CursorText().compare(0, expected.size(), expected) == 0;
        };
        // Error code 0 is named by the owner's table; none was given here.
        for (const Case& c : {Case{5.0, "0:05.0  wall 5  Running  error 0  RPM 32500 rpm"},
                              Case{2.0, "0:02.0  wall 2  Stop  error 0  RPM 31000 rpm"}}) {
            tarvex::test::Move(chart, QPoint(XOf(chart, c.t), 100));
            // A pixel column is 30 ms here: the nearest sample is the frame at t.
            EXPECT_TRUE(tarvex::test::WaitUntil([&] { return startsWith(c.expected); }))
                << chart.CursorText();
        }
        EXPECT_NE(chart.CursorText().find("Temperature 500 C"), std::string::npos)
            << chart.CursorText();
        EXPECT_NE(chart.CursorText().find("Throttle commanded 50.0 % reported 40 %"),
                  std::string::npos)
            << chart.CursorText();
        // Before the run there is nothing to read.
        tarvex::test::Move(chart, QPoint(XOf(chart, -5), 100));
        EXPECT_TRUE(tarvex::test::WaitUntil([&] {
            return chart.CursorText().find("RPM -- rpm") != std::string::npos;
        })) << chart.CursorText();
        tarvex::test::Leave(chart);
        EXPECT_EQ(chart.CursorText(), "") << "off the chart, no cursor";
    });
}

TEST(TrendChartPointer, TheWheelZoomsAboutThePointerAndStopsFollowing) {
    const TrendHistory history = TenSeconds();
    RunInChartHost([&](ChartHost& host) {
        CTrendChart& chart = host.m_chart;
        chart.SetHistory(&history, kStates);
        chart.SetSpan(TrendSpan::Seconds30);
        chart.SetNow(10);
        const TimeWindow before = chart.Window();
        const Rect plot = PlanTrendLayout(1024, 600).strips[0].plot;
        const double centre =
            XToTime(tarvex::test::Centre(chart).x(), before, plot.left, plot.right - plot.left);
        tarvex::test::Wheel(chart, 120);
        const TimeWindow zoomed = chart.Window();
        EXPECT_FALSE(chart.Following());
        EXPECT_NEAR(zoomed.t1 - zoomed.t0, 0.8 * (before.t1 - before.t0), 1e-6)
            << "one notch narrows to four fifths";
        const double after =
            XToTime(tarvex::test::Centre(chart).x(), zoomed, plot.left, plot.right - plot.left);
        EXPECT_NEAR(after, centre, 0.05) << "the moment under the pointer stays under it";
        chart.SetNow(20);
        EXPECT_DOUBLE_EQ(chart.Window().t1, zoomed.t1) << "a zoomed window does not follow";
        const QImage image = chart.RenderClient();
        EXPECT_FALSE(image.isNull());
        chart.SetSpan(TrendSpan::Seconds30);
        EXPECT_TRUE(chart.Following());
        EXPECT_DOUBLE_EQ(chart.Window().t1, 20) << "choosing a span follows the present again";
    });
}

TEST(TrendChartPointer, ADragPansAndADoubleClickShowsTheWholeRun) {
    const TrendHistory history = TenSeconds();
    RunInChartHost([&](ChartHost& host) {
        CTrendChart& chart = host.m_chart;
        chart.SetHistory(&history, kStates);
        chart.SetSpan(TrendSpan::Seconds30);
        chart.SetNow(100);  // a run of 100 s, 30 s shown
        const TimeWindow before = chart.Window();
        const Rect plot = PlanTrendLayout(1024, 600).strips[0].plot;
        const double perPixel = (before.t1 - before.t0) / (plot.right - plot.left);
        tarvex::test::Press(chart, QPoint(500, 200));
        tarvex::test::Move(chart, QPoint(600, 200));
        EXPECT_TRUE(tarvex::test::WaitUntil([&] { return !chart.Following(); }));
        tarvex::test::Release(chart, QPoint(600, 200));
        const TimeWindow panned = chart.Window();
        EXPECT_FALSE(chart.Following());
        EXPECT_NEAR(panned.t0, before.t0 - 100 * perPixel, 1e-6) << "dragged right: earlier";
        EXPECT_NEAR(panned.t1 - panned.t0, before.t1 - before.t0, 1e-9);
        tarvex::test::Move(chart, QPoint(700, 200));
        QTest::qWait(50);
        EXPECT_DOUBLE_EQ(chart.Window().t0, panned.t0) << "released: moving no longer pans";
        QTest::mouseDClick(chart.GetWidget(), Qt::LeftButton, {}, QPoint(500, 200));
        EXPECT_DOUBLE_EQ(chart.Window().t0, 0);
        EXPECT_DOUBLE_EQ(chart.Window().t1, 100);
    });
}

}  // namespace
}  // namespace tarvex::controls::test
