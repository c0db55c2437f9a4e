// The strip chart's arithmetic, free of any window system: the bounded
// history of each curve, the value scale with its ticks, the time axis, and
// the plan of a paint in pixels. The chart control only draws what these
// functions plan, so every rule here is tested without a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "controls/PaintGeometry.h"

namespace tarvex::controls {

// ---- History ------------------------------------------------------------------

// One point of a curve: the values seen from time t (seconds) on, lo..hi
// (equal for a single sample). A point whose breakBefore is set is not joined
// to the one before it: the curve has a gap there.
struct TrendPoint {
    double t = 0;
    float lo = 0;
    float hi = 0;
    bool breakBefore = false;
};

// A curve's history at three resolutions, each bounded: the latest samples
// one by one (the fine ring); the minutes before as buckets of a tenth of a
// second holding their lowest and highest value (the recent ring, where the
// panel asks for one); and the whole run as buckets whose width doubles,
// pairs merged, whenever there would be more than coarseCapacity of them.
// The oldest samples and recent buckets go once their ring is full. The
// recent ring keeps a ten-minute window sharp at 100 frames a second in a
// seventh of the memory its samples would take: such a window is drawn as
// the lowest and highest value of each pixel column anyway. All three are
// allocated once, at their full size, and written through once there, so a
// long run's resident memory stays flat from its start. Times are kept in
// milliseconds from the series' first sample (the buckets' widths count from
// it too): a sample takes 8 bytes, a bucket 12.
class TrendSeries {
  public:
    // gapAfter: samples further apart than this (seconds) are not joined.
    // recentCapacity 0: no recent ring (a recorded run keeps every sample).
    explicit TrendSeries(double gapAfter = std::numeric_limits<double>::infinity(),
                         std::size_t fineCapacity = kDefaultFineCapacity,
                         std::size_t coarseCapacity = kDefaultCoarseCapacity,
                         double firstBucketWidth = 0.5, std::size_t recentCapacity = 0);

    // Samples come in time order; one older than the last is taken at the
    // last one's time.
    void Append(double t, float value);

    [[nodiscard]] bool Empty() const noexcept { return count_ == 0; }
    [[nodiscard]] float LastValue() const noexcept { return lastValue_; }
    [[nodiscard]] double LastTime() const noexcept { return lastTime_; }
    [[nodiscard]] double FirstTime() const noexcept { return firstTime_; }
    [[nodiscard]] std::size_t FineSize() const noexcept { return fine_.Size(); }
    [[nodiscard]] std::size_t RecentSize() const noexcept { return recent_.Size(); }
    [[nodiscard]] std::size_t CoarseSize() const noexcept { return coarse_.size(); }
    [[nodiscard]] double BucketWidth() const noexcept {
        return static_cast<double>(coarseWidthMs_) / 1000.0;
    }

    // The points with t0 <= t <= t1 in time order: single samples where the
    // fine ring reaches, the recent buckets before that where the recent
    // ring reaches, the coarse ones before that. For a chart `columns` pixels
    // wide (0: not known), a part with more than 8 samples (or 2 recent
    // buckets) a column comes as 2 buckets a column of the lowest and highest
    // value made from them, and a window with at least 2 coarse buckets a
    // column comes from those alone, so a paint plans a few thousand points
    // at any zoom.
    [[nodiscard]] std::vector<TrendPoint> Points(double t0, double t1,
                                                 std::size_t columns = 0) const;

    static constexpr std::size_t kDefaultFineCapacity = 12288;   // over 2 min at 100/s
    static constexpr std::size_t kDefaultRecentCapacity = 6144;  // over 10 min
    static constexpr std::uint32_t kRecentBucketMs = 100;
    static constexpr std::size_t kDefaultCoarseCapacity = 4096;

  private:
    // Bit 31 of msAndGap marks a gap before a sample or bucket; the rest is
    // its time in milliseconds after firstTime_ (24 days at most).
    static constexpr std::uint32_t kGapBit = 0x8000'0000U;
    struct FineSample {
        std::uint32_t msAndGap = 0;
        float value = 0;
    };
    // The lowest and highest value of the samples from its time on: a tenth
    // of a second's in the recent ring, a coarse bucket's width's in the
    // whole run's. At the time of its first sample; 12 bytes.
    struct Bucket {
        std::uint32_t msAndGap = 0;
        float lo = 0;
        float hi = 0;
    };

    // Elements of a time-ordered store as two ranges in time order (a ring
    // wraps once; the whole run's buckets are one range).
    template <typename Element>
    struct Runs {
        const Element* first[2];
        const Element* last[2];
        [[nodiscard]] std::size_t Size() const noexcept {
            return static_cast<std::size_t>((last[0] - first[0]) + (last[1] - first[1]));
        }
    };

    // A ring of time-ordered elements, allocated at its capacity when made.
    template <typename Element>
    class Ring {
      public:
        explicit Ring(std::size_t capacity);
        void Push(const Element& element);
        [[nodiscard]] bool Empty() const noexcept { return items_.empty(); }
        [[nodiscard]] std::size_t Size() const noexcept { return items_.size(); }
        // Whether an element was ever pushed out: the ring no longer reaches
        // back to the series' start.
        [[nodiscard]] bool Wrapped() const noexcept { return wrapped_; }
        [[nodiscard]] const Element& Oldest() const noexcept { return items_[head_]; }
        [[nodiscard]] Element& Newest() noexcept {
            return items_[(head_ + items_.size() - 1) % items_.size()];
        }
        // The elements whose milliseconds lie in [msFrom, msTo].
        [[nodiscard]] Runs<Element> Within(double msFrom, double msTo) const;

      private:
        std::size_t capacity_;
        std::vector<Element> items_;  // once full, head_ is the oldest
        std::size_t head_ = 0;
        bool wrapped_ = false;
    };

    [[nodiscard]] TrendPoint PointOf(const FineSample& sample) const noexcept;
    [[nodiscard]] TrendPoint PointOf(const Bucket& bucket) const noexcept;
    [[nodiscard]] std::uint32_t MsOf(double t) const noexcept;
    template <typename Element>
    [[nodiscard]] bool Reaches(const Ring<Element>& ring, double t0) const noexcept;
    [[nodiscard]] double MsFrom(double t0) const noexcept;
    [[nodiscard]] double MsTo(double t1) const noexcept;
    [[nodiscard]] Runs<Bucket> CoarseWithin(double msFrom, double msTo) const;
    template <typename Element>
    void AppendBuckets(std::vector<TrendPoint>& out, const Runs<Element>& runs, double t0,
                       double t1, std::size_t count) const;
    template <typename Element>
    void AppendPoints(std::vector<TrendPoint>& out, const Runs<Element>& runs) const;
    // A window t0..t1, msFrom..msTo after the first sample, `columns` wide.
    struct Window {
        double t0;
        double t1;
        double msFrom;
        double msTo;
        std::size_t columns;
    };
    template <typename Element>
    void AppendPart(std::vector<TrendPoint>& out, const Ring<Element>& ring, const Window& window,
                    double msFrom, double msTo, double perColumn) const;
    [[nodiscard]] std::vector<TrendPoint> PointsAcrossStores(const Window& window) const;
    void AppendRecent(std::uint32_t ms, float value, bool gap);
    void AppendCoarse(std::uint32_t ms, float value, bool gap);
    void MergeCoarsePairs();

    double gapAfter_;
    std::size_t coarseCapacity_;
    std::uint64_t coarseWidthMs_;
    Ring<FineSample> fine_;
    Ring<Bucket> recent_;
    bool keepsRecent_;
    std::vector<Bucket> coarse_;
    std::size_t count_ = 0;
    double firstTime_ = 0;
    double lastTime_ = 0;
    float lastValue_ = 0;
};

// A change of the engine state at time t.
struct StateMark {
    double t = 0;
    std::uint32_t state = 0;
};

// The curves the trend window shows.
enum class TrendCurve : std::uint8_t {
    Rpm,
    Temperature,
    ThrottleReported,
    ThrottleCommanded,
    PumpVoltage,
};
inline constexpr std::size_t kTrendCurveCount = 5;

// One telemetry frame's values in the units the readouts show.
struct TrendFrame {
    double rpm = 0;
    double temperatureC = 0;
    double throttlePercent = 0;
    double pumpVolts = 0;
    std::uint32_t engineState = 0;
    std::uint32_t errorCode = 0;
    double commandedPercent = 0;
    // Which of the fields the controller has reported: a field it has not
    // adds no sample (and the state no mark), so that no value it never
    // sent is drawn. The speed comes with every frame, the commanded
    // throttle is the panel's own.
    bool hasStatus = true;    // state, error, temperature
    bool hasVoltage = true;   // pump voltage
    bool hasThrottle = true;  // reported throttle
};

// Every curve and the state changes of a run.
class TrendHistory {
  public:
    // gapAfter: telemetry further apart than this (seconds) shows as a gap.
    // A live history keeps the defaults (bounded memory however long the
    // run); a recorded run, whose length is known, keeps every sample and
    // every change, and needs no recent ring (recentCapacity 0).
    explicit TrendHistory(double gapAfter,
                          std::size_t fineCapacity = TrendSeries::kDefaultFineCapacity,
                          std::size_t markCapacity = kMarkCapacity,
                          std::size_t recentCapacity = TrendSeries::kDefaultRecentCapacity);

    void AppendFrame(double t, const TrendFrame& frame);
    // The commanded throttle changed between frames.
    void AppendCommand(double t, double commandedPercent);

    [[nodiscard]] const TrendSeries& Curve(TrendCurve curve) const noexcept {
        return series_[static_cast<std::size_t>(curve)];
    }
    [[nodiscard]] const std::vector<StateMark>& StateMarks() const noexcept { return marks_; }
    // The changes of the error code, as marks whose state is the code.
    [[nodiscard]] const std::vector<StateMark>& ErrorMarks() const noexcept { return errors_; }
    [[nodiscard]] bool HasFrames() const noexcept { return hasFrames_; }
    [[nodiscard]] double FirstFrameTime() const noexcept { return firstFrame_; }

    // The oldest marks go beyond this many.
    static constexpr std::size_t kMarkCapacity = 1024;

  private:
    std::vector<TrendSeries> series_;
    std::vector<StateMark> marks_;
    std::vector<StateMark> errors_;
    std::size_t markCapacity_;
    bool hasFrames_ = false;
    double firstFrame_ = 0;
};

// ---- Spans, scales and ticks ----------------------------------------------------

enum class TrendSpan : std::uint8_t { Seconds30, Minutes2, Minutes10, WholeRun };
inline constexpr std::size_t kTrendSpanCount = 4;
inline constexpr TrendSpan kDefaultTrendSpan = TrendSpan::Minutes2;

// The name the window's span list shows.
[[nodiscard]] std::string_view TrendSpanName(TrendSpan span) noexcept;

struct TimeWindow {
    double t0 = 0;
    double t1 = 0;
};

// The time the chart shows at `now`: the last 30 s, 2 min or 10 min, or
// the whole run from its first frame (at least 30 s).
[[nodiscard]] TimeWindow WindowOf(TrendSpan span, double runStart, double now) noexcept;

// A value axis: lo..hi with a tick every `step`, lo and hi multiples of it.
struct ValueScale {
    double lo = 0;
    double hi = 1;
    double step = 1;
    friend bool operator==(const ValueScale&, const ValueScale&) = default;
};

// The nice step (1, 2, 2.5 or 5 times a power of ten) for about `ticks`
// intervals over `span`.
[[nodiscard]] double NiceStep(double span, int ticks) noexcept;

// A scale that holds dataLo..dataHi, at least minSpan wide (widened about
// the middle, but never below zero for data that is not), with about
// `ticks` intervals.
[[nodiscard]] ValueScale AutoScale(double dataLo, double dataHi, double minSpan,
                                   int ticks) noexcept;

// The tick values of a scale, lo to hi.
[[nodiscard]] std::vector<double> ScaleTicks(const ValueScale& scale);

// The time step between labelled ticks (1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10,
// 15, 30 min, 1, 2, 6, 12 h) that keeps ticks at least minPixels apart on a
// window `width` pixels wide.
[[nodiscard]] double TimeStep(const TimeWindow& window, int width, int minPixels) noexcept;

// The multiples of `step` within the window.
[[nodiscard]] std::vector<double> TimeTicks(const TimeWindow& window, double step);

// How often a chart `width` pixels wide showing `window` needs a repaint to
// scroll by about one pixel column, held within minMs..maxMs: a wide window
// on a short span would otherwise repaint faster than anyone reads it.
[[nodiscard]] unsigned RepaintPeriodMs(const TimeWindow& window, int width, unsigned minMs,
                                       unsigned maxMs) noexcept;

// Run time as the axis labels it: "0:05", "12:30", "1:02:03".
[[nodiscard]] std::string RunTimeText(double seconds);

// ---- Pixels ----------------------------------------------------------------------

// The x of time t in a plot `width` pixels wide starting at `left`,
// clamped to the plot.
[[nodiscard]] int TimeToX(double t, const TimeWindow& window, int left, int width) noexcept;
// The y of a value in a plot from `top` to `bottom` (exclusive), clamped.
[[nodiscard]] int ValueToY(double value, const ValueScale& scale, int top, int bottom) noexcept;

// What a curve draws in one pixel column: a line in from the previous
// column's last y to `first` (unless breakBefore), and a vertical line over
// lo..hi (y grows downwards: lo <= hi).
struct CurveColumn {
    int x = 0;
    int first = 0;
    int lo = 0;
    int hi = 0;
    int last = 0;
    bool breakBefore = true;
    friend bool operator==(const CurveColumn&, const CurveColumn&) = default;
};

// The columns of a curve's points in a plot: at most one per pixel column,
// however many points fall there, so a paint costs the same at any rate.
[[nodiscard]] std::vector<CurveColumn> PlanCurve(std::span<const TrendPoint> points,
                                                 const TimeWindow& window, const ValueScale& scale,
                                                 const Rect& plot);

// The lowest and highest value among points; false when there are none.
[[nodiscard]] bool ValueRange(std::span<const TrendPoint> points, double& lo, double& hi) noexcept;

// ---- Layout ----------------------------------------------------------------------

inline constexpr int kTrendStripCount = 4;

// One strip: the band of its caption (name, current value, unit), the plot,
// and the band left of the plot where its scale is labelled.
struct StripLayout {
    Rect caption;
    Rect plot;
    Rect scaleLabels;
};

struct TrendLayout {
    int fontHeight = 0;  // pixels
    StripLayout strips[kTrendStripCount];
    Rect timeAxis;  // under the last plot: tick labels and state names
};

// The chart's layout for a client area of width x height: four strips of
// equal height above a time axis, with text that grows with the area so that
// it stays readable from 1024 x 600 to 3840 x 2160.
[[nodiscard]] TrendLayout PlanTrendLayout(int width, int height) noexcept;

// The state names that fit on the time axis: marks closer than `minGap`
// pixels after a labelled one are drawn but left unlabelled.
struct MarkPlan {
    int x = 0;
    std::uint32_t state = 0;
    bool labelled = false;
    friend bool operator==(const MarkPlan&, const MarkPlan&) = default;
};
[[nodiscard]] std::vector<MarkPlan> PlanStateMarks(std::span<const StateMark> marks,
                                                   const TimeWindow& window, int left, int width,
                                                   int minGap);

}  // namespace tarvex::controls
