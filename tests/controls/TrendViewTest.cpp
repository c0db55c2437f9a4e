#include "controls/TrendView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvex::controls {
namespace {

// ---- The visible span ------------------------------------------------------------

TEST(TrendView, AFollowingViewShowsThePresentAFixedOneStaysPut) {
    const TrendView following{};
    const TimeWindow live = VisibleWindow(following, TrendSpan::Seconds30, 0, 100);
    EXPECT_DOUBLE_EQ(live.t0, 70);
    EXPECT_DOUBLE_EQ(live.t1, 100);
    const TrendView fixed{false, {10, 20}};
    for (const double now : {100.0, 500.0}) {
        const TimeWindow shown = VisibleWindow(fixed, TrendSpan::Seconds30, 0, now);
        EXPECT_DOUBLE_EQ(shown.t0, 10) << "now " << now;
        EXPECT_DOUBLE_EQ(shown.t1, 20) << "now " << now;
    }
}

TEST(TrendView, XAndTimeAreInversesAtTheMiddleOfAColumn) {
    const TimeWindow window{100, 200};
    struct Case {
        int x;
        double t;
    };
    // 100 s over 1000 pixels from x = 50: a column is 0.1 s.
    for (const Case c : {Case{50, 100.05}, Case{550, 150.05}, Case{1049, 199.95},
                         Case{0, 100.0} /* left of the plot */, Case{2000, 200.0}}) {
        const double t = XToTime(c.x, window, 50, 1000);
        EXPECT_NEAR(t, c.t, 1e-9) << "x " << c.x;
        if (c.x >= 50 && c.x < 1050) {
            EXPECT_EQ(TimeToX(t, window, 50, 1000), c.x) << "back to the same column";
        }
    }
    EXPECT_EQ(XToTime(10, window, 0, 0), 100.0) << "no width: the window's start";
}

TEST(TrendView, WheelNotchesZoomByFourFifths) {
    EXPECT_DOUBLE_EQ(WheelZoomFactor(0), 1.0);
    EXPECT_DOUBLE_EQ(WheelZoomFactor(120), 0.8);
    EXPECT_DOUBLE_EQ(WheelZoomFactor(-120), 1.25);
    EXPECT_DOUBLE_EQ(WheelZoomFactor(240), 0.64);
    EXPECT_NEAR(WheelZoomFactor(60), std::sqrt(0.8), 1e-12) << "a fine wheel's half notch";
    EXPECT_DOUBLE_EQ(WheelZoomFactor(120) * WheelZoomFactor(-120), 1.0)
        << "a notch in and one out come back to the same width";
}

TEST(TrendView, ZoomKeepsThePointUnderThePointerInPlace) {
    const TimeWindow run{0, 1000};
    struct Case {
        const char* name;
        TimeWindow window;
        double anchor;
        double factor;
        TimeWindow expected;
    };
    const Case cases[] = {
        {"in about the middle", {100, 200}, 150, 0.5, {125, 175}},
        {"in about a quarter", {100, 200}, 125, 0.5, {112.5, 162.5}},
        {"out about the middle", {100, 200}, 150, 2.0, {50, 250}},
        {"in at the left edge", {100, 200}, 100, 0.8, {100, 180}},
        {"out past the run's start is moved in", {0, 100}, 50, 2.0, {0, 200}},
        {"out past the run's end is moved in", {900, 1000}, 950, 2.0, {800, 1000}},
        {"out beyond the whole run shows the run", {100, 900}, 500, 4.0, {0, 1000}},
        {"in no narrower than the least span", {100, 101}, 100.5, 0.01, {100.25, 100.75}},
        {"an anchor outside is taken at the edge", {100, 200}, 400, 0.5, {150, 200}},
        {"a factor of zero changes nothing", {100, 200}, 150, 0.0, {100, 200}},
    };
    for (const Case& c : cases) {
        const TimeWindow got = ZoomAround(c.window, c.anchor, c.factor, run);
        EXPECT_NEAR(got.t0, c.expected.t0, 1e-9) << c.name;
        EXPECT_NEAR(got.t1, c.expected.t1, 1e-9) << c.name;
    }
    // A run shorter than the least span is shown whole.
    const TimeWindow tiny = ZoomAround({0, 0.3}, 0.1, 0.1, {0, 0.3});
    EXPECT_DOUBLE_EQ(tiny.t0, 0);
    EXPECT_DOUBLE_EQ(tiny.t1, 0.3);
}

TEST(TrendView, ADragMovesTheRunWithThePointerWithinTheRun) {
    const TimeWindow run{0, 1000};
    struct Case {
        const char* name;
        TimeWindow window;
        int dx;
        TimeWindow expected;
    };
    // 100 s on 500 pixels: 0.2 s a pixel.
    const Case cases[] = {
        {"right shows earlier", {400, 500}, 100, {380, 480}},
        {"left shows later", {400, 500}, -100, {420, 520}},
        {"no move", {400, 500}, 0, {400, 500}},
        {"stops at the run's start", {10, 110}, 500, {0, 100}},
        {"stops at the run's end", {890, 990}, -500, {900, 1000}},
    };
    for (const Case& c : cases) {
        const TimeWindow got = PanByPixels(c.window, c.dx, 500, run);
        EXPECT_NEAR(got.t0, c.expected.t0, 1e-9) << c.name;
        EXPECT_NEAR(got.t1, c.expected.t1, 1e-9) << c.name;
        EXPECT_NEAR(got.t1 - got.t0, c.window.t1 - c.window.t0, 1e-9) << c.name << ": same width";
    }
}

TEST(TrendView, HomeShowsTheWholeRunFromItsFirstFrame) {
    struct Case {
        double start;
        double now;
        TimeWindow expected;
    };
    for (const Case c : {Case{5, 3605, {5, 3605}}, Case{5, 10, {5, 35}} /* at least 30 s */}) {
        const TimeWindow whole = RunExtent(c.start, c.now);
        EXPECT_DOUBLE_EQ(whole.t0, c.expected.t0);
        EXPECT_DOUBLE_EQ(whole.t1, c.expected.t1);
    }
}

TEST(TrendView, ZoomAndPanReachTheRunAndTheLast30Seconds) {
    struct Case {
        double start;
        double now;
        TimeWindow expected;
    };
    for (const Case c : {Case{0, 10, {-20, 30}} /* a short live run: its 30 s span */,
                         Case{0, 100, {0, 100}}, Case{50, 60, {30, 80}}}) {
        const TimeWindow bounds = ViewBounds(c.start, c.now);
        EXPECT_DOUBLE_EQ(bounds.t0, c.expected.t0) << c.start << " " << c.now;
        EXPECT_DOUBLE_EQ(bounds.t1, c.expected.t1) << c.start << " " << c.now;
    }
}

TEST(TrendView, ASecondPressSoonAndNearIsADoubleClick) {
    struct Case {
        double seconds;
        int dx;
        int dy;
        bool doubleClick;
    };
    for (const Case c : {Case{0.2, 0, 0, true}, Case{0.5, 4, -4, true}, Case{0.51, 0, 0, false},
                         Case{0.2, 5, 0, false}, Case{0.2, 0, -5, false}, Case{-1, 0, 0, false}}) {
        EXPECT_EQ(IsDoubleClick(c.seconds, c.dx, c.dy), c.doubleClick)
            << c.seconds << " s, " << c.dx << ", " << c.dy;
    }
}

// ---- The time base ---------------------------------------------------------------

// 2026-12-14T19:16:36.250Z in milliseconds after 1970.
constexpr std::int64_t kDec14At191636250 = 1'797'275'796'250;

// The ticks' run times and labels, "t=label" each.
std::vector<std::string> Described(const std::vector<AxisTick>& ticks) {
    std::vector<std::string> out;
    for (const AxisTick& tick : ticks) {
        out.push_back(FixedText(tick.t + 0.0, 3) + "=" + tick.text);  // -0 reads 0
    }
    return out;
}

TEST(TrendView, TheAxisCountsRunTimeOrTheWallClock) {
    struct Case {
        const char* name;
        TimeWindow window;
        double step;
        TimeBase base;
        std::optional<std::int64_t> offsetMs;
        std::vector<std::string> expected;
    };
    // A run whose start reads 19:16:36.250: its wall-clock seconds fall
    // 0.75 s after the run's own.
    const std::int64_t start = kDec14At191636250;
    const std::vector<Case> cases = {
        {"run time from the start",
         {-3, 12},
         5,
         TimeBase::RunTime,
         start,
         {"0.000=0:00", "5.000=0:05", "10.000=0:10"}},
        {"wall clock on its own seconds",
         {0, 10},
         5,
         TimeBase::WallClock,
         start,
         {"3.750=19:16:40", "8.750=19:16:45"}},
        {"wall clock before the run's start too",
         {-2, 1},
         1,
         TimeBase::WallClock,
         start,
         {"-1.250=19:16:35", "-0.250=19:16:36", "0.750=19:16:37"}},
        {"whole minutes drop the seconds",
         {0, 200},
         60,
         TimeBase::WallClock,
         start,
         {"23.750=19:17", "83.750=19:18", "143.750=19:19"}},
        {"past midnight",
         {0, 3},
         1,
         TimeBase::WallClock,
         86'400'000 * 20'000LL - 1500,
         {"0.500=23:59:59", "1.500=00:00:00", "2.500=00:00:01"}},
        {"a tick on the window's edge",
         {0.75, 1.75},
         1,
         TimeBase::WallClock,
         start,
         {"0.750=19:16:37", "1.750=19:16:38"}},
        {"no wall clock known: run time",
         {0, 10},
         5,
         TimeBase::WallClock,
         std::nullopt,
         {"0.000=0:00", "5.000=0:05", "10.000=0:10"}},
        {"no step: no ticks", {0, 10}, 0, TimeBase::WallClock, start, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Described(AxisTicks(c.window, c.step, c.base, c.offsetMs)), c.expected) << c.name;
    }
}

TEST(TrendView, WallClockLabelsAreTheUtcTimeOfDay) {
    struct Case {
        std::int64_t epochMs;
        bool withSeconds;
        const char* expected;
    };
    for (const Case& c : {Case{kDec14At191636250, true, "19:16:36"},
                          Case{kDec14At191636250, false, "19:16"}, Case{0, true, "00:00:00"},
                          Case{86'399'999, true, "23:59:59"}, Case{-1000, true, "23:59:59"}}) {
        EXPECT_EQ(WallClockTickText(c.epochMs, c.withSeconds), c.expected) << c.epochMs;
    }
    EXPECT_EQ(TimeBaseName(TimeBase::RunTime), "Run time");
    EXPECT_EQ(TimeBaseName(TimeBase::WallClock), "Wall clock (UTC)");
}

// ---- The cursor ------------------------------------------------------------------

TEST(TrendView, TheCursorReadsTheNearestSampleWithinReach) {
    const std::vector<TrendPoint> points = {
        {10.0, 1, 1, true}, {10.1, 2, 2, false}, {10.2, 3, 3, false}, {20.0, 4, 4, true}};
    struct Case {
        double t;
        std::optional<float> value;
    };
    const Case cases[] = {
        {10.0, 1.0F},  {10.04, 1.0F},       {10.06, 2.0F},
        {10.14, 2.0F}, {10.2, 3.0F},        {10.6, std::nullopt} /* in the gap */,
        {19.9, 4.0F},  {9.0, std::nullopt}, {25.0, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<TrendPoint> got = NearestPoint(points, c.t, 0.25);
        ASSERT_EQ(got.has_value(), c.value.has_value()) << "t " << c.t;
        if (got) {
            EXPECT_EQ(got->lo, *c.value) << "t " << c.t;
        }
    }
    EXPECT_FALSE(NearestPoint({}, 1.0, 10.0).has_value());
}

TEST(TrendView, TheCursorFindsTheRecordRowNearestItsTime) {
    const std::vector<double> times = {0.0, 0.01, 0.02, 5.0};
    struct Case {
        double t;
        std::optional<std::size_t> row;
    };
    for (const Case c : {Case{0.0, 0}, Case{0.012, 1}, Case{0.019, 2}, Case{4.9, 3},
                         Case{2.5, std::nullopt}, Case{-1.0, std::nullopt}}) {
        EXPECT_EQ(NearestTime(times, c.t, 0.5), c.row) << "t " << c.t;
    }
}

TEST(TrendView, TheStateAtAMomentIsTheLastChangeBeforeIt) {
    const std::vector<StateMark> marks = {{10, 0}, {20, 3}, {30, 5}};
    struct Case {
        double t;
        std::optional<std::uint32_t> state;
    };
    for (const Case c :
         {Case{5, std::nullopt}, Case{10, 0u}, Case{19.9, 0u}, Case{20, 3u}, Case{1000, 5u}}) {
        EXPECT_EQ(StateAt(marks, c.t), c.state) << "t " << c.t;
    }
}

TEST(TrendView, CursorTimesCarryTenthsAndRoundBeforeSplitting) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case c :
         {Case{0, "0:00.0"}, Case{5.34, "0:05.3"}, Case{59.96, "1:00.0"}, Case{754.25, "12:34.3"},
          Case{3723.04, "1:02:03.0"}, Case{-1.5, "-0:01.5"}, Case{-0.01, "0:00.0"}}) {
        EXPECT_EQ(CursorTimeText(c.seconds), c.text) << c.seconds;
    }
}

TEST(TrendView, NumbersAreWrittenWithAPoint) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    for (const Case c :
         {Case{12.5, 1, "12.5"}, Case{12.25, 0, "12"}, Case{0.06, 2, "0.06"},
          Case{-3.75, 1, "-3.8"}, Case{1e6, 0, "1000000"}, Case{7, 12, "7.000000000"}}) {
        EXPECT_EQ(FixedText(c.value, c.decimals), c.text) << c.value;
    }
}

// ---- Labels that fit -------------------------------------------------------------

TEST(TrendView, LabelsAreThinnedToWhatFits) {
    struct Case {
        int tickPixels;
        int labelPixels;
        int stride;
    };
    for (const Case c : {Case{40, 20, 1}, Case{20, 20, 1}, Case{19, 20, 2}, Case{7, 20, 3},
                         Case{0, 20, INT_MAX}, Case{10, 0, 1}}) {
        EXPECT_EQ(LabelStride(c.tickPixels, c.labelPixels), c.stride)
            << c.tickPixels << " / " << c.labelPixels;
    }
}

TEST(TrendView, TickLabelsAreCentredOnTheirTickAndMovedInAtTheEdges) {
    struct Case {
        int x;
        int width;
        int expected;
    };
    // An axis from 10 to 500 (the chart's own edges), labels 40 wide.
    for (const Case c : {Case{200, 40, 180}, Case{499, 40, 460}, Case{480, 40, 460},
                         Case{12, 40, 10}, Case{30, 40, 10}, Case{250, 600, 10}}) {
        EXPECT_EQ(CentredLabelLeft(c.x, c.width, 10, 500), c.expected) << c.x;
    }
}

TEST(TrendView, StateNamesNeverOverlapAndAreNeverCut) {
    struct Case {
        const char* name;
        std::vector<NameToPlace> names;
        int rows;
        std::vector<PlacedName> expected;
    };
    // An axis from 100 to 600, names 4 pixels apart at least.
    const Case cases[] = {
        {"apart: one row", {{100, 50}, {300, 50}}, 2, {{100, 0}, {300, 0}}},
        {"close: the second row", {{100, 50}, {120, 50}}, 2, {{100, 0}, {120, 1}}},
        {"back to the first row once clear",
         {{100, 50}, {120, 50}, {160, 50}},
         2,
         {{100, 0}, {120, 1}, {160, 0}}},
        {"no room in any row",
         {{100, 50}, {110, 50}, {120, 50}},
         2,
         {{100, 0}, {110, 1}, {120, -1}}},
        {"at the right edge moved in whole", {{590, 60}}, 2, {{540, 0}}},
        {"left of the axis moved in", {{80, 60}}, 1, {{100, 0}}},
        {"moved in at the edge, it makes room", {{530, 50}, {590, 60}}, 2, {{530, 0}, {540, 1}}},
        {"wider than the axis starts at its left", {{300, 900}}, 1, {{100, 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceNames(c.names, 100, 600, c.rows, 4), c.expected) << c.name;
    }
}

TEST(TrendView, PlacedNamesInOneRowStandApartWhateverTheMarks) {
    std::vector<NameToPlace> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back({100 + (i * 37) % 500, 30 + i % 3 * 20});
    }
    std::sort(names.begin(), names.end(),
              [](const NameToPlace& a, const NameToPlace& b) { return a.x < b.x; });
    const std::vector<PlacedName> placed = PlaceNames(names, 100, 600, 2, 4);
    ASSERT_EQ(placed.size(), names.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (placed[i].row < 0) {
            continue;
        }
        EXPECT_GE(placed[i].left, 100);
        EXPECT_LE(placed[i].left + names[i].width, 600) << "never cut at the right edge";
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            if (placed[j].row == placed[i].row) {
                const bool apart = placed[j].left >= placed[i].left + names[i].width + 4 ||
                                   placed[i].left >= placed[j].left + names[j].width + 4;
                EXPECT_TRUE(apart) << i << " and " << j;
            }
        }
    }
}

}  // namespace
}  // namespace tarvex::controls
