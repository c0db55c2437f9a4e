// The strip chart of the trend window: four strips stacked over one time
// axis (rpm; temperature; throttle, commanded and reported; pump voltage),
// each with its own scale and a caption of its name, current value and
// unit; the changes of the engine state are marked across the strips and
// named on the time axis. A self-drawn control over a static control that
// this object subclasses, drawn through the framework's drawing context so
// that every backend shows the same pixels.
//
// It only reads: the owner keeps the history and says what time it is. It
// paints when asked to and never by itself, so it costs nothing while its
// window is hidden.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "controls/PaintGeometry.h"
#include "controls/TrendLogic.h"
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
    // The span shown and the time it ends at; each repaints.
    void SetSpan(tarvex::controls::TrendSpan span);
    void SetNow(double now);
    [[nodiscard]] tarvex::controls::TrendSpan Span() const noexcept { return m_span; }
    // How often the owner should say the time for the chart to scroll by
    // about one pixel column: 250 ms to 2 s.
    [[nodiscard]] unsigned RepaintPeriodMs() const;

  protected:
    void OnPaint();

    DECLARE_MESSAGE_MAP()

  private:
    void PaintInto(CDC& dc, int width, int height);
    void PaintStrip(CDC& dc, const tarvex::controls::TrendLayout& layout, int index,
                    const tarvex::controls::TimeWindow& window);
    void PaintTimeAxis(CDC& dc, const tarvex::controls::TrendLayout& layout,
                       const tarvex::controls::TimeWindow& window);
    [[nodiscard]] std::string StateName(std::uint32_t state) const;

    // The off-screen picture, kept from paint to paint while the size stays:
    // a fresh one each time would cost its allocation and clearing at
    // every repaint.
    CBitmap m_buffer;
    const tarvex::controls::TrendHistory* m_pHistory = nullptr;
    std::span<const std::string_view> m_stateNames;
    tarvex::controls::TrendSpan m_span = tarvex::controls::kDefaultTrendSpan;
    double m_now = 0;
};
