#include "controls/TrendView.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarvex::controls {

// ---- The visible span ------------------------------------------------------------

TimeWindow VisibleWindow(const TrendView& view, TrendSpan span, double runStart,
                         double now) noexcept {
    return view.following ? WindowOf(span, runStart, now) : view.fixed;
}

TimeWindow RunExtent(double runStart, double now) noexcept {
    return WindowOf(TrendSpan::WholeRun, runStart, now);
}

TimeWindow ViewBounds(double runStart, double now) noexcept {
    const TimeWindow run = RunExtent(runStart, now);
    return {std::min(run.t0, now - 30), run.t1};
}

bool IsDoubleClick(double seconds, int dx, int dy) noexcept {
    constexpr double kInterval = 0.5;
    constexpr int kSlop = 4;
    return seconds >= 0 && seconds <= kInterval && std::abs(dx) <= kSlop && std::abs(dy) <= kSlop;
}

double XToTime(int x, const TimeWindow& window, int left, int width) noexcept {
    const double seconds = window.t1 - window.t0;
    if (width <= 0 || !(seconds > 0)) {
        return window.t0;
    }
    const double t = window.t0 + (x - left + 0.5) / width * seconds;
    return std::clamp(t, window.t0, window.t1);
}

double WheelZoomFactor(int wheelDelta) noexcept {
    constexpr double kNotch = 120;
    return std::pow(0.8, wheelDelta / kNotch);
}

TimeWindow KeepInside(const TimeWindow& window, const TimeWindow& run) noexcept {
    const double width = window.t1 - window.t0;
    if (width >= run.t1 - run.t0) {
        return run;
    }
    if (window.t0 < run.t0) {
        return {run.t0, run.t0 + width};
    }
    if (window.t1 > run.t1) {
        return {run.t1 - width, run.t1};
    }
    return window;
}

TimeWindow ZoomAround(const TimeWindow& window, double anchor, double factor,
                      const TimeWindow& run) noexcept {
    const double seconds = window.t1 - window.t0;
    const double runSeconds = run.t1 - run.t0;
    if (!(seconds > 0) || !(factor > 0) || !(runSeconds > 0)) {
        return KeepInside(window, run);
    }
    const double width =
        std::clamp(seconds * factor, std::min(kMinViewSeconds, runSeconds), runSeconds);
    const double pinned = std::clamp(anchor, window.t0, window.t1);
    const double fraction = (pinned - window.t0) / seconds;
    const double t0 = pinned - fraction * width;
    return KeepInside({t0, t0 + width}, run);
}

TimeWindow PanByPixels(const TimeWindow& window, int dx, int width,
                       const TimeWindow& run) noexcept {
    if (width <= 0) {
        return KeepInside(window, run);
    }
    const double shift = -static_cast<double>(dx) * (window.t1 - window.t0) / width;
    return KeepInside({window.t0 + shift, window.t1 + shift}, run);
}

// ---- The time base ---------------------------------------------------------------

std::string_view TimeBaseName(TimeBase base) noexcept {
    return base == TimeBase::WallClock ? "Wall clock (UTC)" : "Run time";
}

std::string WallClockTickText(std::int64_t epochMs, bool withSeconds) {
    constexpr std::int64_t kDayMs = 86'400'000;
    const std::int64_t ofDay = ((epochMs % kDayMs) + kDayMs) % kDayMs;
    const auto seconds = static_cast<int>(ofDay / 1000);
    char text[16];
    if (withSeconds) {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d", seconds / 3600, seconds / 60 % 60);
    }
    return text;
}

std::vector<AxisTick> AxisTicks(const TimeWindow& window, double step, TimeBase base,
                                std::optional<std::int64_t> utcOffsetMs) {
    std::vector<AxisTick> ticks;
    if (!(step > 0)) {
        return ticks;
    }
    if (base == TimeBase::RunTime || !utcOffsetMs) {
        for (const double t : TimeTicks(window, step)) {
            if (t >= 0) {  // before the run started there is no run time
                ticks.push_back({t, RunTimeText(t)});
            }
        }
        return ticks;
    }
    // Counted in whole milliseconds of the wall clock: every step the axis
    // takes divides a day, so its multiples since 1970 fall on the same
    // times of day whatever the date.
    const std::int64_t stepMs = std::max<std::int64_t>(1, std::llround(step * 1000));
    const std::int64_t from = *utcOffsetMs + std::llround(std::ceil(window.t0 * 1000));
    const std::int64_t to = *utcOffsetMs + std::llround(std::floor(window.t1 * 1000));
    const std::int64_t first =
        from >= 0 ? (from + stepMs - 1) / stepMs * stepMs : -((-from) / stepMs * stepMs);
    const bool withSeconds = stepMs % 60'000 != 0;
    for (std::int64_t ms = first; ms <= to && ticks.size() < 1000; ms += stepMs) {
        ticks.push_back(
            {static_cast<double>(ms - *utcOffsetMs) / 1000.0, WallClockTickText(ms, withSeconds)});
    }
    return ticks;
}

// ---- The cursor ------------------------------------------------------------------

std::optional<TrendPoint> NearestPoint(std::span<const TrendPoint> points, double t,
                                       double maxDistance) noexcept {
    const auto after =
        std::lower_bound(points.begin(), points.end(), t,
                         [](const TrendPoint& p, double time) { return p.t < time; });
    const TrendPoint* best = nullptr;
    if (after != points.end()) {
        best = &*after;
    }
    if (after != points.begin()) {
        const TrendPoint& before = *std::prev(after);
        if (best == nullptr || t - before.t <= best->t - t) {
            best = &before;
        }
    }
    if (best == nullptr || std::fabs(best->t - t) > maxDistance) {
        return std::nullopt;
    }
    return *best;
}

std::optional<std::size_t> NearestTime(std::span<const double> times, double t,
                                       double maxDistance) noexcept {
    const auto after = std::lower_bound(times.begin(), times.end(), t);
    std::optional<std::size_t> best;
    if (after != times.end()) {
        best = static_cast<std::size_t>(after - times.begin());
    }
    if (after != times.begin()) {
        const auto before = static_cast<std::size_t>(after - times.begin()) - 1;
        if (!best || t - times[before] <= times[*best] - t) {
            best = before;
        }
    }
    if (!best || std::fabs(times[*best] - t) > maxDistance) {
        return std::nullopt;
    }
    return best;
}

std::optional<std::uint32_t> StateAt(std::span<const StateMark> marks, double t) noexcept {
    const auto after = std::upper_bound(marks.begin(), marks.end(), t,
                                        [](double time, const StateMark& m) { return time < m.t; });
    if (after == marks.begin()) {
        return std::nullopt;
    }
    return std::prev(after)->state;
}

std::string CursorTimeText(double seconds) {
    // Rounded to tenths before it is split, so 59.96 s reads 1:00.0.
    const long long tenths = std::llround(std::fabs(seconds) * 10);
    const long long whole = tenths / 10;
    const long long h = whole / 3600;
    const long long m = (whole / 60) % 60;
    const long long s = whole % 60;
    const char* sign = seconds < 0 && tenths > 0 ? "-" : "";
    char text[48];
    if (h > 0) {
        std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld.%lld", sign, h, m, s, tenths % 10);
    } else {
        std::snprintf(text, sizeof text, "%s%lld:%02lld.%lld", sign, m, s, tenths % 10);
    }
    return text;
}

std::string FixedText(double value, int decimals) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                      std::clamp(decimals, 0, 9));
    if (result.ec != std::errc{}) {
        return "?";
    }
    return {text, result.ptr};
}

// ---- Labels that fit -------------------------------------------------------------

int LabelStride(int tickPixels, int labelPixels) noexcept {
    if (labelPixels <= 0) {
        return 1;
    }
    if (tickPixels <= 0) {
        return INT_MAX;
    }
    return std::max(1, (labelPixels + tickPixels - 1) / tickPixels);
}

int CentredLabelLeft(int x, int width, int left, int right) noexcept {
    return std::max(left, std::min(x - width / 2, right - width));
}

std::vector<PlacedName> PlaceNames(std::span<const NameToPlace> names, int left, int right,
                                   int rows, int gap) {
    std::vector<PlacedName> placed;
    placed.reserve(names.size());
    std::vector<int> rowEnd(static_cast<std::size_t>(std::max(rows, 0)), INT_MIN / 2);
    for (const NameToPlace& name : names) {
        int start = std::max(name.x, left);
        if (start + name.width > right) {
            start = std::max(left, right - name.width);
        }
        PlacedName where{start, -1};
        for (std::size_t row = 0; row < rowEnd.size(); ++row) {
            if (start >= rowEnd[row] + gap) {
                rowEnd[row] = start + name.width;
                where.row = static_cast<int>(row);
                break;
            }
        }
        placed.push_back(where);
    }
    return placed;
}

}  // namespace tarvex::controls
