// A long recorded run in the trend window: a record of one million rows
// (about 2.8 hours at 100 frames a second) is written to a temporary file,
// then opened as --view opens it, and the chart is drawn on the whole run,
// zoomed to a minute and panned by half of it. Prints the file's size, the
// time to open it, the growth of the peak resident memory while opening, and
// the time of each redraw (the best of several). Linux: the peak comes from
// getrusage.
//
// usage: bench_record_view [rows]
#include <sys/resource.h>

#include <QApplication>
#include <QTimer>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "bench/support/TrendChartHost.h"
#include "controls/CTrendChart.h"
#include "panel/RecordedRun.h"
#include "platform/ui/Afx.h"
#include "record/RecordRow.h"

using namespace tarvex;

namespace {

using bench::ChartHost;
using bench::kStates;

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void WriteRecord(const std::filesystem::path& path, long rows) {
    std::ofstream out(path, std::ios::binary);
    out << record::HeaderLine();
    record::RecordRow row;
    const auto start = record::Utc{std::chrono::milliseconds{1'800'000'000'000}};
    for (long i = 0; i < rows; ++i) {
        const double t = static_cast<double>(i) * 0.01;
        row.elapsedMs = i * 10;
        row.sample.utc = start + std::chrono::milliseconds{row.elapsedMs};
        row.sample.frame = 1 + i % 6;
        row.sample.engineState = i < 500 ? 0 : (i < 1500 ? 1 : 2);
        row.sample.rpm = 10 * static_cast<std::int64_t>(6000 + 4000 * std::sin(t / 7));
        row.sample.temperature = static_cast<std::int64_t>(600 + 50 * std::sin(t / 3));
        row.sample.pumpVoltage = static_cast<std::int64_t>(20 + 10 * std::sin(t));
        row.sample.throttlePercent = static_cast<std::int64_t>(50 + 40 * std::sin(t / 5));
        row.throttleCmd = 500;
        row.modeCmd = 3;
        out << record::RowLine(row);
    }
}

// The best of `rounds` paints of the chart as it stands, in milliseconds.
double BestPaintMs(CTrendChart& chart, int rounds) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        chart.Invalidate(FALSE);
        const auto start = std::chrono::steady_clock::now();
        chart.SendMessage(WM_PAINT);
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - start) * 1000);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::stol(argv[1]) : 1'000'000;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tarvex-bench-" + std::to_string(rows) + ".csv");
    WriteRecord(path, rows);
    std::printf("record: %ld rows, %.1f MB\n", rows,
                static_cast<double>(std::filesystem::file_size(path)) / 1e6);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long peakBefore = PeakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    auto loaded = panel::LoadRecordedRun(path.string());
    const double openSeconds = Seconds(std::chrono::steady_clock::now() - start);
    const long peakAfter = PeakKilobytes();
    std::filesystem::remove(path);
    if (auto* fault = std::get_if<std::string>(&loaded)) {
        std::fprintf(stderr, "%s\n", fault->c_str());
        return 1;
    }
    const panel::RecordedRun& run = *std::get<std::unique_ptr<panel::RecordedRun>>(loaded);
    std::printf("open: %.2f s, peak memory grew by %.1f MB (peak %.1f MB)\n", openSeconds,
                static_cast<double>(peakAfter - peakBefore) / 1024,
                static_cast<double>(peakAfter) / 1024);

    ChartHost host;
    QTimer::singleShot(0, [&] {
        CTrendChart& chart = host.m_chart;
        chart.MoveWindow(0, 0, 1280, 800);
        chart.SetHistory(&run.history, kStates);
        chart.SetSpan(controls::TrendSpan::WholeRun);
        chart.SetNow(run.lastTime);
        std::printf("redraw, whole run: %.1f ms\n", BestPaintMs(chart, 5));
        const double middle = run.lastTime / 2;
        chart.ShowTimeWindow({middle, middle + 60});
        std::printf("redraw, zoomed to 60 s: %.1f ms\n", BestPaintMs(chart, 5));
        chart.ShowTimeWindow({middle + 30, middle + 90});
        std::printf("redraw, panned by 30 s: %.1f ms\n", BestPaintMs(chart, 5));
        chart.ShowTimeWindow({middle, middle + 3600});
        std::printf("redraw, zoomed to an hour: %.1f ms\n", BestPaintMs(chart, 5));
        host.EndDialog(IDOK);
    });
    host.DoModal();
    return 0;
}
