// What part of a run the trend chart shows and what the pointer points at:
// the visible time span, zoom by the wheel around the pointer, pan by a
// drag, the whole run on Home, the sample nearest a moment, and which labels
// fit. Plain functions of the standard library, so the window only turns
// its input into calls here and draws what comes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "controls/TrendLogic.h"

namespace tarvex::controls {

// ---- The visible span ------------------------------------------------------------

// The narrowest span a zoom reaches: a few samples at 100 frames a second
// still stand apart.
inline constexpr double kMinViewSeconds = 0.5;

// What the chart shows: the present at the span list's width while it
// follows, else the window the operator zoomed or panned to.
struct TrendView {
    bool following = true;
    TimeWindow fixed;  // used while not following
};

// The window the chart draws for `view` at `now`.
[[nodiscard]] TimeWindow VisibleWindow(const TrendView& view, TrendSpan span, double runStart,
                                       double now) noexcept;

// The run as far as it is known: its first frame to the later of `now` and
// 30 s after it (as the span list's "Whole run").
[[nodiscard]] TimeWindow RunExtent(double runStart, double now) noexcept;

// How far zoom and pan may go: the run as far as it is known, and the last
// 30 s before `now` however short the run (the live spans show them).
[[nodiscard]] TimeWindow ViewBounds(double runStart, double now) noexcept;

// Whether a press `seconds` after the last one and dx, dy pixels from it
// makes a double click: within half a second and four pixels each way, the
// system's usual defaults.
[[nodiscard]] bool IsDoubleClick(double seconds, int dx, int dy) noexcept;

// The time at pixel x of a plot `width` pixels wide from `left`: the inverse
// of TimeToX at the middle of the column, clamped to the window.
[[nodiscard]] double XToTime(int x, const TimeWindow& window, int left, int width) noexcept;

// The zoom factor of a wheel turn: each notch (120 units) forward narrows
// the window to 4/5 of its width, each one back widens it by 5/4.
[[nodiscard]] double WheelZoomFactor(int wheelDelta) noexcept;

// `window` scaled by `factor` (below 1 narrows) about time `anchor`, which
// stays at the same place on the screen; no narrower than kMinViewSeconds,
// no wider than `run`, and kept inside `run`.
[[nodiscard]] TimeWindow ZoomAround(const TimeWindow& window, double anchor, double factor,
                                    const TimeWindow& run) noexcept;

// `window` moved by a drag of dx pixels on a plot `width` wide: dragging to
// the right shows earlier times. Kept inside `run`, width unchanged.
[[nodiscard]] TimeWindow PanByPixels(const TimeWindow& window, int dx, int width,
                                     const TimeWindow& run) noexcept;

// `window` moved inside `run` without changing its width (or `run` when it
// is the wider).
[[nodiscard]] TimeWindow KeepInside(const TimeWindow& window, const TimeWindow& run) noexcept;

// ---- The time base ---------------------------------------------------------------

// What the time axis counts: the run's time, or the wall clock (UTC) as a
// record's utc column writes it, so that a curve and a row of the record
// are found at the same moment.
enum class TimeBase : std::uint8_t { RunTime, WallClock };
inline constexpr std::size_t kTimeBaseCount = 2;

// The name the window's time-base list shows.
[[nodiscard]] std::string_view TimeBaseName(TimeBase base) noexcept;

// A labelled tick of the time axis: where it stands in run time, and its
// label.
struct AxisTick {
    double t = 0;
    std::string text;
    friend bool operator==(const AxisTick&, const AxisTick&) = default;
};

// The ticks of `window` every `step` seconds of the time base. Run time:
// multiples of the step from the run's start, none before it, labelled as
// RunTimeText. Wall clock, where run time t is utcOffsetMs + 1000 t
// milliseconds after 1970 (UTC): multiples of the step of the UTC day,
// labelled with the time of day; without an offset (no wall clock known)
// the run time's ticks.
[[nodiscard]] std::vector<AxisTick> AxisTicks(const TimeWindow& window, double step, TimeBase base,
                                              std::optional<std::int64_t> utcOffsetMs);

// The UTC time of day of `epochMs` (milliseconds after 1970) as the wall
// clock's axis labels it: "19:16:30", or "19:16" where the ticks are whole
// minutes apart.
[[nodiscard]] std::string WallClockTickText(std::int64_t epochMs, bool withSeconds);

// ---- The cursor ------------------------------------------------------------------

// The point of `points` (in time order) nearest time t, if one lies within
// maxDistance seconds of it: the value the cursor reads there.
[[nodiscard]] std::optional<TrendPoint> NearestPoint(std::span<const TrendPoint> points, double t,
                                                     double maxDistance) noexcept;

// The index of the time nearest t in `times` (ascending), if any lies within
// maxDistance: the row of a record the cursor stands on.
[[nodiscard]] std::optional<std::size_t> NearestTime(std::span<const double> times, double t,
                                                     double maxDistance) noexcept;

// The engine state at time t: the last mark at or before it.
[[nodiscard]] std::optional<std::uint32_t> StateAt(std::span<const StateMark> marks,
                                                   double t) noexcept;

// Run time with tenths, as the cursor reads it: "0:05.3", "1:02:03.0".
[[nodiscard]] std::string CursorTimeText(double seconds);

// A number with `decimals` decimals and '.' as the decimal point whatever
// the locale.
[[nodiscard]] std::string FixedText(double value, int decimals);

// ---- Labels that fit -------------------------------------------------------------

// Every how many ticks a label is written so that labels `labelPixels` tall
// (or wide) stand apart on ticks `tickPixels` apart: 1, 2, 3, ...
[[nodiscard]] int LabelStride(int tickPixels, int labelPixels) noexcept;

// The left edge of a label `width` pixels wide centred on x, moved in so
// that it stands whole between `left` and `right` (at `left` when it is the
// wider): a tick label at an edge of the axis is never cut.
[[nodiscard]] int CentredLabelLeft(int x, int width, int left, int right) noexcept;

// A state change to be named on the time axis: its mark at x and the width
// of its name in pixels.
struct NameToPlace {
    int x = 0;
    int width = 0;
};

// Where a name goes: its left edge and row, or row -1 when no row has room.
struct PlacedName {
    int left = 0;
    int row = -1;
    friend bool operator==(const PlacedName&, const PlacedName&) = default;
};

// Places the names of state changes (in the order of their x) in up to
// `rows` rows between `left` and `right`: each starts at its mark (moved in
// from the right edge so it is never cut), in the first row where it stands
// at least `gap` pixels clear of the name before it. Names never overlap.
[[nodiscard]] std::vector<PlacedName> PlaceNames(std::span<const NameToPlace> names, int left,
                                                 int right, int rows, int gap);

}  // namespace tarvex::controls
