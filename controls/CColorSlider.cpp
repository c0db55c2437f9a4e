#include "controls/CColorSlider.h"

#include "controls/DrawingHelpers.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/WindowDc.h"

using namespace tarvex;

using namespace tarvex::controls;

IMPLEMENT_DYNAMIC(CColorSlider, CWnd)

BEGIN_MESSAGE_MAP(CColorSlider, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_MESSAGE(WM_MOUSELEAVE, &CColorSlider::OnMouseLeave)
ON_WM_MOUSEWHEEL()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CColorSlider::~CColorSlider() = default;

// ---- Owner operations -----------------------------------------------------

void CColorSlider::SetMax(int n) {
    Handle([n](StickState& state) { return SetStickMax(state, n); });
}

void CColorSlider::SetPos(int n) {
    Handle([n](StickState& state) { return SetStickPos(state, n); });
}

// ---- Painting -------------------------------------------------------------

void CColorSlider::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const int width = client.Width();
    const int height = client.Height();

    // The whole control is drawn off screen and copied in one go, so that the
    // knob does not flicker during a drag.
    CDC memory;
    CBitmap buffer;
    if (!memory.CreateCompatibleDC(nullptr) || !buffer.CreateCompatibleBitmap(&dc, width, height)) {
        return;  // the paint ends with nothing drawn
    }
    CBitmap* previousBitmap = memory.SelectObject(&buffer);
    PaintInto(memory, width, height);
    dc.BitBlt(0, 0, width, height, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(previousBitmap);
    buffer.DeleteObject();
    memory.DeleteDC();
}

void CColorSlider::PaintInto(CDC& memory, int width, int height) {
    const StickPaintPlan plan =
        PlanStickPaint(width, height, m_nMax, State().LiveValue(), IsWindowEnabled() != FALSE);

    // Every paint makes its own font, so a font given to the window changes
    // nothing here.
    const LOGFONT lf = ToLogFont(plan.font);
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* previousFont = memory.SelectObject(&font);
    memory.SetBkMode(TRANSPARENT);

    FillWithColour(memory, plan.track, m_crBar);
    DrawOutline(memory, plan.outline);
    memory.SetTextColor(kStickLabelColour);
    DrawCentredText(memory, kStickLabel, plan.labelBox);
    FillWithColour(memory, plan.knob, plan.knobColour);
    if (plan.hasLevel) {
        FillWithColour(memory, plan.level, kStickLevelColour);
    }
    memory.SetTextColor(kStickValueColour);
    DrawCentredText(memory, plan.valueText, plan.knob);

    memory.SelectObject(previousFont);
    font.DeleteObject();
}

// ---- Mouse and focus ------------------------------------------------------

void CColorSlider::OnLButtonDown(UINT /*flags*/, CPoint point) {
    const bool enabled = IsWindowEnabled() != FALSE;
    Handle([&](StickState& state) { return PressStick(state, enabled, point.y); });
    Default();
}

void CColorSlider::OnLButtonUp(UINT /*flags*/, CPoint /*point*/) {
    Handle([](StickState& state) { return EndStickDrag(state); });
    Default();
}

void CColorSlider::OnMouseMove(UINT /*flags*/, CPoint point) {
    TRACKMOUSEEVENT leave{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, HOVER_DEFAULT};
    _TrackMouseEvent(&leave);

    const bool hasParent = GetParent() != nullptr;
    CRect client;
    GetClientRect(&client);
    Handle([&](StickState& state) {
        return MoveStick(state, hasParent, client.Width(), client.Height(), point.y);
    });
    Default();
}

LRESULT CColorSlider::OnMouseLeave(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    Handle([](StickState& state) { return EndStickDrag(state); });
    return 1;
}

BOOL CColorSlider::OnMouseWheel(UINT /*flags*/, short delta, CPoint /*point*/) {
    Handle([delta](StickState& state) { return WheelStick(state, delta); });
    return static_cast<BOOL>(Default());
}

void CColorSlider::OnKillFocus(CWnd* /*newFocus*/) {
    Default();
    Handle([](StickState& state) { return EndStickDrag(state); });
}

// ---- Glue between the members and the value logic ------------------------

StickState CColorSlider::State() const noexcept {
    return StickState{m_nMax, m_nPos, m_nDragDelta, m_nDragStartY, m_bDragging};
}

void CColorSlider::Store(const StickState& state) noexcept {
    m_nMax = state.max;
    m_nPos = state.pos;
    m_nDragDelta = state.dragDelta;
    m_nDragStartY = state.dragStartY;
    m_bDragging = state.dragging;
}

template <class Event>
void CColorSlider::Handle(Event&& event) {
    StickState state = State();
    const StickReaction reaction = event(state);
    // The members hold the new values before the owner hears of them, and
    // before anything the owner does in turn can reach this control again.
    Store(state);
    React(reaction);
}

void CColorSlider::React(const StickReaction& reaction) {
    if (reaction.confineCursor) {
        ConfineCursorToClient();
    }
    if (reaction.takeFocus) {
        SetFocus();
    }
    if (reaction.repaint) {
        InvalidateRect(nullptr, TRUE);
    }
    if (reaction.notify) {
        NotifyChange();
    }
    if (reaction.releaseCursor) {
        ClipCursor(nullptr);
    }
}

void CColorSlider::ConfineCursorToClient() {
    CRect area;
    GetClientRect(&area);
    ClientToScreen(&area);
    ClipCursor(&area);
}

void CColorSlider::NotifyChange() {
    CWnd* parent = GetParent();
    if (parent == nullptr) {
        return;
    }
    const WPARAM idAndCode = MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), EN_CHANGE);
    SendMessageA(parent->GetSafeHwnd(), WM_COMMAND, idAndCode, reinterpret_cast<LPARAM>(m_hWnd));
}
