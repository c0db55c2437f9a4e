#include "controls/CTrendChart.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "controls/DrawingHelpers.h"
#include "platform/ui/WindowDc.h"

using namespace tarvex;
using namespace tarvex::controls;

IMPLEMENT_DYNAMIC(CTrendChart, CWnd)

// clang-format off
BEGIN_MESSAGE_MAP(CTrendChart, CWnd)
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()
// clang-format on

namespace {

constexpr std::string_view kFontFace = "Arial";
constexpr int kValueTicks = 4;
constexpr UINT kRightMiddle = DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;
constexpr UINT kLeftMiddle = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;

// '.' as the decimal point whatever the user's locale, as the readouts.
std::string NumberText(double value, int decimals) {
    return FixedText(value, decimals);
}

// The cursor reads the sample within this many pixel columns of it (and at
// least a quarter second): near enough to be the moment pointed at.
constexpr int kCursorReachColumns = 3;
constexpr double kCursorReachSeconds = 0.25;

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

void CTrendChart::SetErrorNames(std::span<const std::string_view> errorNames) {
    m_errorNames = errorNames;
}

void CTrendChart::SetWallClock(std::function<std::string(double)> wallClock) {
    m_wallClock = std::move(wallClock);
}

void CTrendChart::SetUtcOffset(std::function<std::optional<std::int64_t>(double)> utcOffsetMs) {
    m_utcOffsetMs = std::move(utcOffsetMs);
    Invalidate(FALSE);
}

void CTrendChart::SetTimeBase(controls::TimeBase base) {
    m_timeBase = base;
    Invalidate(FALSE);
}

std::vector<AxisTick> CTrendChart::AxisTicks() const {
    CRect client;
    GetClientRect(&client);
    return TicksFor(PlanTrendLayout(client.Width(), client.Height()), Window());
}

// One clock for the whole window, read at its middle: a record's clock
// moves by a millisecond or so from row to row, which no label shows.
std::vector<AxisTick> CTrendChart::TicksFor(const TrendLayout& layout,
                                            const TimeWindow& window) const {
    const int width = layout.timeAxis.right - layout.timeAxis.left;
    const double step = TimeStep(window, width, layout.fontHeight * 6);
    std::optional<std::int64_t> offset;
    if (m_timeBase == controls::TimeBase::WallClock && m_utcOffsetMs) {
        offset = m_utcOffsetMs((window.t0 + window.t1) / 2);
    }
    return controls::AxisTicks(window, step, m_timeBase, offset);
}

void CTrendChart::SetSpan(TrendSpan span) {
    m_span = span;
    Follow();
}

void CTrendChart::Follow() {
    m_view.following = true;
    UpdateCursorText();
    Invalidate(FALSE);
}

void CTrendChart::ShowWholeRun() {
    m_view = TrendView{false, RunExtent(RunStart(), m_now)};
    UpdateCursorText();
    Invalidate(FALSE);
}

void CTrendChart::ShowTimeWindow(const TimeWindow& window) {
    m_view = TrendView{false, KeepInside(window, ViewBounds(RunStart(), m_now))};
    UpdateCursorText();
    Invalidate(FALSE);
}

double CTrendChart::RunStart() const noexcept {
    return m_pHistory != nullptr && m_pHistory->HasFrames() ? m_pHistory->FirstFrameTime() : m_now;
}

TimeWindow CTrendChart::Window() const noexcept {
    return VisibleWindow(m_view, m_span, RunStart(), m_now);
}

std::pair<int, int> CTrendChart::PlotSpan() const {
    CRect client;
    GetClientRect(&client);
    const Rect& plot = PlanTrendLayout(client.Width(), client.Height()).strips[0].plot;
    return {plot.left, plot.right - plot.left};
}

void CTrendChart::SetNow(double now) {
    m_now = now;
    if (m_bCursor && m_view.following) {
        UpdateCursorText();  // the moment under a still pointer moves on
    }
    Invalidate(FALSE);
}

unsigned CTrendChart::RepaintPeriodMs() const {
    CRect client;
    GetClientRect(&client);
    const TrendLayout layout = PlanTrendLayout(client.Width(), client.Height());
    const int plotWidth = layout.strips[0].plot.right - layout.strips[0].plot.left;
    return controls::RepaintPeriodMs(Window(), plotWidth, 250, 2000);
}

std::string CTrendChart::StateName(std::uint32_t state) const {
    if (state < m_stateNames.size()) {
        return std::string(m_stateNames[state]);
    }
    return std::to_string(state);
}

std::string CTrendChart::ErrorName(std::uint32_t code) const {
    if (code < m_errorNames.size()) {
        return std::string(m_errorNames[code]);
    }
    return std::to_string(code);
}

// ---- The pointer ------------------------------------------------------------

std::string CTrendChart::CurveValueText(const TrendCurveStyle& curve,
                                        const TimeWindow& window) const {
    const std::string none = "--";
    if (m_pHistory == nullptr) {
        return none;
    }
    const TrendSeries& series = m_pHistory->Curve(curve.curve);
    if (!m_bCursor) {
        return series.Empty() ? none : NumberText(series.LastValue(), curve.decimals);
    }
    const auto [left, width] = PlotSpan();
    const double t = XToTime(m_cursorX, window, left, width);
    const double column = width > 0 ? (window.t1 - window.t0) / width : 0;
    const double reach = std::max(kCursorReachSeconds, kCursorReachColumns * column);
    const std::vector<TrendPoint> nearby = series.Points(t - reach, t + reach);
    const std::optional<TrendPoint> point = NearestPoint(nearby, t, reach);
    if (!point) {
        return none;
    }
    if (point->lo == point->hi) {
        return NumberText(point->lo, curve.decimals);
    }
    // A bucket of a long live run: the values it held.
    return NumberText(point->lo, curve.decimals) + ".." + NumberText(point->hi, curve.decimals);
}

void CTrendChart::UpdateCursorText() {
    if (!m_bCursor || m_pHistory == nullptr) {
        m_strCursor.clear();
        return;
    }
    const TimeWindow window = Window();
    const auto [left, width] = PlotSpan();
    const double t = XToTime(m_cursorX, window, left, width);
    std::string text = CursorTimeText(t);
    if (m_wallClock) {
        const std::string wall = m_wallClock(t);
        if (!wall.empty()) {
            text += "  ";
            text += wall;
        }
    }
    // Appended piece by piece: a string put in front of another (" " + s)
    // draws a false overlap warning from one of the Windows compilers.
    const std::optional<std::uint32_t> state = StateAt(m_pHistory->StateMarks(), t);
    text += "  ";
    text += state ? StateName(*state) : std::string("--");
    const std::optional<std::uint32_t> error = StateAt(m_pHistory->ErrorMarks(), t);
    text += "  error ";
    text += error ? ErrorName(*error) : std::string("--");
    for (const TrendStripStyle& strip : kTrendStrips) {
        text += "  ";
        text += strip.name;
        for (int c = 0; c < strip.curveCount; ++c) {
            text += ' ';
            text += strip.curves[c].label;
            text += CurveValueText(strip.curves[c], window);
            text += ' ';
            text += strip.unit;
        }
    }
    m_strCursor = std::move(text);
}

void CTrendChart::OnMouseMove(UINT /*flags*/, CPoint point) {
    TRACKMOUSEEVENT leave{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, HOVER_DEFAULT};
    _TrackMouseEvent(&leave);
    const auto [left, width] = PlotSpan();
    if (m_bDragging) {
        m_view = TrendView{false, PanByPixels(m_dragStartWindow, point.x - m_dragStartX, width,
                                              ViewBounds(RunStart(), m_now))};
    }
    m_bCursor = point.x >= left && point.x < left + width;
    m_cursorX = point.x;
    UpdateCursorText();
    Invalidate(FALSE);
}

void CTrendChart::OnMouseLeave() {
    m_bCursor = false;
    m_strCursor.clear();
    Invalidate(FALSE);
}

void CTrendChart::OnLButtonDown(UINT /*flags*/, CPoint point) {
    // The Qt backend sends a double click as a second press.
    const auto now = std::chrono::steady_clock::now();
    const bool second = IsDoubleClick(std::chrono::duration<double>(now - m_lastPress).count(),
                                      point.x - m_lastPressAt.x, point.y - m_lastPressAt.y);
    m_lastPress = now;
    m_lastPressAt = point;
    if (second) {
        m_lastPressAt = CPoint(-100, -100);  // a third press starts anew
        ShowWholeRun();
        return;
    }
    SetCapture();
    m_bDragging = true;
    m_dragStartX = point.x;
    m_dragStartWindow = Window();
}

void CTrendChart::OnLButtonUp(UINT /*flags*/, CPoint /*point*/) {
    if (m_bDragging) {
        m_bDragging = false;
        ReleaseCapture();
    }
}

void CTrendChart::OnLButtonDblClk(UINT /*flags*/, CPoint /*point*/) {
    ShowWholeRun();
}

BOOL CTrendChart::OnMouseWheel(UINT /*flags*/, short delta, CPoint point) {
    ScreenToClient(&point);
    const auto [left, width] = PlotSpan();
    const TimeWindow window = Window();
    const double anchor = XToTime(point.x, window, left, width);
    m_view = TrendView{
        false, ZoomAround(window, anchor, WheelZoomFactor(delta), ViewBounds(RunStart(), m_now))};
    UpdateCursorText();
    Invalidate(FALSE);
    return TRUE;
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

    const TimeWindow window = Window();
    const std::vector<AxisTick> ticks = TicksFor(layout, window);
    for (int i = 0; i < kTrendStripCount; ++i) {
        PaintStrip(dc, layout, i, window, ticks);
    }
    PaintTimeAxis(dc, layout, window, ticks);
    PaintCursor(dc, layout);

    dc.SelectObject(previousFont);
}

void CTrendChart::PaintStrip(CDC& dc, const TrendLayout& layout, int index,
                             const TimeWindow& window, std::span<const AxisTick> timeTicks) {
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
            points[c] = m_pHistory->Curve(style.curves[c].curve)
                            .Points(window.t0, window.t1,
                                    static_cast<std::size_t>(std::max(0, plot.right - plot.left)));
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
        const std::vector<double> ticks = ScaleTicks(scale);
        const int tickPixels = ticks.size() > 1
                                   ? (plot.bottom - plot.top) / static_cast<int>(ticks.size() - 1)
                                   : plot.bottom - plot.top;
        // On a low strip only every second (third, ...) tick is labelled, so
        // that no label is printed over the next.
        const int stride = LabelStride(tickPixels, layout.fontHeight * 6 / 5);
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            const int y = ValueToY(ticks[i], scale, plot.top, plot.bottom);
            Line(dc, plot.left, y, plot.right, y);
            if (i % static_cast<std::size_t>(stride) != 0) {
                continue;
            }
            const int half = layout.fontHeight;
            DrawTextIn(dc, NumberText(ticks[i], decimals),
                       Rect{strip.scaleLabels.left, y - half, strip.scaleLabels.right, y + half},
                       kRightMiddle);
        }
        const int width = plot.right - plot.left;
        for (const AxisTick& tick : timeTicks) {
            const int x = TimeToX(tick.t, window, plot.left, width);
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
        const std::string value = CurveValueText(curve, window);
        put(std::string(curve.label) + value + " " + std::string(style.unit) + "   ", curve.colour);
    }
}

void CTrendChart::PaintTimeAxis(CDC& dc, const TrendLayout& layout, const TimeWindow& window,
                                std::span<const AxisTick> ticks) {
    const Rect& axis = layout.timeAxis;
    const int width = axis.right - axis.left;
    const int font = layout.fontHeight;
    dc.SetTextColor(kTrendText);
    for (const AxisTick& tick : ticks) {
        // The chart's own edges, half a font outside the axis, bound the
        // labels: "0:30" at the right end stands whole.
        const int x = TimeToX(tick.t, window, axis.left, width);
        const int textWidth = dc.GetTextExtent(CString(tick.text.c_str())).cx;
        const int left =
            CentredLabelLeft(x, textWidth, axis.left - font / 2, axis.right + font / 2);
        DrawTextIn(dc, tick.text,
                   Rect{left, axis.top + font / 6, left + textWidth, axis.top + font * 7 / 6},
                   DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    }
    if (m_pHistory == nullptr) {
        return;
    }
    // Each change gets a short tick above the time labels and its name in
    // the first row below them where it stands clear of the name before:
    // no line crosses a text, and a name at the right edge is moved in.
    const std::vector<MarkPlan> marks =
        PlanStateMarks(m_pHistory->StateMarks(), window, axis.left, width, 0);
    std::vector<NameToPlace> names;
    std::vector<std::string> texts;
    for (const MarkPlan& mark : marks) {
        texts.push_back(StateName(mark.state));
        names.push_back(NameToPlace{mark.x, dc.GetTextExtent(CString(texts.back().c_str())).cx});
    }
    const int rowHeight = font * 6 / 5;
    const int namesTop = axis.top + font / 6 + rowHeight;
    const int rows = std::max(1, (axis.bottom - namesTop) / rowHeight);
    const std::vector<PlacedName> placed = PlaceNames(names, axis.left, axis.right, rows, font / 2);
    const ScopedPen markPen(dc, kTrendMark);
    dc.SetTextColor(kTrendMark);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        Line(dc, marks[i].x, axis.top, marks[i].x, axis.top + font / 6);
        if (placed[i].row < 0) {
            continue;  // named under the cursor and when zoomed closer
        }
        const int top = namesTop + placed[i].row * rowHeight;
        Line(dc, marks[i].x, top, marks[i].x, top + font / 3);
        DrawTextIn(dc, texts[i],
                   Rect{placed[i].left, top, placed[i].left + names[i].width, top + rowHeight},
                   DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    }
}

// The cursor's line over every strip and its readout in a box at the top of
// the first plot, moved in so it is never cut; and, when the chart does
// not follow the present, a note saying so.
void CTrendChart::PaintCursor(CDC& dc, const TrendLayout& layout) {
    const Rect& first = layout.strips[0].plot;
    const int font = layout.fontHeight;
    if (!m_view.following) {
        const std::string note = "Zoomed: not following (choose a span to follow)";
        const int noteWidth = dc.GetTextExtent(CString(note.c_str())).cx;
        const Rect box{first.right - noteWidth - font / 2, layout.strips[0].caption.top,
                       first.right, layout.strips[0].caption.bottom};
        FillWithColour(dc, box, kTrendBackground);
        dc.SetTextColor(kTrendMark);
        DrawTextIn(dc, note, box, kLeftMiddle);
    }
    if (!m_bCursor || m_strCursor.empty()) {
        return;
    }
    {
        const ScopedPen pen(dc, kTrendText);
        for (const StripLayout& strip : layout.strips) {
            Line(dc, m_cursorX, strip.plot.top, m_cursorX, strip.plot.bottom);
        }
    }
    // Time, wall clock, state and error: the values stand in the captions.
    std::string head = m_strCursor;
    const std::size_t firstStrip = head.find("  " + std::string(kTrendStrips[0].name));
    if (firstStrip != std::string::npos) {
        head.resize(firstStrip);
    }
    const int textWidth = dc.GetTextExtent(CString(head.c_str())).cx + font / 2;
    int left = std::min(m_cursorX + font / 3, first.right - textWidth);
    left = std::max(left, first.left);
    const Rect box{left, first.top + 1, std::min(first.right, left + textWidth),
                   first.top + 1 + font * 6 / 5};
    FillWithColour(dc, box, kTrendBackground);
    dc.SetTextColor(kTrendText);
    DrawTextIn(dc, head, Rect{box.left + font / 4, box.top, box.right, box.bottom}, kLeftMiddle);
}
