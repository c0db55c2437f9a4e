// One paint of the trend window's strip chart with two minutes of telemetry
// at 100 frames a second behind it, at the window's first size and at the
// ends of the sizes it serves. Runs on Qt's offscreen platform inside a
// dialog's modal loop.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <array>
#include <string_view>

#include "bench/support/TrendChartHost.h"
#include "bench/support/TrendFrames.h"
#include "controls/CTrendChart.h"
#include "controls/TrendLogic.h"
#include "platform/ui/Afx.h"

using namespace tarvex;
using namespace tarvex::controls;

namespace {

using bench::ChartHost;
using bench::kStates;

ChartHost* g_host = nullptr;

TrendHistory& History() {
    static TrendHistory history = [] {
        TrendHistory h(2.0);
        for (int i = 0; i < 12000; ++i) {
            const double t = i * 0.01;
            h.AppendFrame(t, bench::SyntheticFrame(t, i < 500 ? 0 : (i < 1500 ? 1 : 2)));
        }
        return h;
    }();
    return history;
}

CTrendChart& ChartFor(benchmark::State& state) {
    CTrendChart& chart = g_host->m_chart;
    chart.MoveWindow(0, 0, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    chart.SetHistory(&History(), kStates);
    chart.SetSpan(TrendSpan::Minutes2);
    chart.SetNow(120);
    return chart;
}

// The chart's own paint: WM_PAINT into the window's pixels.
void BM_TrendPaint(benchmark::State& state) {
    CTrendChart& chart = ChartFor(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(chart.SendMessage(WM_PAINT));
    }
}
BENCHMARK(BM_TrendPaint)
    ->Args({900, 560})
    ->Args({1024, 600})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);

// Appending one frame to every curve, the work the panel does per frame
// whether the window is open or not.
void BM_TrendAppend(benchmark::State& state) {
    TrendHistory history(2.0);
    double t = 0;
    TrendFrame frame;
    for (auto _ : state) {
        t += 0.01;
        frame.rpm = t;
        history.AppendFrame(t, frame);
    }
}
BENCHMARK(BM_TrendAppend);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ChartHost host;
    g_host = &host;
    QTimer::singleShot(0, [&host] {
        benchmark::RunSpecifiedBenchmarks();
        host.EndDialog(IDOK);
    });
    host.DoModal();
    benchmark::Shutdown();
    return 0;
}
