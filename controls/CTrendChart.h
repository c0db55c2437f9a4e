// The strip chart of the trend window: four strips stacked over one time
// axis (rpm; temperature; throttle, commanded and reported; pump voltage),
// each with its own scale and a caption of its name, current value and
// unit; the changes of the engine state are marked across the strips and
// named on the time axis. A self-drawn control over a static control that
// this object subclasses, drawn through the framework's drawing context so
// that every backend shows the same pixels.
//
// The pointer reads it: a vertical cursor follows the pointer over the
// strips and the captions show each curve's value at that moment, with the
// time, the engine state and the error below. The wheel zooms about the
// pointer, a drag with the left button pans, a double click shows the whole
// run. A chart that was zoomed or panned stops following the present until
// Follow() (the span list) and says so.
//
// It only reads: the owner keeps the history and says what time it is. It
// paints when asked to and never by itself, so it costs nothing while its
// window is hidden.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "controls/PaintGeometry.h"
#include "controls/TrendLogic.h"
#include "controls/TrendView.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"

namespace tarvex::controls {

// How one curve is drawn and captioned.
struct TrendCurveStyle {
    TrendCurve curve;
    Colour colour;
    std::string_view label;  // in the strip's caption, before the value
    int decimals;
};

// One strip: its curves (up to two), unit and scale rule.
struct TrendStripStyle {
    std::string_view name;
    std::string_view unit;
    TrendCurveStyle curves[2];
    int curveCount;
    double minSpan;     // the scale is at least this wide
    bool fixedPercent;  // 0..100 always, ticks every 25
};

inline constexpr Colour kTrendRpmColour = 0x00C05000;          // blue
inline constexpr Colour kTrendTemperatureColour = 0x000000D0;  // red
inline constexpr Colour kTrendThrottleColour = 0x00008000;     // green (reported)
inline constexpr Colour kTrendCommandColour = 0x000080FF;      // orange (commanded)
inline constexpr Colour kTrendPumpColour = 0x00A00080;         // purple
inline constexpr Colour kTrendBackground = 0x00FFFFFF;
inline constexpr Colour kTrendPlotBackground = 0x00F8F8F8;
inline constexpr Colour kTrendGrid = 0x00DCDCDC;
inline constexpr Colour kTrendMark = 0x00808080;
inline constexpr Colour kTrendText = 0x00000000;

inline constexpr TrendStripStyle kTrendStrips[kTrendStripCount] = {
    {"RPM", "rpm", {{TrendCurve::Rpm, kTrendRpmColour, "", 0}, {}}, 1, 1000, false},
    {"Temperature",
     "C",
     {{TrendCurve::Temperature, kTrendTemperatureColour, "", 0}, {}},
     1,
     50,
     false},
    {"Throttle",
     "%",
     {{TrendCurve::ThrottleCommanded, kTrendCommandColour, "commanded ", 1},
      {TrendCurve::ThrottleReported, kTrendThrottleColour, "reported ", 0}},
     2,
     100,
     true},
    {"Pump voltage", "V", {{TrendCurve::PumpVoltage, kTrendPumpColour, "", 1}, {}}, 1, 1, false},
};

}  // namespace tarvex::controls

class CTrendChart : public CWnd {
    DECLARE_DYNAMIC(CTrendChart)
  public:
    CTrendChart() = default;
    ~CTrendChart() override;

    // What to draw: the history (which outlives the chart, or is taken
    // away with nullptr first) and the names of the engine states by code.
    void SetHistory(const tarvex::controls::TrendHistory* history,
                    std::span<const std::string_view> stateNames);
    // The names of the error codes, for the cursor's readout.
    void SetErrorNames(std::span<const std::string_view> errorNames);
    // The wall-clock time of run time t, written as the record writes it;
    // empty where it is not known.
    void SetWallClock(std::function<std::string(double)> wallClock);
    // The wall clock's offset at run time t: run time t reads offset + 1000 t
    // milliseconds after 1970 (UTC); nothing where it is not known.
    void SetUtcOffset(std::function<std::optional<std::int64_t>(double)> utcOffsetMs);
    // What the time axis counts; repaints.
    void SetTimeBase(tarvex::controls::TimeBase base);
    [[nodiscard]] tarvex::controls::TimeBase TimeBase() const noexcept { return m_timeBase; }
    // The labelled ticks of the time axis as the chart draws them now.
    [[nodiscard]] std::vector<tarvex::controls::AxisTick> AxisTicks() const;
    // The span shown and the time it ends at; each repaints. Choosing a
    // span also makes the chart follow the present again.
    void SetSpan(tarvex::controls::TrendSpan span);
    void SetNow(double now);
    [[nodiscard]] tarvex::controls::TrendSpan Span() const noexcept { return m_span; }
    // How often the owner should say the time for the chart to scroll by
    // about one pixel column: 250 ms to 2 s.
    [[nodiscard]] unsigned RepaintPeriodMs() const;

    // Follows the present again at the span list's width.
    void Follow();
    // Shows the whole run (and stops following a live one).
    void ShowWholeRun();
    // Shows `window` (kept inside the run) and stops following.
    void ShowTimeWindow(const tarvex::controls::TimeWindow& window);
    [[nodiscard]] bool Following() const noexcept { return m_view.following; }
    // The window of time shown now.
    [[nodiscard]] tarvex::controls::TimeWindow Window() const noexcept;
    // What the cursor reads, one line: time, wall clock, state, error and
    // each curve's value; empty while the pointer is off the strips.
    [[nodiscard]] const std::string& CursorText() const noexcept { return m_strCursor; }

  protected:
    void OnPaint();
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);

    DECLARE_MESSAGE_MAP()

  private:
    void PaintInto(CDC& dc, int width, int height);
    void PaintStrip(CDC& dc, const tarvex::controls::TrendLayout& layout, int index,
                    const tarvex::controls::TimeWindow& window,
                    std::span<const tarvex::controls::AxisTick> timeTicks);
    void PaintTimeAxis(CDC& dc, const tarvex::controls::TrendLayout& layout,
                       const tarvex::controls::TimeWindow& window,
                       std::span<const tarvex::controls::AxisTick> ticks);
    // The ticks of `window` on the time base, for a chart laid out as `layout`.
    [[nodiscard]] std::vector<tarvex::controls::AxisTick> TicksFor(
        const tarvex::controls::TrendLayout& layout,
        const tarvex::controls::TimeWindow& window) const;
    void PaintCursor(CDC& dc, const tarvex::controls::TrendLayout& layout);
    [[nodiscard]] std::string StateName(std::uint32_t state) const;
    [[nodiscard]] std::string ErrorName(std::uint32_t code) const;
    [[nodiscard]] double RunStart() const noexcept;
    // The plot's left edge and width in client pixels at the current size.
    [[nodiscard]] std::pair<int, int> PlotSpan() const;
    // The cursor's readout at time t, and each curve's text there.
    void UpdateCursorText();
    [[nodiscard]] std::string CurveValueText(const tarvex::controls::TrendCurveStyle& curve,
                                             const tarvex::controls::TimeWindow& window) const;

    // The off-screen picture, kept from paint to paint while the size stays:
    // a fresh one each time would cost its allocation and clearing at
    // every repaint.
    CBitmap m_buffer;
    const tarvex::controls::TrendHistory* m_pHistory = nullptr;
    std::span<const std::string_view> m_stateNames;
    std::span<const std::string_view> m_errorNames;
    std::function<std::string(double)> m_wallClock;
    std::function<std::optional<std::int64_t>(double)> m_utcOffsetMs;
    tarvex::controls::TimeBase m_timeBase = tarvex::controls::TimeBase::RunTime;
    tarvex::controls::TrendSpan m_span = tarvex::controls::kDefaultTrendSpan;
    double m_now = 0;
    tarvex::controls::TrendView m_view;
    // The cursor: where the pointer is over the strips, if it is.
    bool m_bCursor = false;
    int m_cursorX = 0;
    std::string m_strCursor;
    // A drag with the left button: where it started and what showed then.
    bool m_bDragging = false;
    int m_dragStartX = 0;
    tarvex::controls::TimeWindow m_dragStartWindow;
    // The last press, for a double click where the system sends two presses.
    std::chrono::steady_clock::time_point m_lastPress{};
    CPoint m_lastPressAt{-100, -100};
};
