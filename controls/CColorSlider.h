// The throttle stick: a vertical self-drawn control over a static control of
// a dialog that this object subclasses. A grey track, a green knob rising from
// the bottom as the value grows, a light green level below it, the label
// "Throttle Stick" at the top and the value in percent on the knob.
//
// The operator drags the knob with the left button (only while the window is
// enabled) or moves it in steps of 10 with the wheel. Every change of the live
// value m_nPos + m_nDragDelta is reported to the parent at once as WM_COMMAND
// with EN_CHANGE and the control's id; a drag that changed the value ends with
// one more report of the same value when it is committed (release, the cursor
// leaving, or the focus going elsewhere).
#pragma once

#include "controls/StickLogic.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"

class CColorSlider : public CWnd {
    DECLARE_DYNAMIC(CColorSlider)
  public:
    CColorSlider() = default;
    ~CColorSlider() override;

    // A new upper end of the range (the lower end is 0); the value follows it
    // down. An upper end of 0 or less leaves no range and is refused. Repaints
    // when something changed; reports nothing.
    void SetMax(int n);
    // A new committed value, limited to 0..m_nMax. Repaints when it changed;
    // reports nothing.
    void SetPos(int n);

    COLORREF m_crBar = tarvex::controls::kStickTrackColour;
    int m_nMax = tarvex::controls::kStickInitialMax;
    int m_nPos = 0;
    int m_nDragDelta = 0;
    int m_nDragStartY = 0;
    bool m_bDragging = false;

  protected:
    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    void OnKillFocus(CWnd* newFocus);

    DECLARE_MESSAGE_MAP()

  private:
    [[nodiscard]] tarvex::controls::StickState State() const noexcept;
    void Store(const tarvex::controls::StickState& state) noexcept;
    // Runs one event of the value logic on the members, then carries out what
    // it asks for.
    template <class Event>
    void Handle(Event&& event);
    void React(const tarvex::controls::StickReaction& reaction);
    void ConfineCursorToClient();
    void NotifyChange();
    void PaintInto(CDC& memory, int width, int height);
};
