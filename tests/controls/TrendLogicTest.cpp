#include "controls/TrendLogic.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarvex;

namespace tarvex::controls {
namespace {

// ---- History: bounded memory, gaps, the choice of tier ------------------------------

TEST(TrendSeries, AnHourAt100PerSecondStaysWithinItsCapacities) {
    TrendSeries series(2.0, 6000, 256, 0.5);
    for (int i = 0; i < 360000; ++i) {
        series.Append(i * 0.01, static_cast<float>(i % 1000));
    }
    EXPECT_EQ(series.FineSize(), 6000u);
    EXPECT_LE(series.CoarseSize(), 256u);
    EXPECT_GE(series.CoarseSize(), 128u) << "merging halves, it does not empty";
    // 3600 s in at most 256 buckets: the width doubled from 0.5 s to 16 s.
    EXPECT_EQ(series.BucketWidth(), 16.0);
    EXPECT_EQ(series.FirstTime(), 0.0);
    EXPECT_DOUBLE_EQ(series.LastTime(), 3599.99);
}

TEST(TrendSeries, TheWholeRunComesFromBucketsThatKeepTheExtremes) {
    TrendSeries series(2.0, 100, 64, 1.0);
    for (int i = 0; i < 1000; ++i) {
        // A single spike of 5000 among values of 10.
        series.Append(i * 0.1, i == 437 ? 5000.0F : 10.0F);
    }
    // The buckets up to the ring's oldest sample, then the ring's 100.
    const std::vector<TrendPoint> all = series.Points(0, 100);
    ASSERT_FALSE(all.empty());
    EXPECT_LE(all.size(), 64u + 100u);
    EXPECT_EQ(all.back().t, 99.9);
    EXPECT_NEAR(all[all.size() - 100].t, 90.0, 1e-9) << "the ring's samples one by one";
    double lo = 0;
    double hi = 0;
    ASSERT_TRUE(ValueRange(all, lo, hi));
    EXPECT_EQ(lo, 10.0);
    EXPECT_EQ(hi, 5000.0) << "the spike survives the merging of buckets";
}

TEST(TrendSeries, RecentSpansComeSampleBySampleFromTheRing) {
    TrendSeries series(2.0, 100, 64, 1.0);
    for (int i = 0; i < 1000; ++i) {
        series.Append(i * 0.1, static_cast<float>(i));
    }
    // The ring holds the last 100 samples: 90.0 .. 99.9 s.
    const std::vector<TrendPoint> recent = series.Points(95.0, 100.0);
    ASSERT_EQ(recent.size(), 50u);
    EXPECT_NEAR(recent.front().t, 95.0, 1e-9);
    EXPECT_EQ(recent.front().lo, 950.0F);
    EXPECT_EQ(recent.back().hi, 999.0F);
    for (std::size_t i = 1; i < recent.size(); ++i) {
        EXPECT_LT(recent[i - 1].t, recent[i].t) << "in time order across the ring's wrap";
    }
}

TEST(TrendSeries, SamplesFurtherApartThanTheGapAreNotJoined) {
    TrendSeries series(2.0);
    for (const double t : {0.0, 0.5, 1.0, 3.5, 4.0, 6.0, 8.1}) {
        series.Append(t, 1.0F);
    }
    std::vector<bool> breaks;
    for (const TrendPoint& point : series.Points(0, 10)) {
        breaks.push_back(point.breakBefore);
    }
    // The first point starts a curve; 1.0 -> 3.5 and 6.0 -> 8.1 are gaps,
    // 4.0 -> 6.0 (exactly the limit) is not.
    EXPECT_EQ(breaks, (std::vector<bool>{true, false, false, true, false, false, true}));
}

TEST(TrendSeries, AGapSurvivesInTheCoarseBuckets) {
    TrendSeries series(2.0, 10, 8, 1.0);
    for (int i = 0; i < 200; ++i) {
        series.Append(i < 100 ? i * 0.1 : 30 + i * 0.1, 1.0F);
    }
    const std::vector<TrendPoint> all = series.Points(0, 100);
    const auto gaps = std::count_if(all.begin() + 1, all.end(),
                                    [](const TrendPoint& p) { return p.breakBefore; });
    EXPECT_EQ(gaps, 1) << "the 30-second silence stays a gap";
}

TEST(TrendSeries, ALateSampleIsTakenAtTheLastTime) {
    TrendSeries series;
    series.Append(5.0, 1.0F);
    series.Append(4.0, 2.0F);
    EXPECT_EQ(series.LastTime(), 5.0);
    EXPECT_EQ(series.LastValue(), 2.0F);
}

TEST(TrendHistory, MarksEachChangeOfStateOnceAndKeepsCommandsWithoutGaps) {
    TrendHistory history(2.0);
    TrendFrame frame;
    for (const auto& [t, state] : std::vector<std::pair<double, std::uint32_t>>{
             {0.0, 0}, {0.1, 0}, {0.2, 1}, {0.3, 1}, {0.4, 3}, {10.0, 3}, {10.1, 0}}) {
        frame.engineState = state;
        history.AppendFrame(t, frame);
    }
    history.AppendCommand(20.0, 50);
    std::vector<std::pair<double, std::uint32_t>> marks;
    for (const StateMark& mark : history.StateMarks()) {
        marks.emplace_back(mark.t, mark.state);
    }
    EXPECT_EQ(marks, (std::vector<std::pair<double, std::uint32_t>>{
                         {0.0, 0}, {0.2, 1}, {0.4, 3}, {10.1, 0}}));
    EXPECT_TRUE(history.HasFrames());
    EXPECT_EQ(history.FirstFrameTime(), 0.0);
    const auto joined = [](const TrendSeries& series) {
        const std::vector<TrendPoint> points = series.Points(0, 30);
        return std::none_of(points.begin() + 1, points.end(),
                            [](const TrendPoint& p) { return p.breakBefore; });
    };
    EXPECT_FALSE(joined(history.Curve(TrendCurve::Rpm))) << "0.4 -> 10.0 is a telemetry gap";
    EXPECT_TRUE(joined(history.Curve(TrendCurve::ThrottleCommanded)));
    EXPECT_EQ(history.Curve(TrendCurve::ThrottleCommanded).LastValue(), 50.0F);
}

TEST(TrendHistory, KeepsTheLatestMarksUpToItsCapacity) {
    TrendHistory history(2.0);
    TrendFrame frame;
    for (std::size_t i = 0; i < TrendHistory::kMarkCapacity + 10; ++i) {
        frame.engineState = static_cast<std::uint32_t>(i % 2);
        history.AppendFrame(static_cast<double>(i), frame);
    }
    ASSERT_EQ(history.StateMarks().size(), TrendHistory::kMarkCapacity);
    EXPECT_EQ(history.StateMarks().front().t, 10.0);
}

TEST(TrendHistory, AFieldNotYetReportedAddsNoSampleAndNoMark) {
    TrendHistory history(2.0);
    TrendFrame frame;
    frame.rpm = 1000;
    frame.hasStatus = false;
    frame.hasVoltage = false;
    frame.hasThrottle = false;
    history.AppendFrame(0.0, frame);  // only the speed is known
    frame.hasVoltage = true;
    frame.pumpVolts = 1.5;
    history.AppendFrame(0.1, frame);
    frame.hasStatus = true;
    frame.engineState = 3;
    frame.errorCode = 7;
    frame.temperatureC = 300;
    history.AppendFrame(0.2, frame);
    const auto firstTime = [&](TrendCurve curve) {
        const std::vector<TrendPoint> points = history.Curve(curve).Points(0, 1);
        return points.empty() ? -1.0 : points.front().t;
    };
    EXPECT_EQ(firstTime(TrendCurve::Rpm), 0.0);
    EXPECT_EQ(firstTime(TrendCurve::ThrottleCommanded), 0.0) << "the panel's own";
    EXPECT_EQ(firstTime(TrendCurve::PumpVoltage), 0.1);
    EXPECT_EQ(firstTime(TrendCurve::Temperature), 0.2) << "no zero before the first report";
    EXPECT_EQ(firstTime(TrendCurve::ThrottleReported), -1.0);
    ASSERT_EQ(history.StateMarks().size(), 1u) << "no Stop mark before the first report";
    EXPECT_EQ(history.StateMarks().front().t, 0.2);
    EXPECT_EQ(history.StateMarks().front().state, 3u);
    ASSERT_EQ(history.ErrorMarks().size(), 1u);
    EXPECT_EQ(history.ErrorMarks().front().state, 7u);
}

TEST(TrendHistory, ARecordedRunKeepsEverySampleAndEveryChange) {
    constexpr std::size_t kRows = 100000;
    TrendHistory history(2.0, kRows, kRows);
    TrendFrame frame;
    for (std::size_t i = 0; i < kRows; ++i) {
        frame.rpm = static_cast<double>(i);
        frame.engineState = static_cast<std::uint32_t>(i % 2);
        history.AppendFrame(static_cast<double>(i) * 0.01, frame);
    }
    const std::vector<TrendPoint> early = history.Curve(TrendCurve::Rpm).Points(1.0, 1.05);
    ASSERT_EQ(early.size(), 6u) << "single samples at the start of a long run";
    EXPECT_EQ(early.front().lo, 100.0F);
    // For a chart 800 columns wide the whole run comes as buckets that keep
    // the extremes (2000 of 0.5 s); 1200 columns would get fewer than 2 a
    // column from those, and get 2 a column made from the samples.
    const TrendSeries& rpm = history.Curve(TrendCurve::Rpm);
    const std::vector<TrendPoint> wide = rpm.Points(0, 1000, 1200);
    EXPECT_EQ(wide.size(), 2400u);
    double wideLo = 0;
    double wideHi = 0;
    ASSERT_TRUE(ValueRange(wide, wideLo, wideHi));
    EXPECT_EQ(wideLo, 0.0);
    EXPECT_EQ(wideHi, static_cast<double>(kRows - 1)) << "the buckets keep the extremes";
    EXPECT_EQ(rpm.Points(0, 1000, 0).size(), kRows);
    EXPECT_EQ(rpm.Points(0, 10, 800).size(), 1001u) << "a short window: samples";
    const std::vector<TrendPoint> whole = rpm.Points(0, 1000, 800);
    EXPECT_EQ(whole.size(), 2000u);
    double lo = 0;
    double hi = 0;
    ASSERT_TRUE(ValueRange(whole, lo, hi));
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, static_cast<double>(kRows - 1));
    EXPECT_EQ(history.StateMarks().size(), kRows);
}

TEST(TrendSeries, BucketsMadeFromSamplesKeepAGapAndStayInTimeOrder) {
    // 10 minutes at 100/s with 3 s of lost telemetry from 301 s, kept whole
    // beside a coarse level of at most 64 buckets. A 50-column chart on the
    // whole of it asks for 100 buckets of 6 s, more than the coarse level
    // has, so they are made from the samples; the gap lies inside one.
    TrendSeries series(2.0, 60000, 64, 0.5);
    for (int i = 0; i < 60000; ++i) {
        if (i >= 30100 && i < 30400) {
            continue;
        }
        series.Append(i * 0.01, static_cast<float>(i % 100));
    }
    const std::vector<TrendPoint> points = series.Points(0, 600, 50);
    ASSERT_EQ(points.size(), 100u);
    std::vector<double> gapsAt;
    for (std::size_t i = 1; i < points.size(); ++i) {
        EXPECT_LT(points[i - 1].t, points[i].t);
        if (points[i].breakBefore) {
            gapsAt.push_back(points[i].t);
        }
    }
    EXPECT_EQ(gapsAt, std::vector<double>{300.0}) << "the lost 3 s stay a gap";
    EXPECT_EQ(points.back().lo, 0.0F);
    EXPECT_EQ(points.back().hi, 99.0F);
}

// A live history at 100 frames a second for 20 minutes: the fine ring holds
// the last 2 min 3 s, the recent ring the last 10 min 14 s as tenths of a second.
class LiveSeriesAt100PerSecond : public ::testing::Test {
  protected:
    static constexpr double kEnd = 1200.0;
    // A spike of 5000 at 700.03 s (in the recent ring's reach only) among
    // values climbing 0..99 each second, and 3 s lost from 800 s.
    static float ValueAt(int i) { return i == 70003 ? 5000.0F : static_cast<float>(i % 100); }
    void SetUp() override {
        for (int i = 0; i < static_cast<int>(kEnd * 100); ++i) {
            if (i >= 80000 && i < 80300) {
                continue;
            }
            series.Append(i * 0.01, ValueAt(i));
        }
    }
    TrendSeries series{2.0, TrendSeries::kDefaultFineCapacity, TrendSeries::kDefaultCoarseCapacity,
                       0.5, TrendSeries::kDefaultRecentCapacity};
};

TEST_F(LiveSeriesAt100PerSecond, StaysWithinItsRings) {
    EXPECT_EQ(series.FineSize(), TrendSeries::kDefaultFineCapacity);
    EXPECT_EQ(series.RecentSize(), TrendSeries::kDefaultRecentCapacity);
}

TEST_F(LiveSeriesAt100PerSecond, TenMinutesComeAsTwoBucketsAColumn) {
    // 1900 columns over the last 10 minutes: 3800 buckets of 0.158 s, more
    // than the coarse level has there (600 s of 0.5 s buckets), made from
    // the tenths and, over the last 2 min 3 s, from the samples; the 18 that
    // lie wholly in the lost 3 s stay empty, and the column where the two
    // stores meet has a bucket from each.
    const std::vector<TrendPoint> points = series.Points(kEnd - 600, kEnd, 1900);
    ASSERT_EQ(points.size(), 3800u - 18u + 1u);
    double lo = 0;
    double hi = 0;
    ASSERT_TRUE(ValueRange(points, lo, hi));
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 5000.0) << "the spike survives";
    std::vector<double> gapsAt;
    for (std::size_t i = 1; i < points.size(); ++i) {
        ASSERT_LT(points[i - 1].t, points[i].t);
        if (points[i].breakBefore) {
            gapsAt.push_back(points[i].t);
        }
    }
    ASSERT_EQ(gapsAt.size(), 1u) << "the lost 3 s stay one gap";
    EXPECT_NEAR(gapsAt.front(), 803.0, 0.16);
}

TEST_F(LiveSeriesAt100PerSecond, AZoomBeyondTheSamplesShowsEachTenthOfASecond) {
    // One second around the spike, 8 minutes back: beyond the samples, in
    // the recent ring. Each point is a tenth of a second's lowest and highest.
    const std::vector<TrendPoint> points = series.Points(700.0, 700.95, 800);
    ASSERT_EQ(points.size(), 10u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].t, 700.0 + 0.1 * static_cast<double>(i), 1e-6);
        EXPECT_EQ(points[i].lo, static_cast<float>(10 * i));
        EXPECT_EQ(points[i].hi, i == 0 ? 5000.0F : static_cast<float>(10 * i + 9));
    }
    // Within the fine ring's reach the same zoom gives the samples.
    EXPECT_EQ(series.Points(kEnd - 1.0, kEnd - 0.005, 800).size(), 100u);
}

TEST_F(LiveSeriesAt100PerSecond, AWindowAcrossTheOldestSampleShowsSamplesWhereItHasThem) {
    // 5 s either side of the fine ring's oldest sample, 800 columns: the
    // tenths of a second before it, its samples one by one from it on.
    const double oldest = static_cast<double>(120000 - TrendSeries::kDefaultFineCapacity) * 0.01;
    const std::vector<TrendPoint> points = series.Points(oldest - 5, oldest + 5, 800);
    std::size_t buckets = 0;
    std::size_t samples = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        ASSERT_TRUE(i == 0 || points[i - 1].t < points[i].t);
        if (points[i].t < oldest - 1e-6) {
            EXPECT_EQ(samples, 0u) << "no bucket after a sample, at " << points[i].t;
            EXPECT_EQ(points[i].hi - points[i].lo, 9.0F) << "a tenth's ten values";
            ++buckets;
        } else {
            EXPECT_EQ(points[i].lo, points[i].hi) << "a single sample at " << points[i].t;
            ++samples;
        }
    }
    EXPECT_EQ(buckets, 50u);
    EXPECT_EQ(samples, 501u);
}

TEST_F(LiveSeriesAt100PerSecond, BeyondTheRecentRingTheCoarseBucketsServe) {
    const std::vector<TrendPoint> points = series.Points(100.0, 109.9, 800);
    ASSERT_EQ(points.size(), 20u) << "0.5 s buckets";
    EXPECT_EQ(points.front().lo, 0.0F);
    EXPECT_EQ(points.front().hi, 49.0F);
}

// ---- Spans, scales, ticks --------------------------------------------------------------

TEST(TrendSpans, WindowsEndNowAndTheWholeRunStartsAtTheFirstFrame) {
    struct Case {
        TrendSpan span;
        double now;
        TimeWindow window;
        std::string_view name;
    };
    for (const Case& c : {Case{TrendSpan::Seconds30, 100, {70, 100}, "30 s"},
                          Case{TrendSpan::Minutes2, 100, {-20, 100}, "2 min"},
                          Case{TrendSpan::Minutes10, 1000, {400, 1000}, "10 min"},
                          Case{TrendSpan::WholeRun, 1000, {5, 1000}, "Whole run"},
                          Case{TrendSpan::WholeRun, 10, {5, 35}, "Whole run"}}) {
        const TimeWindow w = WindowOf(c.span, 5, c.now);
        EXPECT_EQ(w.t0, c.window.t0) << c.name << " at " << c.now;
        EXPECT_EQ(w.t1, c.window.t1) << c.name << " at " << c.now;
        EXPECT_EQ(TrendSpanName(c.span), c.name);
    }
}

TEST(TrendScale, NiceStepsAreOneTwoTwoAndAHalfOrFiveTimesAPowerOfTen) {
    struct Case {
        double span;
        int ticks;
        double step;
    };
    for (const Case c : {Case{10, 5, 2}, Case{100, 4, 25}, Case{1, 4, 0.25}, Case{7, 5, 2},
                         Case{120000, 4, 50000}, Case{3, 3, 1}, Case{0, 4, 1}}) {
        EXPECT_DOUBLE_EQ(NiceStep(c.span, c.ticks), c.step) << c.span << " in " << c.ticks;
    }
}

TEST(TrendScale, AutoScaleHoldsTheDataOnTickMultiples) {
    struct Case {
        double lo, hi, minSpan;
        ValueScale scale;
    };
    for (const Case c : {
             Case{0, 112000, 1000, {0, 150000, 50000}},
             Case{33000, 33000, 1000, {32500, 33500, 250}},  // flat: widened about the middle
             Case{0, 0, 1000, {0, 1000, 250}},               // never below zero for rpm
             Case{-20, 650, 50, {-200, 800, 200}},           // temperature below zero stays
             Case{7.4, 7.6, 1, {7, 8, 0.25}},
         }) {
        const ValueScale s = AutoScale(c.lo, c.hi, c.minSpan, 4);
        EXPECT_DOUBLE_EQ(s.lo, c.scale.lo) << c.lo << ".." << c.hi;
        EXPECT_DOUBLE_EQ(s.hi, c.scale.hi) << c.lo << ".." << c.hi;
        EXPECT_DOUBLE_EQ(s.step, c.scale.step) << c.lo << ".." << c.hi;
        EXPECT_LE(s.lo, c.lo);
        EXPECT_GE(s.hi, c.hi);
    }
}

TEST(TrendScale, TicksRunFromLowToHigh) {
    EXPECT_EQ(ScaleTicks(ValueScale{-200, 800, 200}),
              (std::vector<double>{-200, 0, 200, 400, 600, 800}));
    EXPECT_TRUE(ScaleTicks(ValueScale{0, 1, 0}).empty());
}

TEST(TrendTime, StepsKeepLabelsApartAtEverySizeAndSpan) {
    struct Case {
        double seconds;
        int width;
        double step;
    };
    for (const Case c :
         {Case{30, 900, 5}, Case{30, 3600, 1}, Case{120, 900, 15}, Case{600, 900, 120},
          Case{600, 3600, 30}, Case{7200, 900, 900}, Case{30, 0, 864000}}) {
        EXPECT_EQ(TimeStep(TimeWindow{0, c.seconds}, c.width, 100), c.step)
            << c.seconds << " s on " << c.width << " px";
    }
    EXPECT_EQ(TimeTicks(TimeWindow{-7, 31}, 10), (std::vector<double>{0, 10, 20, 30}));
    EXPECT_EQ(TimeTicks(TimeWindow{-25, -1}, 10), (std::vector<double>{-20, -10}));
}

TEST(TrendTime, RepaintsComeAboutOncePerPixelColumnWithinLimits) {
    struct Case {
        double seconds;
        int width;
        unsigned ms;
    };
    for (const Case c : {Case{120, 900, 250}, Case{600, 900, 666}, Case{600, 300, 2000},
                         Case{36000, 900, 2000}, Case{30, 0, 2000}}) {
        EXPECT_EQ(RepaintPeriodMs(TimeWindow{0, c.seconds}, c.width, 250, 2000), c.ms)
            << c.seconds << " s on " << c.width << " px";
    }
}

TEST(TrendTime, RunTimeTexts) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case c : {Case{0, "0:00"}, Case{5.9, "0:05"}, Case{750, "12:30"},
                         Case{3723, "1:02:03"}, Case{-5, "-0:05"}, Case{59.9999999, "1:00"}}) {
        EXPECT_EQ(RunTimeText(c.seconds), c.text) << c.seconds;
    }
}

// ---- Pixels -------------------------------------------------------------------------------

TEST(TrendPixels, TimeAndValueMapIntoThePlotAndClamp) {
    const TimeWindow w{100, 130};
    EXPECT_EQ(TimeToX(100, w, 10, 300), 10);
    EXPECT_EQ(TimeToX(115, w, 10, 300), 160);
    EXPECT_EQ(TimeToX(130, w, 10, 300), 309) << "the end falls in the last column";
    EXPECT_EQ(TimeToX(90, w, 10, 300), 10);
    const ValueScale s{0, 100, 25};
    EXPECT_EQ(ValueToY(0, s, 20, 121), 120);
    EXPECT_EQ(ValueToY(100, s, 20, 121), 20);
    EXPECT_EQ(ValueToY(50, s, 20, 121), 70);
    EXPECT_EQ(ValueToY(1000, s, 20, 121), 20);
    EXPECT_EQ(ValueToY(-5, s, 20, 121), 120);
}

TEST(TrendPixels, ACurveHasAtMostOneColumnPerPixelAndBreaksAtGaps) {
    // 1000 samples over 10 s on a 100-pixel plot: 10 per column.
    std::vector<TrendPoint> points;
    for (int i = 0; i < 1000; ++i) {
        const float v = static_cast<float>(i % 10);  // 0..9 within each column
        points.push_back(TrendPoint{i * 0.01, v, v, i == 0 || i == 500});
    }
    const Rect plot{0, 0, 100, 11};
    const std::vector<CurveColumn> columns =
        PlanCurve(points, TimeWindow{0, 10}, ValueScale{0, 10, 5}, plot);
    ASSERT_EQ(columns.size(), 100u);
    EXPECT_EQ(columns[3], (CurveColumn{3, 10, 1, 10, 1, false}))
        << "from value 0 to 9: y 10 down to 1";
    EXPECT_TRUE(columns[0].breakBefore);
    EXPECT_TRUE(columns[50].breakBefore) << "the sample after a gap starts a new piece";
    const auto pieces = std::count_if(columns.begin(), columns.end(),
                                      [](const CurveColumn& c) { return c.breakBefore; });
    EXPECT_EQ(pieces, 2);
}

TEST(TrendPixels, AnEmptyPlotOrNoPointsPlansNothing) {
    const std::vector<TrendPoint> one{TrendPoint{1, 1, 1, true}};
    EXPECT_TRUE(PlanCurve({}, TimeWindow{0, 10}, ValueScale{}, Rect{0, 0, 100, 100}).empty());
    EXPECT_TRUE(PlanCurve(one, TimeWindow{0, 10}, ValueScale{}, Rect{0, 0, 0, 100}).empty());
    double lo = 0;
    double hi = 0;
    EXPECT_FALSE(ValueRange({}, lo, hi));
}

TEST(TrendLayout, StripsStackAboveTheTimeAxisAndTextGrowsWithTheWindow) {
    struct Case {
        int width, height, font;
    };
    for (const Case c : {Case{1024, 600, 15}, Case{3840, 2160, 44}, Case{300, 200, 11}}) {
        const TrendLayout layout = PlanTrendLayout(c.width, c.height);
        EXPECT_EQ(layout.fontHeight, c.font) << c.width << "x" << c.height;
        int previousBottom = 0;
        for (const StripLayout& strip : layout.strips) {
            EXPECT_GE(strip.caption.top, previousBottom);
            EXPECT_EQ(strip.plot.top, strip.caption.bottom);
            EXPECT_GT(strip.plot.bottom, strip.plot.top) << c.width << "x" << c.height;
            EXPECT_GT(strip.plot.left, strip.scaleLabels.left);
            EXPECT_LE(strip.plot.right, c.width);
            previousBottom = strip.plot.bottom;
        }
        EXPECT_GE(layout.timeAxis.top, previousBottom);
        EXPECT_LE(layout.timeAxis.bottom, c.height);
        EXPECT_GE(layout.timeAxis.bottom - layout.timeAxis.top, 2 * c.font)
            << "room for the tick labels and the state names";
    }
}

TEST(TrendLayout, StateNamesThatWouldOverlapAreLeftUnlabelled) {
    const std::vector<StateMark> marks{{5, 1}, {10, 3}, {10.5, 4}, {20, 11}, {40, 0}};
    const std::vector<MarkPlan> plans = PlanStateMarks(marks, TimeWindow{0, 30}, 0, 300, 30);
    EXPECT_EQ(plans, (std::vector<MarkPlan>{
                         {50, 1, true}, {100, 3, true}, {105, 4, false}, {200, 11, true}}));
}

}  // namespace
}  // namespace tarvex::controls
