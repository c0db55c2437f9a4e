#include "panel/PanelLogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace tarvex;

namespace {

using tarvex::panel::kIgnPumpRule;
using tarvex::panel::kRpmAccRule;
using tarvex::panel::SettingRule;

struct StepCase {
    const char* what;
    SettingRule rule;
    int reported;
    int iDelta;
    std::optional<int> wanted;
};

class SettingStep : public testing::TestWithParam<StepCase> {};

TEST_P(SettingStep, AsksForTheExpectedValue) {
    const StepCase& c = GetParam();
    EXPECT_EQ(panel::SteppedSetting(c.reported, c.iDelta, c.rule), c.wanted) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    UpDownArrows, SettingStep,
    testing::Values(StepCase{"ign 300 up", kIgnPumpRule, 300, -1, 302},
                    StepCase{"ign 300 down", kIgnPumpRule, 300, 1, 298},
                    StepCase{"ign 500 up stays", kIgnPumpRule, 500, -1, std::nullopt},
                    StepCase{"ign 500 down", kIgnPumpRule, 500, 1, 498},
                    StepCase{"ign 10 down stays", kIgnPumpRule, 10, 1, std::nullopt},
                    StepCase{"ign 0 up", kIgnPumpRule, 0, -1, 10},
                    StepCase{"ign 0 down", kIgnPumpRule, 0, 1, 10},
                    StepCase{"ign 510 up", kIgnPumpRule, 510, -1, 500},
                    StepCase{"ign 510 down", kIgnPumpRule, 510, 1, 500},
                    StepCase{"acc 40 up", kRpmAccRule, 40, -1, 41},
                    StepCase{"acc 40 down", kRpmAccRule, 40, 1, 39},
                    StepCase{"acc 70 up stays", kRpmAccRule, 70, -1, std::nullopt},
                    StepCase{"acc 0 up", kRpmAccRule, 0, -1, 10},
                    StepCase{"acc 0 down", kRpmAccRule, 0, 1, 10},
                    StepCase{"held arrow +5", kRpmAccRule, 40, 5, std::nullopt},
                    StepCase{"held arrow -5", kIgnPumpRule, 300, -5, std::nullopt},
                    StepCase{"no change", kRpmAccRule, 40, 0, std::nullopt}));

TEST(TileFills, ExactlyTheChosenModeIsGreen) {
    struct Case {
        std::uint8_t mode;
        COLORREF stop, ready, start;
    };
    const Case cases[] = {{1, 0x64FF64, 0xB4B4B4, 0xB4B4B4},
                          {2, 0xB4B4B4, 0x64FF64, 0xB4B4B4},
                          {3, 0xB4B4B4, 0xB4B4B4, 0x64FF64},
                          {0, 0xB4B4B4, 0xB4B4B4, 0xB4B4B4}};
    for (const Case& c : cases) {
        const panel::TileFills f = panel::TileFillsForMode(c.mode);
        EXPECT_EQ(f.stop, c.stop) << int(c.mode);
        EXPECT_EQ(f.ready, c.ready) << int(c.mode);
        EXPECT_EQ(f.start, c.start) << int(c.mode);
    }
}

TEST(Layout, ScalesEachEdgeOnItsOwnAndTruncates) {
    // 396 x 282 to 1920 x 1017.
    const panel::Rect r = panel::ScaleRect({10, 200, 91, 230}, 1920, 1017, 396, 282);
    EXPECT_EQ(r.left, 48);
    EXPECT_EQ(r.right, 441);
    EXPECT_EQ(r.right - r.left, 393);
    EXPECT_EQ(r.top, 721);
    EXPECT_EQ(r.bottom, 829);  // 230 * 1017 / 282 = 829.4
    // Negative edges truncate toward zero.
    EXPECT_EQ(panel::ScaleEdge(-7, 3, 2), -10);
}

TEST(Layout, EqualSizeLeavesEdgesWhereTheyAre) {
    const panel::Rect r = panel::ScaleRect({13, 17, 101, 55}, 640, 480, 640, 480);
    EXPECT_EQ(r.left, 13);
    EXPECT_EQ(r.top, 17);
    EXPECT_EQ(r.right, 101);
    EXPECT_EQ(r.bottom, 55);
}

TEST(Layout, MaximiseThenRestoreMayLoseAPixel) {
    const int up = panel::ScaleEdge(91, 1920, 396);
    const int back = panel::ScaleEdge(up, 396, 1920);
    EXPECT_EQ(back, 90);
}

TEST(Layout, FontHeightIsAFortiethOfTheWidthUpToATwentiethOfTheHeight) {
    struct Case {
        int width;
        int height;
        int font;
    };
    const Case cases[] = {
        {1920, 1017, -48}, {1920, 1080, -48}, {1000, 740, -25}, {1024, 600, -25}, {2560, 1080, -54},
        {3840, 1080, -54}, {2133, 600, -30},  {79, 100, -1},    {39, 100, 0},     {0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panel::FontHeightForClient(c.width, c.height), c.font)
            << c.width << " x " << c.height;
    }
}

// A place is always scaled from the anchor, so a maximise after a restore
// lands exactly where the first maximise did.
TEST(LayoutAnchors, APlaceIsScaledFromTheAnchorWhateverCameBefore) {
    const panel::LayoutAnchor anchor{nullptr, {10, 200, 91, 230}, 396, 282};
    const auto first = panel::PlaceFromAnchor(anchor, 1920, 1017);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->left, 48);
    EXPECT_EQ(first->right, 441);
    EXPECT_EQ(first->top, 721);
    EXPECT_EQ(first->bottom, 829);
    // The same anchor at the restored size gives the anchor itself back.
    const auto restored = panel::PlaceFromAnchor(anchor, 396, 282);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->right, 91);
    EXPECT_EQ(restored->bottom, 230);
}

TEST(LayoutAnchors, AnAnchorMadeForASizeOfNothingGivesNoPlace) {
    for (const auto& [w, h] : {std::pair{0, 282}, std::pair{396, 0}, std::pair{0, 0}}) {
        const panel::LayoutAnchor anchor{nullptr, {10, 20, 30, 40}, w, h};
        EXPECT_FALSE(panel::PlaceFromAnchor(anchor, 1920, 1017).has_value()) << w << "x" << h;
    }
}

TEST(LayoutAnchors, TheReferenceKeepsTheLastLayoutsChildrenOnly) {
    int a = 0;
    int b = 0;
    int c = 0;
    const void* first = &a;
    const void* second = &b;
    const void* gone = &c;
    panel::LayoutReference reference;
    EXPECT_TRUE(reference.Empty());
    EXPECT_EQ(reference.Find(first), nullptr);
    reference.Keep({{first, {1, 2, 3, 4}, 100, 50}, {gone, {5, 6, 7, 8}, 100, 50}});
    ASSERT_NE(reference.Find(gone), nullptr);
    EXPECT_EQ(reference.Find(gone)->rect.left, 5);
    reference.Keep({{first, {1, 2, 3, 4}, 100, 50}, {second, {9, 9, 9, 9}, 300, 150}});
    EXPECT_EQ(reference.Find(gone), nullptr) << "a child no longer laid out is forgotten";
    ASSERT_NE(reference.Find(second), nullptr);
    EXPECT_EQ(reference.Find(second)->clientWidth, 300);
    reference.Clear();
    EXPECT_TRUE(reference.Empty());
    EXPECT_EQ(reference.Find(first), nullptr);
}

// The rate list shows the entry that stands for the rate the controller is
// asked for: a selection past the end asks for the fastest.
TEST(RateEntry, IsTheSelectionOrTheLastEntryPastTheList) {
    struct Case {
        std::uint8_t selection;
        int entries;
        int shown;
    };
    const Case cases[] = {{0, 3, 0},   {1, 3, 1},  {2, 3, 2}, {3, 3, 2},
                          {255, 3, 2}, {0, 0, -1}, {2, 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(panel::RateEntryFor(c.selection, c.entries), c.shown)
            << int{c.selection} << " of " << c.entries;
    }
}

TEST(Layout, LargestFittingFindsTheEdgeOfWhatFits) {
    // Fits up to `limit`; the search must find exactly that, and ask no
    // height outside the range.
    for (const int limit : {1, 2, 7, 13, 47, 48, 60}) {
        const auto fits = [limit](int height) {
            EXPECT_GE(height, 1);
            EXPECT_LE(height, 48);
            return height <= limit;
        };
        EXPECT_EQ(panel::LargestFitting(1, 48, fits), std::min(limit, 48)) << limit;
    }
    // Nothing fits, or the range is empty: the lowest value.
    EXPECT_EQ(panel::LargestFitting(1, 48, [](int) { return false; }), 1);
    EXPECT_EQ(panel::LargestFitting(1, 0, [](int) { return true; }), 1);
}

TEST(Layout, LargestFittingNearFindsTheSameEdgeFromAnyGuess) {
    // Fits up to `limit`; from every guess, in the range or outside it, the
    // search must find exactly the edge and ask no height outside the range.
    for (const int limit : {0, 1, 2, 7, 13, 47, 48, 60}) {
        for (const int guess : {-5, 0, 1, 2, 6, 7, 8, 12, 30, 47, 48, 49, 500}) {
            const auto fits = [limit](int height) {
                EXPECT_GE(height, 2);
                EXPECT_LE(height, 48);
                return height <= limit;
            };
            EXPECT_EQ(panel::LargestFittingNear(1, 48, guess, fits), std::clamp(limit, 1, 48))
                << "limit " << limit << ", guess " << guess;
        }
    }
    EXPECT_EQ(panel::LargestFittingNear(1, 1, 1, [](int) { return true; }), 1);
    EXPECT_EQ(panel::LargestFittingNear(1, 0, 5, [](int) { return true; }), 1);
}

TEST(Layout, LargestFittingNearCostsTwoMeasurementsForAGoodGuess) {
    struct Case {
        int limit;
        int guess;
    };
    // The edge itself, and one above it: the guess and its neighbour suffice.
    for (const Case c : {Case{13, 13}, Case{13, 14}, Case{2, 3}, Case{40, 40}}) {
        int calls = 0;
        const auto fits = [&](int height) {
            ++calls;
            return height <= c.limit;
        };
        EXPECT_EQ(panel::LargestFittingNear(1, 48, c.guess, fits), c.limit);
        EXPECT_EQ(calls, 2) << "limit " << c.limit << ", guess " << c.guess;
    }
    // The top of the range fits: nothing above it is asked.
    int calls = 0;
    EXPECT_EQ(panel::LargestFittingNear(1, 48, 60,
                                        [&](int) {
                                            ++calls;
                                            return true;
                                        }),
              48);
    EXPECT_EQ(calls, 1);
}

TEST(Layout, EstimatedFittingHeightScalesOneMeasurementToTheBox) {
    struct Case {
        panel::TextExtent measured;
        int measuredAt;
        int boxWidth;
        int boxHeight;
        int estimate;
    };
    const Case cases[] = {
        // One line, limited by the width: 100 px at 10 -> 200 px at 20.
        {{100, 12}, 10, 200, 30, 20},
        // One line, limited by the height: 30 px high allows 25.
        {{100, 12}, 10, 1000, 30, 25},
        // Ten lines of 100 px, each 10 px high, fill a 100 x 100 box at 10.
        {{1000, 10}, 10, 100, 100, 10},
        // Two lines: 400 px at 20 is 2 x 200 at 20, 2 x 24 = 48 <= 50 high.
        {{400, 24}, 20, 200, 50, 20},
        // Nothing to scale: an empty box, a measurement of nothing.
        {{100, 12}, 10, 0, 30, 0},
        {{100, 12}, 10, 200, 0, 0},
        {{100, 0}, 10, 200, 30, 0},
        {{100, 12}, 0, 200, 30, 0},
        // An empty text: only the height of one line counts.
        {{0, 12}, 10, 200, 30, 25},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panel::EstimatedFittingHeight(c.measured, c.measuredAt, c.boxWidth, c.boxHeight),
                  c.estimate)
            << c.measured.width << " x " << c.measured.lineHeight << " at " << c.measuredAt
            << " in " << c.boxWidth << " x " << c.boxHeight;
    }
}

TEST(Layout, EstimatedFittingHeightIsNeverBelowTheEdgeOfTextThatScalesExactly) {
    // A text of `characters` glyphs, each exactly as wide as the font height
    // and one line as high, breakable anywhere: the estimate from one
    // measurement is never below the largest height at which it really fits
    // (the search then only has to step down from it).
    for (const int characters : {1, 5, 40, 250}) {
        for (const auto& [boxWidth, boxHeight] :
             {std::pair{200, 20}, std::pair{60, 200}, std::pair{1000, 12}, std::pair{37, 41}}) {
            const auto fits = [&](int height) {
                const int perLine = boxWidth / height;
                if (perLine == 0) {
                    return false;
                }
                const int lines = (characters + perLine - 1) / perLine;
                return lines * height <= boxHeight;
            };
            int edge = 0;
            for (int height = 1; height <= 1000; ++height) {
                if (fits(height)) {
                    edge = height;
                }
            }
            EXPECT_GE(
                panel::EstimatedFittingHeight({characters * 100, 100}, 100, boxWidth, boxHeight),
                edge)
                << characters << " in " << boxWidth << " x " << boxHeight;
        }
    }
}

TEST(MinimisedIcon, IsCentred) {
    EXPECT_EQ(panel::CentredIconOrigin(0, 0, 32, 32).x, -15);
    EXPECT_EQ(panel::CentredIconOrigin(0, 0, 32, 32).y, -15);
    EXPECT_EQ(panel::CentredIconOrigin(160, 100, 32, 32).x, 64);
    EXPECT_EQ(panel::CentredIconOrigin(160, 100, 32, 32).y, 34);
}

// Only an open port with a controller that last reported anything but Stop
// keeps a stray key from ending the panel.
TEST(Ending, NeedsConfirmationOnlyWithAPortOpenAndTheEngineNotStopped) {
    struct Case {
        bool portOpen;
        std::uint32_t engineState;
        bool needs;
    };
    const Case cases[] = {
        {true, 0, false},  {true, 1, true},    {true, 11, true},   {true, 31, true},
        {false, 0, false}, {false, 11, false}, {false, 31, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panel::EndingNeedsConfirmation(c.portOpen, c.engineState), c.needs)
            << "port open " << c.portOpen << ", state " << c.engineState;
    }
}

}  // namespace

namespace tarvex::panel {
namespace {

TEST(StatusLineName, ShortNamesWholeLongOnesShortenedInTheMiddleBetweenCharacters) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"SIM0", "SIM0"},
        {"ttyUSB0", "ttyUSB0"},
        {std::string(24, 'a'), std::string(24, 'a')},
        {"abcdefghijklmnopqrstuvwxy", "abcdefghij...pqrstuvwxy"},
        // Two-byte characters are never cut in half.
        {"\xC3\xA9" + std::string(30, 'x') + "\xC3\xA9",
         "\xC3\xA9"
         "xxxxxxxxx...xxxxxxxxx\xC3\xA9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortenedInTheMiddle(c.name), c.shown) << c.name;
    }
}

TEST(StatusLineFont, AQuarterOfThePanelsFontButLegibleAndNeverAboveIt) {
    EXPECT_EQ(SmallestStatusHeight(96), 24);
    EXPECT_EQ(SmallestStatusHeight(48), 12);
    EXPECT_EQ(SmallestStatusHeight(25), kSmallestLegibleStatusHeight);
    EXPECT_EQ(SmallestStatusHeight(8), 8) << "never larger than the panel's own font";
    EXPECT_EQ(SmallestStatusHeight(1), 1);
    EXPECT_EQ(SmallestStatusHeight(0), 1);
}

// A status text that does not fit even at the smallest font: the part in its
// last parentheses goes first, the port's name and what happened stay.
TEST(StatusLineText, ShortenedToFitFromTheEndOfItsMessage) {
    struct Case {
        std::string text;
        std::size_t room;  // characters that fit
        std::string shown;
    };
    const Case cases[] = {
        {"SIM0: in use by another program", 40, "SIM0: in use by another program"},
        {"SIM0: cannot open (Input/output error)", 30, "SIM0: cannot open (Input/o...)"},
        {"SIM0: cannot open (Input/output error)", 23, "SIM0: cannot open (...)"},
        // Not even an empty message fits: the whole text is shortened.
        {"SIM0: cannot open (Input/output error)", 12, "SIM0: can..."},
        {"SIM0: unplugged", 10, "SIM0: u..."},
        {"SIM0: unplugged", 2, "..."},
        // A message of two-byte characters is cut between characters.
        {"SIM0: cannot open (\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9)", 24,
         "SIM0: cannot open (\xC3\xA9...)"},
    };
    for (const Case& c : cases) {
        const auto fits = [&](const std::string& shown) {
            std::size_t characters = 0;
            for (const char byte : shown) {
                characters += (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U ? 1 : 0;
            }
            return characters <= c.room;
        };
        EXPECT_EQ(ShortenedToFit(c.text, fits), c.shown) << c.text << " in " << c.room;
    }
}

}  // namespace
}  // namespace tarvex::panel

namespace tarvex::panel {
namespace {

TEST(StatusLinePlace, StartsBelowThePortListsBoxAndEndsAboveTheNextControl) {
    const Rect status{10, 50, 200, 80};
    const struct {
        const char* what;
        int portBottom;
        int nextTop;
        Rect placed;
    } cases[] = {
        {"the box ends above it: left alone", 40, 100, status},
        {"the box ends at its top: left alone", 50, 100, status},
        {"the box reaches into it: moved down whole", 60, 100, {10, 60, 200, 90}},
        {"no room for its height: ends at the next control", 70, 90, {10, 70, 200, 90}},
        {"the box reaches past the next control: no height, never upside down",
         95,
         90,
         {10, 95, 200, 95}},
    };
    for (const auto& c : cases) {
        const Rect placed = StatusLineBelow(status, c.portBottom, c.nextTop);
        EXPECT_EQ(placed.left, c.placed.left) << c.what;
        EXPECT_EQ(placed.top, c.placed.top) << c.what;
        EXPECT_EQ(placed.right, c.placed.right) << c.what;
        EXPECT_EQ(placed.bottom, c.placed.bottom) << c.what;
    }
}

}  // namespace
}  // namespace tarvex::panel
