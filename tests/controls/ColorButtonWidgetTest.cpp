// The colour caption tile on a real widget: its pixels, and the clicks its
// static control reports.
#include <gtest/gtest.h>

#include <QTest>

#include "ControlHost.h"

using namespace tarvex;

namespace tarvex::controls::test {
namespace {

constexpr COLORREF kGrey = RGB(180, 180, 180);
constexpr COLORREF kGreen = RGB(100, 255, 100);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr Rect kTopRow{0, 0, 81, 1};
constexpr Rect kLeftColumn{0, 0, 1, 63};
constexpr Rect kInside{1, 1, 81, 63};  // everything but the outline

TEST(ColorButtonPaint, BeforeItsCaptionTheTileIsPlainRedWithItsOutline) {
    RunInHost([](ControlHost& host) {
        const QImage image = host.m_tile.RenderClient();
        ASSERT_EQ(image.size(), QSize(81, 63));
        EXPECT_EQ(FirstPixelNot(image, kTopRow, kBlack), "");
        EXPECT_EQ(FirstPixelNot(image, kLeftColumn, kBlack), "");
        EXPECT_EQ(FirstPixelNot(image, kInside, RGB(255, 0, 0)), "");
    });
}

TEST(ColorButtonPaint, CaptionIsBoldItalicTimesOfAQuarterOfTheWidthCentredInBlack) {
    RunInHost([](ControlHost& host) {
        host.m_tile.SetCaption("Start", kGrey);
        const QImage image = host.m_tile.RenderClient();
        EXPECT_EQ(FirstPixelNot(image, kTopRow, kBlack), "");
        EXPECT_EQ(FirstPixelNot(image, kLeftColumn, kBlack), "");
        const QImage expected = ReferenceText({81, 63}, {0, 0, 81, 63}, kGrey, kBlack, "Start", 20);
        EXPECT_EQ(FirstDifference(image, expected, kInside), "");
        EXPECT_GT(CountNot(image, kInside, kGrey), 40) << "the caption is drawn";
    });
}

TEST(ColorButtonPaint, AColourAssignedByTheOwnerShowsAfterInvalidation) {
    RunInHost([](ControlHost& host) {
        host.m_tile.SetCaption("", kGrey);
        host.m_tile.m_crFill = kGreen;
        host.m_tile.Invalidate();
        const QImage image = host.m_tile.RenderClient();
        EXPECT_EQ(FirstPixelNot(image, kInside, kGreen), "") << "an empty caption draws nothing";
        EXPECT_EQ(FirstPixelNot(image, kTopRow, kBlack), "");
    });
}

TEST(ColorButtonPaint, ACaptionWiderThanTheTileStaysOnOneLineAndIsCutAtTheEdges) {
    RunInHost([](ControlHost& host) {
        const char* caption = "Ready for the engine start";
        host.m_tile.SetCaption(caption, kGrey);
        const QImage image = host.m_tile.RenderClient();
        const QImage expected = ReferenceText({81, 63}, {0, 0, 81, 63}, kGrey, kBlack, caption, 20);
        EXPECT_EQ(FirstDifference(image, expected, kInside), "");
        // Text reaches both edges, and only the middle band holds any.
        EXPECT_GT(CountNot(image, Rect{1, 1, 3, 63}, kGrey), 0);
        EXPECT_GT(CountNot(image, Rect{78, 1, 81, 63}, kGrey), 0);
        EXPECT_EQ(FirstPixelNot(image, Rect{1, 1, 81, 15}, kGrey), "");
        EXPECT_EQ(FirstPixelNot(image, Rect{1, 50, 81, 63}, kGrey), "");
    });
}

TEST(ColorButtonPaint, DisabledOrGivenAFontTheTileDrawsTheSame) {
    RunInHost([](ControlHost& host) {
        host.m_tile.SetCaption("Stop", kGrey);
        const QImage enabled = host.m_tile.RenderClient();

        host.m_tile.EnableWindow(FALSE);
        EXPECT_EQ(host.m_tile.RenderClient(), enabled);

        CFont large;
        ASSERT_TRUE(large.CreatePointFont(240, "Arial"));
        host.m_tile.SetFont(&large);
        EXPECT_EQ(host.m_tile.RenderClient(), enabled);
    });
}

TEST(ColorButtonPaint, ATileNarrowerThanFourPixelsUsesTheDefaultFontHeight) {
    RunInHost(
        [](ControlHost& host) {
            host.m_tile.SetCaption("Stop", kGrey);
            const QImage image = host.m_tile.RenderClient();
            ASSERT_EQ(image.size(), QSize(3, 20));
            EXPECT_EQ(FirstPixelNot(image, Rect{0, 0, 3, 1}, kBlack), "");
        },
        [](ControlHost& host) {
            host.tileSize = {3, 20};
        });
}

TEST(ColorButtonClicks, OnlyAnEnabledTileReportsAClick) {
    RunInHost([](ControlHost& host) {
        QTest::mouseClick(host.m_tile.GetWidget(), Qt::LeftButton, Qt::NoModifier, {40, 30});
        EXPECT_EQ(host.CommandsFrom(kTileId, STN_CLICKED), 1);

        host.m_tile.EnableWindow(FALSE);
        QTest::mouseClick(host.m_tile.GetWidget(), Qt::LeftButton, Qt::NoModifier, {40, 30});
        EXPECT_EQ(host.CommandsFrom(kTileId, STN_CLICKED), 1);
    });
}

}  // namespace
}  // namespace tarvex::controls::test
