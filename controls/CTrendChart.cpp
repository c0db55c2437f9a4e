#include "controls/CTrendChart.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "controls/DrawingHelpers.h"
#include "platform/ui/WindowDc.h"

using namespace tarvex;
using namespace tarvex::controls;

IMPLEMENT_DYNAMIC(CTrendChart, CWnd)

BEGIN_MESSAGE_MAP(CTrendChart, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

constexpr std::string_view kFontFace = "Arial";
constexpr int kValueTicks = 4;
constexpr UINT kRightMiddle = DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;
constexpr UINT kLeftMiddle = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;
constexpr UINT kCentreTop = DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP;

std::string NumberText(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Tick labels need no more decimals than the step has.
int StepDecimals(double step) {
    int decimals = 0;
    for (double s = step; decimals < 3 && s - static_cast<long long>(s) > 1e-9; s *= 10) {
        ++decimals;
    }
    return decimals;
}

void Line(CDC& dc, int x0, int y0, int x1, int y1) {
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
}

// A pen that exists while this object lives, selected into the context.
class ScopedPen {
  public:
    ScopedPen(CDC& dc, Colour colour) : dc_(dc), pen_(PS_SOLID, 1, colour) {
        previous_ = dc_.SelectObject(&pen_);
    }
    ScopedPen(const ScopedPen&) = delete;
    ScopedPen& operator=(const ScopedPen&) = delete;
    ~ScopedPen() { dc_.SelectObject(previous_); }

  private:
    CDC& dc_;
    CPen pen_;
    CPen* previous_ = nullptr;
};

void DrawTextIn(CDC& dc, const std::string& text, const Rect& box, UINT format) {
    CRect area = ToCRect(box);
    dc.DrawText(text.c_str(), static_cast<int>(text.size()), &area, format);
}

// A curve is drawn `thickness` pixels thick by repeating its 1-pixel lines
// one row lower each time: cheap at any size, and as readable at 4K.
void DrawCurve(CDC& dc, const std::vector<CurveColumn>& columns, int thickness) {
    for (int offset = 0; offset < thickness; ++offset) {
        const CurveColumn* previous = nullptr;
        for (const CurveColumn& column : columns) {
            if (!column.breakBefore && previous != nullptr) {
                Line(dc, previous->x, previous->last + offset, column.x, column.first + offset);
            }
            Line(dc, column.x, column.lo + offset, column.x, column.hi + offset + 1);
            previous = &column;
        }
    }
}

}  // namespace

CTrendChart::~CTrendChart() = default;

void CTrendChart::SetHistory(const TrendHistory* history,
                             std::span<const std::string_view> stateNames) {
    m_pHistory = history;
    m_stateNames = stateNames;
    Invalidate(FALSE);
}

void CTrendChart::SetSpan(TrendSpan span) {
    m_span = span;
    Invalidate(FALSE);
}

void CTrendChart::SetNow(double now) {
    m_now = now;
    Invalidate(FALSE);
}

unsigned CTrendChart::RepaintPeriodMs() const {
    CRect client;
    GetClientRect(&client);
    const double runStart =
        m_pHistory != nullptr && m_pHistory->HasFrames() ? m_pHistory->FirstFrameTime() : m_now;
    const TrendLayout layout = PlanTrendLayout(client.Width(), client.Height());
    const int plotWidth = layout.strips[0].plot.right - layout.strips[0].plot.left;
    return controls::RepaintPeriodMs(WindowOf(m_span, runStart, m_now), plotWidth, 250, 2000);
}

std::string CTrendChart::StateName(std::uint32_t state) const {
    if (state < m_stateNames.size()) {
        return std::string(m_stateNames[state]);
    }
    return std::to_string(state);
}

// ---- Painting -------------------------------------------------------------

void CTrendChart::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const int width = client.Width();
    const int height = client.Height();

    // Drawn off screen and copied in one go, so that a repaint never shows
    // a half-drawn chart.
    CDC memory;
    if (!memory.CreateCompatibleDC(nullptr)) {
        return;
    }
    if (m_buffer.m_hObject != nullptr && !(m_buffer.GetSize() == CSize(width, height))) {
        m_buffer.DeleteObject();
    }
    if (m_buffer.m_hObject == nullptr && !m_buffer.CreateCompatibleBitmap(&dc, width, height)) {
        return;
    }
    CBitmap* previousBitmap = memory.SelectObject(&m_buffer);
    PaintInto(memory, width, height);
    dc.BitBlt(0, 0, width, height, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(previousBitmap);
}

void CTrendChart::PaintInto(CDC& dc, int width, int height) {
    FillWithColour(dc, Rect{0, 0, width, height}, kTrendBackground);
    const TrendLayout layout = PlanTrendLayout(width, height);

    const LOGFONT lf = ToLogFont(FontSpec{-layout.fontHeight, 400, false, kFontFace});
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* previousFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);

    const double runStart =
        m_pHistory != nullptr && m_pHistory->HasFrames() ? m_pHistory->FirstFrameTime() : m_now;
    const TimeWindow window = WindowOf(m_span, runStart, m_now);
    for (int i = 0; i < kTrendStripCount; ++i) {
        PaintStrip(dc, layout, i, window);
    }
    PaintTimeAxis(dc, layout, window);

    dc.SelectObject(previousFont);
}

void CTrendChart::PaintStrip(CDC& dc, const TrendLayout& layout, int index,
                             const TimeWindow& window) {
    const TrendStripStyle& style = kTrendStrips[index];
    const StripLayout& strip = layout.strips[index];
    const Rect& plot = strip.plot;
    FillWithColour(dc, plot, kTrendPlotBackground);

    // The points of each curve in the window, and the scale that holds them.
    std::vector<TrendPoint> points[2];
    double lo = 0;
    double hi = 0;
    bool any = false;
    for (int c = 0; c < style.curveCount; ++c) {
        if (m_pHistory != nullptr) {
            points[c] = m_pHistory->Curve(style.curves[c].curve).Points(window.t0, window.t1);
        }
        double curveLo = 0;
        double curveHi = 0;
        if (ValueRange(points[c], curveLo, curveHi)) {
            lo = any ? std::min(lo, curveLo) : curveLo;
            hi = any ? std::max(hi, curveHi) : curveHi;
            any = true;
        }
    }
    const ValueScale scale =
        style.fixedPercent ? ValueScale{0, 100, 25} : AutoScale(lo, hi, style.minSpan, kValueTicks);

    // Grid and scale labels.
    dc.SetTextColor(kTrendText);
    const int decimals = StepDecimals(scale.step);
    {
        const ScopedPen grid(dc, kTrendGrid);
        for (const double tick : ScaleTicks(scale)) {
            const int y = ValueToY(tick, scale, plot.top, plot.bottom);
            Line(dc, plot.left, y, plot.right, y);
            const int half = layout.fontHeight;
            DrawTextIn(dc, NumberText(tick, decimals),
                       Rect{strip.scaleLabels.left, y - half, strip.scaleLabels.right, y + half},
                       kRightMiddle);
        }
        const int width = plot.right - plot.left;
        for (const double t : TimeTicks(window, TimeStep(window, width, layout.fontHeight * 6))) {
            if (t < 0) {
                continue;  // before the panel started: no run time there
            }
            const int x = TimeToX(t, window, plot.left, width);
            Line(dc, x, plot.top, x, plot.bottom);
        }
    }
    // State changes, across every strip.
    if (m_pHistory != nullptr) {
        const ScopedPen markPen(dc, kTrendMark);
        for (const StateMark& mark : m_pHistory->StateMarks()) {
            if (mark.t >= window.t0 && mark.t <= window.t1) {
                const int x = TimeToX(mark.t, window, plot.left, plot.right - plot.left);
                Line(dc, x, plot.top, x, plot.bottom);
            }
        }
    }
    // The frame goes under the curves: a value at the end of the scale
    // lies on it and stays visible.
    {
        const ScopedPen frame(dc, kTrendMark);
        dc.MoveTo(plot.left, plot.top);
        dc.LineTo(plot.right - 1, plot.top);
        dc.LineTo(plot.right - 1, plot.bottom - 1);
        dc.LineTo(plot.left, plot.bottom - 1);
        dc.LineTo(plot.left, plot.top);
    }
    // The curves, 1 pixel thick at 1024 x 600 and thicker on larger windows.
    const int thickness = std::max(1, layout.fontHeight / 14);
    for (int c = 0; c < style.curveCount; ++c) {
        const ScopedPen pen(dc, style.curves[c].colour);
        DrawCurve(dc, PlanCurve(points[c], window, scale, plot), thickness);
    }

    // Caption: the name, then each curve's current value in its colour.
    Rect box = strip.caption;
    const auto put = [&](const std::string& text, Colour colour) {
        dc.SetTextColor(colour);
        DrawTextIn(dc, text, box, kLeftMiddle);
        box.left += dc.GetTextExtent(CString(text.c_str())).cx;
    };
    put(std::string(style.name) + "   ", kTrendText);
    for (int c = 0; c < style.curveCount; ++c) {
        const TrendCurveStyle& curve = style.curves[c];
        const TrendSeries* series =
            m_pHistory != nullptr ? &m_pHistory->Curve(curve.curve) : nullptr;
        const std::string value = series != nullptr && !series->Empty()
                                      ? NumberText(series->LastValue(), curve.decimals)
                                      : std::string("--");
        put(std::string(curve.label) + value + " " + std::string(style.unit) + "   ", curve.colour);
    }
}

void CTrendChart::PaintTimeAxis(CDC& dc, const TrendLayout& layout, const TimeWindow& window) {
    const Rect& axis = layout.timeAxis;
    const int width = axis.right - axis.left;
    const int font = layout.fontHeight;
    dc.SetTextColor(kTrendText);
    for (const double t : TimeTicks(window, TimeStep(window, width, font * 6))) {
        if (t < 0) {
            continue;
        }
        const int x = TimeToX(t, window, axis.left, width);
        DrawTextIn(dc, RunTimeText(t),
                   Rect{x - font * 3, axis.top + font / 6, x + font * 3, axis.top + font * 7 / 6},
                   kCentreTop);
    }
    if (m_pHistory == nullptr) {
        return;
    }
    const std::vector<MarkPlan> marks =
        PlanStateMarks(m_pHistory->StateMarks(), window, axis.left, width, font * 8);
    const ScopedPen markPen(dc, kTrendMark);
    for (const MarkPlan& mark : marks) {
        const int top = axis.top + font * 6 / 5;
        Line(dc, mark.x, axis.top, mark.x, top + font);
        if (mark.labelled) {
            dc.SetTextColor(kTrendMark);
            DrawTextIn(
                dc, StateName(mark.state),
                Rect{mark.x + 3, top, std::min(axis.right, mark.x + font * 8), top + font * 6 / 5},
                DT_LEFT | DT_TOP | DT_SINGLELINE);
        }
    }
}
