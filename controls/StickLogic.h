// The throttle stick's value logic and the layout of its paint, free of any
// window system. The stick's control class keeps the values as its members
// and hands them here for every event; what comes back says which values
// changed and what the control must do about it (repaint, notify, confine or
// release the cursor, take the focus).
//
// All results are those of signed 32-bit arithmetic with divisions that
// truncate toward zero and products formed before they are divided. Products
// are formed in 64 bits, so that no range however large overflows; whenever
// the 32-bit product fits, the result is the same.
#pragma once

#include <string>
#include <string_view>

#include "controls/PaintGeometry.h"

namespace tarvex::controls {

inline constexpr Colour kStickTrackColour = 0xB4B4B4;
inline constexpr Colour kKnobEnabledColour = 0x50FF50;
inline constexpr Colour kKnobDisabledColour = 0x787878;
inline constexpr Colour kStickLevelColour = 0xD2FFD2;
inline constexpr Colour kStickLabelColour = 0xFFFFFF;
inline constexpr Colour kStickValueColour = 0x000000;
inline constexpr std::string_view kStickLabel = "Throttle Stick";

inline constexpr int kStickInitialMax = 100;
inline constexpr int kWheelStep = 10;

// ---- Painting -------------------------------------------------------------

struct StickPaintPlan {
    FontSpec font;        // both texts; its height is a sixth of the width
    int knobHeight = 0;   // a: the knob's height, also the label band's
    int levelHeight = 0;  // b: the level below the knob, 0 at the bottom of the range
    Rect track;           // in the track colour, above the knob
    Outline outline;      // black, over the track
    Rect labelBox;        // kStickLabel, white, centred on one line
    Rect knob;            // in the knob colour; also holds the value text
    Colour knobColour = kKnobEnabledColour;
    bool hasLevel = false;  // the level is drawn only when b is not 0
    Rect level;
    std::string valueText;  // black, centred in the knob
};

// a = W / 3.
[[nodiscard]] int KnobHeight(int width) noexcept;

// b = live × (H − a − 2) / max; 0 when max is not positive, since there is no
// range to scale by.
[[nodiscard]] int LevelHeight(int liveValue, int max, int height, int knobHeight) noexcept;

// "Throttle:%d%%" of a tenth of the live value: the percentage over 0..1000.
[[nodiscard]] std::string StickValueText(int liveValue);

// Every rectangle, colour and text of one paint, from the client size, the
// range, the live value and whether the window is enabled.
[[nodiscard]] StickPaintPlan PlanStickPaint(int width, int height, int max, int liveValue,
                                            bool enabled);

// ---- Value arithmetic -------------------------------------------------------

// The vertical distance over which a drag covers the whole range:
// H − 2 − (W − 2) / 3. It may be 0 or less on a very small control.
[[nodiscard]] int DragSpan(int width, int height) noexcept;

// The drag delta for the cursor at y after a press at startY, cut so that the
// live value stays within 0..max. Measured from the press point, never from the
// previous movement. With no usable span (0 or less) the cursor cannot be
// scaled to the range, and the delta stays currentDelta.
[[nodiscard]] int DragDelta(int startY, int y, int pos, int max, int span,
                            int currentDelta) noexcept;

// The committed value after a drag ends: pos + delta, kept within 0..max.
[[nodiscard]] int CommittedPos(int pos, int delta, int max) noexcept;

// One wheel message moves the value by a step of 10 in the direction of its
// delta, whatever the delta's size, kept within 0..max.
[[nodiscard]] int WheelTarget(int pos, int max, int wheelDelta) noexcept;

// The value an owner asks for, kept within 0..max.
[[nodiscard]] int LimitedPos(int requested, int max) noexcept;

// ---- Events -------------------------------------------------------------

// The stick's values that its events read and change.
struct StickState {
    int max = kStickInitialMax;
    int pos = 0;
    int dragDelta = 0;
    int dragStartY = 0;
    bool dragging = false;

    [[nodiscard]] int LiveValue() const noexcept;
    friend bool operator==(const StickState&, const StickState&) = default;
};

// What the control does after storing the new state, in this order.
struct StickReaction {
    bool confineCursor = false;  // to the client area, for the drag
    bool takeFocus = false;
    bool repaint = false;
    bool notify = false;  // the change notification to the owner
    bool releaseCursor = false;
    friend bool operator==(const StickReaction&, const StickReaction&) = default;
};

// A left press: starts (or restarts) a drag when the window is enabled.
[[nodiscard]] StickReaction PressStick(StickState& state, bool enabled, int y) noexcept;

// A movement to client y with the client size W × H: recomputes the drag delta
// while a drag is in progress and the control has a parent to notify.
[[nodiscard]] StickReaction MoveStick(StickState& state, bool hasParent, int width, int height,
                                      int y) noexcept;

// A release, the cursor leaving or the focus going elsewhere: commits a drag
// in progress.
[[nodiscard]] StickReaction EndStickDrag(StickState& state) noexcept;

// A wheel message: one step, except during a drag.
[[nodiscard]] StickReaction WheelStick(StickState& state, int wheelDelta) noexcept;

// The owner setting the upper end of the range. An upper end of 0 or less
// would leave no range to draw or drag over, so it is refused.
[[nodiscard]] StickReaction SetStickMax(StickState& state, int max) noexcept;

// The owner setting the committed value, limited to 0..max.
[[nodiscard]] StickReaction SetStickPos(StickState& state, int pos) noexcept;

}  // namespace tarvex::controls
