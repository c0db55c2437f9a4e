// The resident memory of the panel's live trend history over an hour of
// telemetry at 20 frames a second (a controller's default rate): the rise at
// its construction, then every ten minutes. The history is bounded by its
// capacities; this shows when that memory becomes the process's, which the
// soak's resident-memory slope reads. Linux only: it reads /proc/self/statm.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "bench/support/TrendFrames.h"
#include "controls/TrendLogic.h"

using namespace tarvex::controls;

namespace {

double ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long sizePages = 0;
    long residentPages = 0;
    statm >> sizePages >> residentPages;
    return static_cast<double>(residentPages) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

void BM_LiveHistoryResidentOverAnHour(benchmark::State& state) {
    constexpr double kFramesPerSecond = 20;
    constexpr int kMinutesPerMark = 10;
    for (auto _ : state) {
        const double before = ResidentKiB();
        auto history = std::make_unique<TrendHistory>(2.0);
        const double built = ResidentKiB();
        state.counters["construct_KiB"] = built - before;
        int frame = 0;
        for (int minutes = kMinutesPerMark; minutes <= 60; minutes += kMinutesPerMark) {
            for (; frame < minutes * 60 * kFramesPerSecond; ++frame) {
                const double t = frame / kFramesPerSecond;
                history->AppendFrame(
                    t, tarvex::bench::SyntheticFrame(t, static_cast<std::uint32_t>(t / 60) % 3));
            }
            state.counters["rise_" + std::to_string(minutes) + "min_KiB"] = ResidentKiB() - built;
        }
        benchmark::DoNotOptimize(history->Curve(TrendCurve::Rpm).FineSize());
    }
}
BENCHMARK(BM_LiveHistoryResidentOverAnHour)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
