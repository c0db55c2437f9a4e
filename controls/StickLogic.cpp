#include "controls/StickLogic.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace tarvex::controls {
namespace {

// The lower end of the range is always 0; a non-positive upper end leaves only 0.
[[nodiscard]] std::int64_t ClampToRange(std::int64_t value, std::int64_t max) noexcept {
    if (value > max) {
        return max;
    }
    if (value < 0) {
        return 0;
    }
    return value;
}

}  // namespace

// ---- Painting -------------------------------------------------------------

int KnobHeight(int width) noexcept {
    return width / 3;
}

int LevelHeight(int liveValue, int max, int height, int knobHeight) noexcept {
    if (max <= 0) {
        return 0;
    }
    const std::int64_t travel = std::int64_t{height} - knobHeight - 2;
    return static_cast<int>(std::int64_t{liveValue} * travel / max);
}

std::string StickValueText(int liveValue) {
    char text[32];
    std::snprintf(text, sizeof text, "Throttle:%d%%", liveValue / 10);
    return text;
}

StickPaintPlan PlanStickPaint(int width, int height, int max, int liveValue, bool enabled) {
    const int a = KnobHeight(width);
    const int b = LevelHeight(liveValue, max, height, a);
    StickPaintPlan plan;
    plan.font = CaptionFont(width / 6);
    plan.knobHeight = a;
    plan.levelHeight = b;
    // The track, like every fill below, leaves the last column unpainted, and
    // reaches one row into the knob, which paints over it.
    plan.track = Rect{0, 0, width - 1, height - a - b};
    plan.outline = ClientOutline(width, height);
    plan.labelBox = Rect{1, 1, width - 1, a + 1};
    plan.knob = Rect{1, height - 1 - b - a, width - 1, height - 1 - b};
    plan.knobColour = enabled ? kKnobEnabledColour : kKnobDisabledColour;
    plan.hasLevel = b != 0;
    plan.level = Rect{1, height - 1 - b, width - 1, height - 1};
    plan.valueText = StickValueText(liveValue);
    return plan;
}

// ---- Value arithmetic -------------------------------------------------------

int DragSpan(int width, int height) noexcept {
    return height - 2 - (width - 2) / 3;
}

int DragDelta(int startY, int y, int pos, int max, int span, int currentDelta) noexcept {
    if (span <= 0) {
        return currentDelta;
    }
    const std::int64_t d = (std::int64_t{startY} - y) * max / span;
    // Cut at the limits: the live value pos + d stays within 0..max.
    if (pos + d < 0) {
        return static_cast<int>(-std::int64_t{pos});
    }
    if (pos + d > max) {
        return static_cast<int>(std::int64_t{max} - pos);
    }
    return static_cast<int>(d);
}

int CommittedPos(int pos, int delta, int max) noexcept {
    return static_cast<int>(ClampToRange(std::int64_t{pos} + delta, max));
}

int WheelTarget(int pos, int max, int wheelDelta) noexcept {
    const int step = wheelDelta > 0 ? kWheelStep : (wheelDelta < 0 ? -kWheelStep : 0);
    return static_cast<int>(ClampToRange(std::int64_t{pos} + step, max));
}

int LimitedPos(int requested, int max) noexcept {
    return static_cast<int>(ClampToRange(requested, max));
}

// ---- Events -------------------------------------------------------------

int StickState::LiveValue() const noexcept {
    return static_cast<int>(std::int64_t{pos} + dragDelta);
}

StickReaction PressStick(StickState& state, bool enabled, int y) noexcept {
    if (!enabled) {
        return {};
    }
    // A press during a drag replaces the press point; the delta stays until
    // the next movement recomputes it from there.
    state.dragStartY = y;
    state.dragging = true;
    return StickReaction{.confineCursor = true, .takeFocus = true};
}

StickReaction MoveStick(StickState& state, bool hasParent, int width, int height, int y) noexcept {
    if (!state.dragging || !hasParent) {
        return {};
    }
    const int d = DragDelta(state.dragStartY, y, state.pos, state.max, DragSpan(width, height),
                            state.dragDelta);
    if (d == state.dragDelta) {
        return {};
    }
    state.dragDelta = d;
    return StickReaction{.repaint = true, .notify = true};
}

StickReaction EndStickDrag(StickState& state) noexcept {
    if (!state.dragging) {
        return {};
    }
    StickReaction reaction{.releaseCursor = true};
    if (state.dragDelta != 0) {
        // The live value does not change, so the notification repeats the
        // value the last movement reported.
        state.pos = CommittedPos(state.pos, state.dragDelta, state.max);
        state.dragDelta = 0;
        reaction.repaint = true;
        reaction.notify = true;
    }
    state.dragging = false;
    return reaction;
}

StickReaction WheelStick(StickState& state, int wheelDelta) noexcept {
    if (state.dragging) {
        return {};
    }
    const int v = WheelTarget(state.pos, state.max, wheelDelta);
    if (v == state.pos) {
        return {};
    }
    state.pos = v;
    return StickReaction{.repaint = true, .notify = true};
}

StickReaction SetStickMax(StickState& state, int max) noexcept {
    if (max <= 0 || max == state.max) {
        return {};
    }
    state.pos = std::min(state.pos, max);
    state.max = max;
    return StickReaction{.repaint = true};
}

StickReaction SetStickPos(StickState& state, int pos) noexcept {
    const int limited = LimitedPos(pos, state.max);
    if (limited == state.pos) {
        return {};
    }
    state.pos = limited;
    return StickReaction{.repaint = true};
}

}  // namespace tarvex::controls
