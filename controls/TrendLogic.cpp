#include "controls/TrendLogic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <utility>

namespace tarvex::controls {

// ---- TrendSeries ------------------------------------------------------------------

namespace {

// Allocates `storage` for `capacity` elements and writes all of it once, then
// empties it. A reserve alone takes address space: the system gives the pages
// one by one as the samples first reach them, so a series at 20 frames a
// second would add to the panel's resident memory for most of its first hour
// (the fine ring fills in 55 minutes). Written here, the whole ring is the
// panel's from the start and its memory stays flat after.
template <typename Element>
void CommitFull(std::vector<Element>& storage, std::size_t capacity) {
    storage.resize(capacity);
    storage.clear();
}

}  // namespace

template <typename Element>
TrendSeries::Ring<Element>::Ring(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)) {
    CommitFull(items_, capacity_);
}

template <typename Element>
void TrendSeries::Ring<Element>::Push(const Element& element) {
    if (items_.size() < capacity_) {
        items_.push_back(element);
        return;
    }
    items_[head_] = element;
    head_ = (head_ + 1) % capacity_;
    wrapped_ = true;
}

// The elements of [first, last), in time order, whose milliseconds (the
// bits of msAndGap below the gap bit) lie in [msFrom, msTo].
template <typename Element>
std::pair<const Element*, const Element*> MsWithin(const Element* first, const Element* last,
                                                   double msFrom, double msTo) {
    constexpr std::uint32_t kMsBits = 0x7FFF'FFFFU;
    const auto msOf = [](const Element& e) { return static_cast<double>(e.msAndGap & kMsBits); };
    const auto before = [&](const Element& e, double ms) { return msOf(e) < ms; };
    const auto after = [&](double ms, const Element& e) { return ms < msOf(e); };
    const Element* from = std::lower_bound(first, last, msFrom, before);
    return {from, std::upper_bound(from, last, msTo, after)};
}

template <typename Element>
TrendSeries::Runs<Element> TrendSeries::Ring<Element>::Within(double msFrom, double msTo) const {
    Runs<Element> runs{};
    const Element* data = items_.data();
    // The ring in time order is [head, end) then [0, head).
    const Element* starts[2] = {data + head_, data};
    const Element* ends[2] = {data + items_.size(), data + head_};
    for (int i = 0; i < 2; ++i) {
        std::tie(runs.first[i], runs.last[i]) = MsWithin(starts[i], ends[i], msFrom, msTo);
    }
    return runs;
}

TrendSeries::TrendSeries(double gapAfter, std::size_t fineCapacity, std::size_t coarseCapacity,
                         double firstBucketWidth, std::size_t recentCapacity)
    : gapAfter_(gapAfter),
      coarseCapacity_(std::max<std::size_t>(coarseCapacity, 2)),
      coarseWidthMs_(static_cast<std::uint64_t>(
          std::max(1.0, std::round((firstBucketWidth > 0 ? firstBucketWidth : 1.0) * 1000.0)))),
      fine_(fineCapacity),
      recent_(recentCapacity),
      keepsRecent_(recentCapacity > 0) {
    CommitFull(coarse_, coarseCapacity_ + 1);
}

TrendPoint TrendSeries::PointOf(const FineSample& sample) const noexcept {
    const double ms = static_cast<double>(sample.msAndGap & ~kGapBit);
    return TrendPoint{firstTime_ + ms / 1000.0, sample.value, sample.value,
                      (sample.msAndGap & kGapBit) != 0};
}

TrendPoint TrendSeries::PointOf(const Bucket& bucket) const noexcept {
    const double ms = static_cast<double>(bucket.msAndGap & ~kGapBit);
    return TrendPoint{firstTime_ + ms / 1000.0, bucket.lo, bucket.hi,
                      (bucket.msAndGap & kGapBit) != 0};
}

std::uint32_t TrendSeries::MsOf(double t) const noexcept {
    return static_cast<std::uint32_t>(
        std::clamp(std::round((t - firstTime_) * 1000.0), 0.0, static_cast<double>(kGapBit - 1)));
}

void TrendSeries::Append(double t, float value) {
    if (count_ > 0 && t < lastTime_) {
        t = lastTime_;
    }
    if (count_ == 0) {
        firstTime_ = t;
    }
    const bool gap = count_ == 0 || t - lastTime_ > gapAfter_;
    const std::uint32_t ms = MsOf(t);
    fine_.Push(FineSample{ms | (gap ? kGapBit : 0U), value});
    if (keepsRecent_) {
        AppendRecent(ms, value, gap);
    }
    AppendCoarse(ms, value, gap);
    ++count_;
    lastTime_ = t;
    lastValue_ = value;
}

// A sample joins the newest bucket when it falls in the same tenth of a
// second and no gap comes before it; a gap starts a bucket of its own.
void TrendSeries::AppendRecent(std::uint32_t ms, float value, bool gap) {
    if (!recent_.Empty() && !gap) {
        Bucket& newest = recent_.Newest();
        if ((newest.msAndGap & ~kGapBit) / kRecentBucketMs == ms / kRecentBucketMs) {
            newest.lo = std::min(newest.lo, value);
            newest.hi = std::max(newest.hi, value);
            return;
        }
    }
    recent_.Push(Bucket{ms | (gap ? kGapBit : 0U), value, value});
}

void TrendSeries::AppendCoarse(std::uint32_t ms, float value, bool gap) {
    if (!coarse_.empty() && !gap &&
        (coarse_.back().msAndGap & ~kGapBit) / coarseWidthMs_ == ms / coarseWidthMs_) {
        Bucket& bucket = coarse_.back();
        bucket.lo = std::min(bucket.lo, value);
        bucket.hi = std::max(bucket.hi, value);
        return;
    }
    coarse_.push_back(Bucket{ms | (gap ? kGapBit : 0U), value, value});
    if (coarse_.size() > coarseCapacity_) {
        MergeCoarsePairs();
    }
}

// Doubles the bucket width and merges the buckets that now share one, in
// place. A gap inside a merged bucket becomes a gap before it, so that a lost
// stretch of telemetry stays visible however far the run is compressed.
void TrendSeries::MergeCoarsePairs() {
    coarseWidthMs_ *= 2;
    const auto widthIndex = [&](const Bucket& b) {
        return (b.msAndGap & ~kGapBit) / coarseWidthMs_;
    };
    std::size_t kept = 0;
    for (std::size_t i = 0; i < coarse_.size(); ++i) {
        const Bucket next = coarse_[i];
        if (kept > 0 && widthIndex(coarse_[kept - 1]) == widthIndex(next)) {
            Bucket& bucket = coarse_[kept - 1];
            bucket.lo = std::min(bucket.lo, next.lo);
            bucket.hi = std::max(bucket.hi, next.hi);
            bucket.msAndGap |= next.msAndGap & kGapBit;
        } else {
            coarse_[kept++] = next;
        }
    }
    coarse_.resize(kept);
}

namespace {

// Widens a bucket by one more point.
void Absorb(TrendPoint& bucket, const TrendPoint& point) {
    bucket.lo = std::min(bucket.lo, point.lo);
    bucket.hi = std::max(bucket.hi, point.hi);
    bucket.breakBefore = bucket.breakBefore || point.breakBefore;
}

}  // namespace

// Whether the ring still holds the series' samples from t0 on.
template <typename Element>
bool TrendSeries::Reaches(const Ring<Element>& ring, double t0) const noexcept {
    return !ring.Empty() && (!ring.Wrapped() || PointOf(ring.Oldest()).t <= t0);
}

// A stored time is rounded to the millisecond, so the bounds are widened by
// half of one: a sample taken at exactly t1 stays in a window ending at t1.
double TrendSeries::MsFrom(double t0) const noexcept {
    return (t0 - firstTime_) * 1000.0 - 0.5;
}

double TrendSeries::MsTo(double t1) const noexcept {
    return (t1 - firstTime_) * 1000.0 + 0.5;
}

TrendSeries::Runs<TrendSeries::Bucket> TrendSeries::CoarseWithin(double msFrom, double msTo) const {
    Runs<Bucket> runs{};
    std::tie(runs.first[0], runs.last[0]) =
        MsWithin(coarse_.data(), coarse_.data() + coarse_.size(), msFrom, msTo);
    runs.first[1] = runs.last[1] = runs.last[0];
    return runs;
}

// Appends the elements as buckets of the lowest and highest value: `count`
// buckets of equal width over t0..t1, each at the time of its first element.
template <typename Element>
void TrendSeries::AppendBuckets(std::vector<TrendPoint>& out, const Runs<Element>& runs, double t0,
                                double t1, std::size_t count) const {
    const double perSecond = static_cast<double>(count) / (t1 - t0);
    const std::size_t first = out.size();
    std::size_t current = 0;
    for (int part = 0; part < 2; ++part) {
        for (const Element* e = runs.first[part]; e != runs.last[part]; ++e) {
            const TrendPoint point = PointOf(*e);
            const double index = std::clamp(std::floor((point.t - t0) * perSecond), 0.0,
                                            static_cast<double>(count - 1));
            const auto bucket = static_cast<std::size_t>(index);
            if (out.size() > first && bucket == current) {
                // A gap inside the bucket becomes a gap before it, as when
                // the coarse buckets merge.
                Absorb(out.back(), point);
            } else {
                out.push_back(point);
                current = bucket;
            }
        }
    }
}

template <typename Element>
void TrendSeries::AppendPoints(std::vector<TrendPoint>& out, const Runs<Element>& runs) const {
    out.reserve(out.size() + runs.Size());
    for (int part = 0; part < 2; ++part) {
        for (const Element* e = runs.first[part]; e != runs.last[part]; ++e) {
            out.push_back(PointOf(*e));
        }
    }
}

// One store's part of the window, its elements with msFrom <= ms <= msTo:
// as they are, or, with more than `perColumn` of them for each of the
// columns that the part's share of the window takes, as 2 buckets a column
// of the whole window.
template <typename Element>
void TrendSeries::AppendPart(std::vector<TrendPoint>& out, const Ring<Element>& ring,
                             const Window& window, double msFrom, double msTo,
                             double perColumn) const {
    const Runs<Element> runs = ring.Within(msFrom, msTo);
    const double share = std::max(msTo - msFrom, 0.0) / (window.msTo - window.msFrom);
    const double partColumns = static_cast<double>(window.columns) * share;
    if (window.columns > 0 && window.t1 > window.t0 &&
        static_cast<double>(runs.Size()) > perColumn * partColumns) {
        AppendBuckets(out, runs, window.t0, window.t1, 2 * window.columns);
    } else {
        AppendPoints(out, runs);
    }
}

// A window that reaches back beyond the samples: each store gives the part
// from where the finer one no longer reaches, oldest first. Stored times are
// whole milliseconds, so half of one before a store's oldest element parts
// it from the store before.
std::vector<TrendPoint> TrendSeries::PointsAcrossStores(const Window& window) const {
    const auto msBefore = [](const auto& ring) {
        return static_cast<double>(ring.Oldest().msAndGap & ~kGapBit) - 0.5;
    };
    const double fineFrom = msBefore(fine_);
    double recentFrom = fineFrom;
    if (keepsRecent_) {
        recentFrom =
            std::min(Reaches(recent_, window.t0) ? window.msFrom : msBefore(recent_), fineFrom);
    }
    std::vector<TrendPoint> out;
    AppendPoints(out, CoarseWithin(window.msFrom, std::min(window.msTo, recentFrom)));
    if (keepsRecent_) {
        AppendPart(out, recent_, window, std::max(window.msFrom, recentFrom),
                   std::min(window.msTo, fineFrom), 2);
    }
    AppendPart(out, fine_, window, std::max(window.msFrom, fineFrom), window.msTo, 8);
    return out;
}

std::vector<TrendPoint> TrendSeries::Points(double t0, double t1, std::size_t columns) const {
    std::vector<TrendPoint> out;
    if (count_ == 0) {
        return out;
    }
    const Window window{t0, t1, MsFrom(t0), MsTo(t1), columns};
    const Runs<Bucket> coarse = CoarseWithin(window.msFrom, window.msTo);
    const bool coarseIsEnough = columns > 0 && coarse.Size() >= 2 * columns;
    if (!Reaches(fine_, t0)) {
        if (!coarseIsEnough) {
            return PointsAcrossStores(window);
        }
        AppendPoints(out, coarse);
        return out;
    }
    const auto samples = fine_.Within(window.msFrom, window.msTo);
    const bool dense = columns > 0 && samples.Size() > 8 * columns && t1 > t0;
    if (!dense) {
        AppendPoints(out, samples);
    } else if (!coarseIsEnough) {
        AppendBuckets(out, samples, t0, t1, 2 * columns);
    } else {
        AppendPoints(out, coarse);
    }
    return out;
}

// ---- TrendHistory ------------------------------------------------------------------

TrendHistory::TrendHistory(double gapAfter, std::size_t fineCapacity, std::size_t markCapacity,
                           std::size_t recentCapacity)
    : markCapacity_(std::max<std::size_t>(markCapacity, 1)) {
    // A live history's marks are bounded and allocated at once; a recorded
    // run's, bounded by its rows, start there and grow with its changes.
    marks_.reserve(std::min(markCapacity_, kMarkCapacity));
    errors_.reserve(std::min(markCapacity_, kMarkCapacity));
    series_.reserve(kTrendCurveCount);
    for (std::size_t i = 0; i < kTrendCurveCount; ++i) {
        // The commanded throttle is the panel's own: it is known between
        // frames too, so it has no gaps.
        const bool own = i == static_cast<std::size_t>(TrendCurve::ThrottleCommanded);
        series_.emplace_back(own ? std::numeric_limits<double>::infinity() : gapAfter, fineCapacity,
                             TrendSeries::kDefaultCoarseCapacity, 0.5, recentCapacity);
    }
}

namespace {

// Adds a mark when the value changed, dropping the oldest beyond capacity.
void MarkChange(std::vector<StateMark>& marks, std::size_t capacity, double t,
                std::uint32_t value) {
    if (!marks.empty() && marks.back().state == value) {
        return;
    }
    if (marks.size() >= capacity) {
        marks.erase(marks.begin());
    }
    marks.push_back(StateMark{t, value});
}

}  // namespace

void TrendHistory::AppendFrame(double t, const TrendFrame& frame) {
    const auto put = [&](TrendCurve curve, double value) {
        series_[static_cast<std::size_t>(curve)].Append(t, static_cast<float>(value));
    };
    put(TrendCurve::Rpm, frame.rpm);
    put(TrendCurve::ThrottleCommanded, frame.commandedPercent);
    if (frame.hasStatus) {
        put(TrendCurve::Temperature, frame.temperatureC);
        MarkChange(marks_, markCapacity_, t, frame.engineState);
        MarkChange(errors_, markCapacity_, t, frame.errorCode);
    }
    if (frame.hasThrottle) {
        put(TrendCurve::ThrottleReported, frame.throttlePercent);
    }
    if (frame.hasVoltage) {
        put(TrendCurve::PumpVoltage, frame.pumpVolts);
    }
    if (!hasFrames_) {
        hasFrames_ = true;
        firstFrame_ = t;
    }
}

void TrendHistory::AppendCommand(double t, double commandedPercent) {
    series_[static_cast<std::size_t>(TrendCurve::ThrottleCommanded)].Append(
        t, static_cast<float>(commandedPercent));
}

// ---- Spans, scales and ticks --------------------------------------------------------

std::string_view TrendSpanName(TrendSpan span) noexcept {
    switch (span) {
        case TrendSpan::Seconds30:
            return "30 s";
        case TrendSpan::Minutes2:
            return "2 min";
        case TrendSpan::Minutes10:
            return "10 min";
        case TrendSpan::WholeRun:
            return "Whole run";
    }
    return "";
}

TimeWindow WindowOf(TrendSpan span, double runStart, double now) noexcept {
    switch (span) {
        case TrendSpan::Seconds30:
            return {now - 30, now};
        case TrendSpan::Minutes2:
            return {now - 120, now};
        case TrendSpan::Minutes10:
            return {now - 600, now};
        case TrendSpan::WholeRun:
            return {runStart, std::max(now, runStart + 30)};
    }
    return {now - 120, now};
}

double NiceStep(double span, int ticks) noexcept {
    if (!(span > 0) || ticks < 1) {
        return 1;
    }
    const double raw = span / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (factor * power >= raw * (1 - 1e-9)) {
            return factor * power;
        }
    }
    return 10 * power;
}

ValueScale AutoScale(double dataLo, double dataHi, double minSpan, int ticks) noexcept {
    if (dataHi < dataLo) {
        std::swap(dataLo, dataHi);
    }
    double lo = dataLo;
    double hi = dataHi;
    if (hi - lo < minSpan) {
        const double pad = (minSpan - (hi - lo)) / 2;
        lo -= pad;
        hi += pad;
        if (lo < 0 && dataLo >= 0) {
            hi -= lo;
            lo = 0;
        }
    }
    const double step = NiceStep(hi - lo, ticks);
    ValueScale scale{std::floor(lo / step + 1e-9) * step, std::ceil(hi / step - 1e-9) * step, step};
    if (scale.hi <= scale.lo) {
        scale.hi = scale.lo + step;
    }
    return scale;
}

std::vector<double> ScaleTicks(const ValueScale& scale) {
    std::vector<double> ticks;
    if (!(scale.step > 0)) {
        return ticks;
    }
    const auto count = static_cast<long>(std::llround((scale.hi - scale.lo) / scale.step));
    for (long i = 0; i <= count && i <= 1000; ++i) {
        ticks.push_back(scale.lo + static_cast<double>(i) * scale.step);
    }
    return ticks;
}

double TimeStep(const TimeWindow& window, int width, int minPixels) noexcept {
    static constexpr std::array<double, 20> kSteps = {
        1,   2,    5,    10,   15,    30,    60,    120,    300,    600,
        900, 1800, 3600, 7200, 21600, 43200, 86400, 172800, 432000, 864000};
    const double seconds = window.t1 - window.t0;
    if (width <= 0 || !(seconds > 0)) {
        return kSteps.back();
    }
    for (const double step : kSteps) {
        if (step / seconds * width >= minPixels) {
            return step;
        }
    }
    return kSteps.back();
}

std::vector<double> TimeTicks(const TimeWindow& window, double step) {
    std::vector<double> ticks;
    if (!(step > 0)) {
        return ticks;
    }
    for (double t = std::ceil(window.t0 / step) * step; t <= window.t1 && ticks.size() < 1000;
         t += step) {
        ticks.push_back(t);
    }
    return ticks;
}

unsigned RepaintPeriodMs(const TimeWindow& window, int width, unsigned minMs,
                         unsigned maxMs) noexcept {
    const double seconds = window.t1 - window.t0;
    if (width <= 0 || !(seconds > 0)) {
        return maxMs;
    }
    const double perColumn = seconds * 1000 / width;
    return static_cast<unsigned>(
        std::clamp(perColumn, static_cast<double>(minMs), static_cast<double>(maxMs)));
}

std::string RunTimeText(double seconds) {
    const bool negative = seconds < 0;
    const auto whole = static_cast<long long>(std::floor(std::fabs(seconds) + 1e-6));
    const long long h = whole / 3600;
    const long long m = (whole / 60) % 60;
    const long long s = whole % 60;
    char text[32];
    if (h > 0) {
        std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld", negative ? "-" : "", h, m, s);
    } else {
        std::snprintf(text, sizeof text, "%s%lld:%02lld", negative ? "-" : "", m, s);
    }
    return text;
}

// ---- Pixels ---------------------------------------------------------------------------

int TimeToX(double t, const TimeWindow& window, int left, int width) noexcept {
    const double seconds = window.t1 - window.t0;
    if (width <= 0 || !(seconds > 0)) {
        return left;
    }
    const double offset = std::floor((t - window.t0) / seconds * width);
    return left + static_cast<int>(std::clamp(offset, 0.0, static_cast<double>(width - 1)));
}

int ValueToY(double value, const ValueScale& scale, int top, int bottom) noexcept {
    const int rows = bottom - top - 1;
    if (rows <= 0 || !(scale.hi > scale.lo)) {
        return top;
    }
    const double fraction = std::clamp((value - scale.lo) / (scale.hi - scale.lo), 0.0, 1.0);
    return bottom - 1 - static_cast<int>(std::lround(fraction * rows));
}

std::vector<CurveColumn> PlanCurve(std::span<const TrendPoint> points, const TimeWindow& window,
                                   const ValueScale& scale, const Rect& plot) {
    std::vector<CurveColumn> columns;
    const int width = plot.right - plot.left;
    if (width <= 0 || plot.bottom <= plot.top) {
        return columns;
    }
    for (const TrendPoint& point : points) {
        const int x = TimeToX(point.t, window, plot.left, width);
        const int yHigh = ValueToY(point.hi, scale, plot.top, plot.bottom);
        const int yLow = ValueToY(point.lo, scale, plot.top, plot.bottom);
        const int yMid =
            ValueToY((static_cast<double>(point.lo) + point.hi) / 2, scale, plot.top, plot.bottom);
        if (!columns.empty() && columns.back().x == x && !point.breakBefore) {
            CurveColumn& column = columns.back();
            column.lo = std::min(column.lo, yHigh);
            column.hi = std::max(column.hi, yLow);
            column.last = yMid;
            continue;
        }
        columns.push_back(
            CurveColumn{x, yMid, yHigh, yLow, yMid, point.breakBefore || columns.empty()});
    }
    return columns;
}

bool ValueRange(std::span<const TrendPoint> points, double& lo, double& hi) noexcept {
    if (points.empty()) {
        return false;
    }
    lo = points.front().lo;
    hi = points.front().hi;
    for (const TrendPoint& point : points) {
        lo = std::min(lo, static_cast<double>(point.lo));
        hi = std::max(hi, static_cast<double>(point.hi));
    }
    return true;
}

// ---- Layout ----------------------------------------------------------------------------

TrendLayout PlanTrendLayout(int width, int height) noexcept {
    TrendLayout layout;
    const int font = std::clamp(std::min(height / 40, width / 64), 11, 44);
    layout.fontHeight = font;
    const int pad = font / 2;
    const int labelWidth = font * 4;
    const int captionHeight = font * 3 / 2;
    const int axisHeight = font * 4;  // time labels and two rows of state names
    const int plotLeft = pad + labelWidth;
    const int plotRight = std::max(plotLeft + 1, width - pad);
    const int stripsBottom = std::max(pad, height - axisHeight);
    const int stripHeight = std::max(0, (stripsBottom - pad) / kTrendStripCount);
    for (int i = 0; i < kTrendStripCount; ++i) {
        const int top = pad + i * stripHeight;
        const int bottom = top + stripHeight;
        StripLayout& strip = layout.strips[i];
        strip.caption = Rect{plotLeft, top, plotRight, top + captionHeight};
        const int plotBottom = std::max(top + captionHeight, bottom - pad / 2);
        strip.plot = Rect{plotLeft, top + captionHeight, plotRight, plotBottom};
        strip.scaleLabels =
            Rect{pad, top + captionHeight - font / 2, plotLeft - pad / 2, plotBottom + font / 2};
    }
    const int axisTop = pad + kTrendStripCount * stripHeight;
    layout.timeAxis = Rect{plotLeft, axisTop, plotRight, std::max(axisTop, height)};
    return layout;
}

std::vector<MarkPlan> PlanStateMarks(std::span<const StateMark> marks, const TimeWindow& window,
                                     int left, int width, int minGap) {
    std::vector<MarkPlan> plans;
    int lastLabelled = 0;
    bool anyLabelled = false;
    for (const StateMark& mark : marks) {
        if (mark.t < window.t0 || mark.t > window.t1) {
            continue;
        }
        const int x = TimeToX(mark.t, window, left, width);
        const bool labelled = !anyLabelled || x - lastLabelled >= minGap;
        if (labelled) {
            lastLabelled = x;
            anyLabelled = true;
        }
        plans.push_back(MarkPlan{x, mark.state, labelled});
    }
    return plans;
}

}  // namespace tarvex::controls
