// Figures for the window timer on Windows (and under Wine): the period of a
// 20 ms timer, armed from another thread as the link's worker arms it,
// without and then with the program's 1 ms timer resolution. Prints the
// median, the 99th percentile and the largest period; checks nothing.
//
// usage (under Wine only through tests/support/wine_run.sh):
//   wine_run.sh <prefix> wine64 tick_period_bench.exe [seconds per run]
#include "platform/WindowsHeaders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/ui/win32/TimerResolution.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr UINT_PTR kTimer = 0;
constexpr UINT kPeriodMs = 20;
constexpr UINT kArmMessage = WM_APP + 1;

struct Run {
    std::vector<Clock::time_point> ticks;
    Clock::time_point end;
};

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* run = reinterpret_cast<Run*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kArmMessage) {
        ::SetTimer(window, kTimer, kPeriodMs, nullptr);
        return 0;
    }
    if (message == WM_TIMER && run != nullptr) {
        run->ticks.push_back(Clock::now());
        if (run->ticks.back() >= run->end) {
            ::KillTimer(window, kTimer);
            ::PostQuitMessage(0);
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

// One run of `seconds`: the window's thread is this one, the arming comes
// from another thread as a posted request, as the framework carries it out.
void Measure(const char* what, int seconds) {
    Run run;
    run.end = Clock::now() + std::chrono::seconds(seconds);
    HWND window = ::CreateWindowExW(0, L"TarvexTickBench", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&run));
    std::thread worker([window] { ::PostMessageW(window, kArmMessage, 0, 0); });
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&message);
    }
    worker.join();
    ::DestroyWindow(window);
    std::vector<double> periods;
    for (std::size_t i = 1; i < run.ticks.size(); ++i) {
        periods.push_back(
            std::chrono::duration<double, std::milli>(run.ticks[i] - run.ticks[i - 1]).count());
    }
    std::printf("%-28s ticks %5zu  period p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms\n", what,
                periods.size(), Percentile(periods, 0.5), Percentile(periods, 0.99),
                Percentile(periods, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TarvexTickBench";
    ::RegisterClassW(&windowClass);
    Measure("default resolution", seconds);
    {
        const tarvex::platform::TimerResolution resolution;
        std::printf("timer resolution granted: %u ms\n", resolution.PeriodMs());
        std::printf("kept while hidden (power throttling opt-out taken): %s\n",
                    resolution.HonouredWhenHidden() ? "yes" : "no");
        Measure("1 ms resolution", seconds);
    }
    return 0;
}
