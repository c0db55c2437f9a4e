// The panel's arithmetic, kept free of any window so that it can be tested on
// its own: the settings' up/down steps, the mode tiles' colours, the
// proportional layout, and where the icon goes while the panel is minimised.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/WinTypes.h"
#include "platform/ui/WinUser.h"

namespace tarvex {

namespace panel {

inline constexpr COLORREF kTileSelected = 0x64FF64;  // RGB(100, 255, 100)
inline constexpr COLORREF kTileIdle = 0xB4B4B4;      // RGB(180, 180, 180)
// Text of a telemetry readout whose value is stale.
inline constexpr COLORREF kStaleText = 0x808080;  // RGB(128, 128, 128)
// Text of the status line while telemetry is not live.
inline constexpr COLORREF kLinkNotLiveText = 0x0000C8;  // RGB(200, 0, 0)
// The mark of a recording under way.
inline constexpr COLORREF kRecordMarkText = 0x0000C8;  // RGB(200, 0, 0)

// The largest value in [lowest, highest] for which `fits` holds, where `fits`
// holds for every value below one that fits (a font height and whether the
// text fits at it); `lowest` when none fits or the range is empty.
[[nodiscard]] int LargestFitting(int lowest, int highest, const std::function<bool(int)>& fits);

// The same value, searched outward from `guess`: the guess is tried first,
// then the value beside it, in steps that double while the edge lies further
// away, and the last step taken is then halved down to the edge. A good guess
// costs two calls of `fits`; a poor one costs more calls, never a different
// answer.
[[nodiscard]] int LargestFittingNear(int lowest, int highest, int guess,
                                     const std::function<bool(int)>& fits);

// A text measured on one line at font height `measuredAt`: its width, and the
// height of one line.
struct TextExtent {
    int width;
    int lineHeight;
};

// The largest font height at which the text would fit a box of boxWidth x
// boxHeight, wrapped over as many lines as the box holds, if its extent
// scaled linearly with the font height (at height h it is width * h /
// measuredAt wide on one line, and each line lineHeight * h / measuredAt
// high). Only an estimate, to be checked by measuring: wrapping at word ends
// leaves part of every line but the last empty, which puts the real edge at or
// below it, and glyph sizes are rounded, which can put it a little either
// side. 0 for a box or measurement with nothing to scale.
[[nodiscard]] int EstimatedFittingHeight(TextExtent measured, int measuredAt, int boxWidth,
                                         int boxHeight);

// The smallest font height of the status line for a panel font of
// `panelHeight` pixels: a quarter of it, and never below
// kSmallestLegibleStatusHeight (nor above the panel's font). A text that does
// not fit even then is shortened (ShortenedToFit) rather than shrunk to
// nothing or cut at the box's edge. 9 pixels is still read at a glance in the
// panel's bold face, and at 1024 x 600 it holds the permission advice whole
// on the line's two lines with a port name of 24 characters that offers no
// place to break (underscores, not hyphens).
inline constexpr int kSmallestLegibleStatusHeight = 9;
[[nodiscard]] int SmallestStatusHeight(int panelHeight);

// `text` as the status line shows it when it does not fit whole even at the
// smallest font: the part in its last parentheses (the system's message or
// the advice after the port's name and what happened) is shortened from its
// end, on UTF-8 character boundaries, and ends in "...", until `fits` holds;
// failing that, the whole text is shortened the same way. The port's name
// and what happened are kept as long as anything can be.
[[nodiscard]] std::string ShortenedToFit(const std::string& text,
                                         const std::function<bool(const std::string&)>& fits);

// A port name as the status line shows it: names of up to kShownNameLength
// characters whole, longer ones as their beginning and end around an
// ellipsis ("..."), cut only between UTF-8 characters.
inline constexpr std::size_t kShownNameLength = 24;
[[nodiscard]] std::string ShortenedInTheMiddle(const std::string& name);

// One of the two settings that the up/down arrows change: the value the
// controller reports moves by `step` within [lower, upper].
struct SettingRule {
    int step;
    int lower;
    int upper;
};
inline constexpr SettingRule kIgnPumpRule{2, 10, 500};  // hundredths of a volt
inline constexpr SettingRule kRpmAccRule{1, 10, 70};

// The new setting that an arrow asks for, or nothing. iDelta -1 is the upper
// arrow (one step up), +1 the lower arrow (one step down); any other change,
// such as the larger ones of a held arrow, asks for nothing. A new value equal
// to the reported one asks for nothing either.
[[nodiscard]] std::optional<int> SteppedSetting(int reported, int iDelta, SettingRule rule);

// The fills of the Stop, Ready and Start tiles for a chosen mode (1..3).
struct TileFills {
    COLORREF stop;
    COLORREF ready;
    COLORREF start;
};
[[nodiscard]] TileFills TileFillsForMode(std::uint8_t mode);

// Proportional layout: one edge scaled from the previous client extent to the
// new one, as a 32-bit product truncated toward zero. `previous` must not be 0.
[[nodiscard]] int ScaleEdge(int edge, int extent, int previous);

// Character height of the controls' font for a client area: one fortieth of
// its width, as the negative (character-height) form of a font height, but
// never more than a twentieth of its height. The rows of the panel scale with
// the height, so on a screen wider than about 2:1 (21:9, 32:9) a font made for
// the width alone would no longer fit them: the port list's box would cover
// the status line under it and the readouts their rows.
[[nodiscard]] int FontHeightForClient(int clientWidth, int clientHeight);

struct Rect {
    int left;
    int top;
    int right;
    int bottom;
};
[[nodiscard]] Rect ScaleRect(const Rect& r, int cx, int cy, int previousWidth, int previousHeight);

// The status line's place, given where the port list's box ends and where the
// control under it begins: moved down to start below the box when the box
// reaches into it, keeping its height where there is room and ending at
// `nextTop` at the latest.
[[nodiscard]] Rect StatusLineBelow(const Rect& status, int portListBottom, int nextTop);

// Ending the panel while an engine may be running leaves the engine without
// its operator's commands. It may be running when a port is open and the
// controller's last reported state is anything but Stop (0); then a stray
// Esc or Enter must not end the panel, and a close asks first.
[[nodiscard]] bool EndingNeedsConfirmation(bool portOpen, std::uint32_t engineState);
inline constexpr const char* kCloseQuestion = "The engine is not stopped. Close Tarvex anyway?";
inline constexpr const char* kCloseQuestionCaption = "Tarvex";
// Asked, with the same caption, before the panel leaves such an engine's port
// for another.
inline constexpr const char* kPortChangeQuestion =
    "The engine is not stopped. Change the port anyway?";

// The key that chooses Stop from any focus while control is enabled: the
// tiles and the stick take no keyboard input, and an operator must be able
// to stop the engine without reaching for the mouse. It never chooses
// anything else. Named in the About box and the README.
inline constexpr WORD kStopKey = VK_F2;

// The layout scales every child from where it stood when the layout first
// met it (its anchor), never from where the last layout put it: the places at
// a size then do not depend on the sizes before it, and the truncation of one
// layout is not carried into the next. The first layout anchors each child at
// its place then, made for the client size of that moment, and so gives the
// same numbers as scaling from the previous size would.
struct LayoutAnchor {
    const void* window;  // the child's handle, only compared
    Rect rect;
    int clientWidth;
    int clientHeight;
};

class LayoutReference {
  public:
    // The anchor of `window`, or nothing when the layout has not met it.
    [[nodiscard]] const LayoutAnchor* Find(const void* window) const noexcept;
    // The anchors of the children of the layout just made, in their order;
    // children that are gone are forgotten with it.
    void Keep(std::vector<LayoutAnchor> anchors) { anchors_ = std::move(anchors); }
    // Forgets every anchor: the next layout anchors the children anew.
    void Clear() noexcept { anchors_.clear(); }
    [[nodiscard]] bool Empty() const noexcept { return anchors_.empty(); }

  private:
    std::vector<LayoutAnchor> anchors_;
};

// Where a child goes at client size cx x cy: its anchor scaled edge by edge.
// Nothing when the anchor's client size has no width or height to scale from.
[[nodiscard]] std::optional<Rect> PlaceFromAnchor(const LayoutAnchor& anchor, int cx, int cy);

// The entry of the update-rate list that stands for a rate selection: the
// selection itself, or the last entry (the fastest rate) for a selection past
// the list's end, which is the rate the controller is asked for. -1 for an
// empty list.
[[nodiscard]] int RateEntryFor(std::uint8_t rateSelection, int entries);

// Top-left corner of an icon centred in a client area.
struct Point {
    int x;
    int y;
};
[[nodiscard]] Point CentredIconOrigin(int clientWidth, int clientHeight, int iconWidth,
                                      int iconHeight);

}  // namespace panel

}  // namespace tarvex
