// The strip chart on a real widget: curves drawn in their colours where the
// history puts them, moving as time passes, and gaps where telemetry
// stopped.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <string_view>

#include "controls/CTrendChart.h"
#include "platform/ui/Afx.h"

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
            t.items = {
                {"Static", "", kChartId, 0, 0, 10, 10, WS_CHILD | WS_VISIBLE | SS_BLACKFRAME, 0}};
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

}  // namespace
}  // namespace tarvex::controls::test
