// Window objects. A CWnd is attached to a window of the framework (an HWND)
// and sees that window's messages through its message map; messages without
// an entry get the window's own behaviour (DefWindowProc). Several member
// objects of a dialog take over the dialog's controls this way (subclassing).
//
// Threads: everything runs on the thread that owns the windows (the UI
// thread), except PostMessage, SetTimer and KillTimer, which may be called
// from any thread and never wait for the UI thread.
#pragma once

#include <memory>

#include "platform/ui/CString.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/WinUser.h"

class CFont;
class CMenu;
#ifndef _WIN32
class QWidget;
class QImage;
#endif

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
  public:
    CWnd() noexcept;
    ~CWnd() override;  // lets go of the window; the window lives on

    HWND m_hWnd = nullptr;
    [[nodiscard]] HWND GetSafeHwnd() const noexcept { return m_hWnd; }
    operator HWND() const noexcept { return m_hWnd; }  // NOLINT

    // The object attached to the window, or a framework-owned wrapper that
    // lives as long as the window; nullptr for nullptr.
    static CWnd* FromHandle(HWND window);

    // Subclassing: this object sees the window's messages first.
    BOOL SubclassWindow(HWND window);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();
    BOOL Attach(HWND window) { return SubclassWindow(window); }
    HWND Detach() { return UnsubclassWindow(); }
    virtual BOOL DestroyWindow();

    // Identity and family.
    [[nodiscard]] int GetDlgCtrlID() const;
    [[nodiscard]] DWORD GetStyle() const;
    [[nodiscard]] DWORD GetExStyle() const;
    [[nodiscard]] CWnd* GetParent() const;
    [[nodiscard]] CWnd* GetDlgItem(int id) const;
    // GW_CHILD: first child in template order; GW_HWNDNEXT / GW_HWNDPREV: siblings.
    [[nodiscard]] CWnd* GetWindow(UINT relation) const;
    [[nodiscard]] CWnd* GetNextWindow(UINT relation = GW_HWNDNEXT) const {
        return GetWindow(relation);
    }

    // Geometry: screen rectangle; client rectangle (0, 0, width, height).
    void GetWindowRect(LPRECT rect) const;
    void GetClientRect(LPRECT rect) const;
    void ScreenToClient(LPPOINT point) const;
    void ScreenToClient(LPRECT rect) const;
    void ClientToScreen(LPPOINT point) const;
    void ClientToScreen(LPRECT rect) const;
    // Position relative to the parent's client area. A combo box takes
    // `height` as the height of the box together with its drop-down list.
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);

    // Text: the title of a top-level window, the text of a control.
    void SetWindowText(LPCTSTR text);
    void GetWindowText(CString& text) const;
    int GetWindowText(LPTSTR buffer, int maxCount) const;
    [[nodiscard]] int GetWindowTextLength() const;
    void SetDlgItemText(int id, LPCTSTR text);
    int GetDlgItemText(int id, CString& text) const;

    // Font (WM_SETFONT / WM_GETFONT). The returned object belongs to the window.
    void SetFont(CFont* font, BOOL redraw = TRUE);
    [[nodiscard]] CFont* GetFont() const;

    // State. EnableWindow returns whether the window was disabled before;
    // ShowWindow whether it was visible before.
    BOOL EnableWindow(BOOL enable = TRUE);
    [[nodiscard]] BOOL IsWindowEnabled() const;
    [[nodiscard]] BOOL IsWindowVisible() const;
    BOOL ShowWindow(int command);
    [[nodiscard]] BOOL IsIconic() const;
    [[nodiscard]] BOOL IsZoomed() const;
    // Asks for a repaint; WM_PAINT follows through the message loop.
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    // Paints now if a repaint is pending.
    void UpdateWindow();
    CWnd* SetFocus();
    [[nodiscard]] static CWnd* GetFocus();
    CWnd* SetCapture();
    [[nodiscard]] static CWnd* GetCapture();
    HICON SetIcon(HICON icon, BOOL bigIcon);
    [[nodiscard]] HICON GetIcon(BOOL bigIcon) const;
    // The window's own system menu (nullptr without WS_SYSMENU); with
    // revert TRUE it is reset to the standard items and nullptr returned.
    CMenu* GetSystemMenu(BOOL revert) const;

    // Messages. SendMessage runs the window's handling now and returns its
    // result (UI thread). PostMessage queues the message for the UI thread
    // and returns at once; FALSE when there is no window.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // Timers tick as WM_TIMER (wParam = id) on the UI thread, whichever
    // thread armed them. Arming an armed id restarts it with the new period.
    // After KillTimer returns no tick of that arming is delivered. The
    // callback must be nullptr (0 is returned otherwise).
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void* callback = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // Dispatch: the message map first, then DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The window's own behaviour for a message.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

#ifndef _WIN32
    // The Qt widget behind the window, for tests and the framework's glue.
    [[nodiscard]] QWidget* GetWidget() const;
    // Paints the window now, through its real paint path, and returns the
    // client area's pixels (RGB32).
    [[nodiscard]] QImage RenderClient() const;
#endif

  protected:
    // The window's own behaviour for the message being handled.
    LRESULT Default();

    // Default handlers: each gives the message its default processing.
    void OnPaint();
    void OnDestroy();
    void OnClose();
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    void OnSysCommand(UINT id, LPARAM lParam);
    BOOL OnDeviceChange(UINT eventType, DWORD_PTR data);
    HCURSOR OnQueryDragIcon();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnRButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    void OnKillFocus(CWnd* newFocus);
    void OnSetFocus(CWnd* oldFocus);
    // A control asks for its colours: `dc` comes with the control's own text
    // colour, which the handler may change. Returns the background brush
    // (nullptr leaves the background as it is).
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);

    // Called once a window has been attached by SubclassWindow.
    virtual void PreSubclassWindow() {}

    DECLARE_MESSAGE_MAP()

  private:
    struct CurrentMessage {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };
    CurrentMessage m_current{};
};

// The system menu and other menus: a list of items (text with a command id,
// or a separator).
class CMenu {
  public:
    CMenu() = default;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr);
    [[nodiscard]] int GetMenuItemCount() const;
    [[nodiscard]] UINT GetMenuItemID(int position) const;  // 0 for a separator
    int GetMenuString(UINT item, CString& text, UINT flags) const;
    // Greys an item (MF_GRAYED) or makes it usable again (MF_ENABLED), by
    // command (MF_BYCOMMAND) or position; the item's previous state, or
    // (UINT)-1 when there is no such item.
    UINT EnableMenuItem(UINT item, UINT enable);
    // The item's flags (MF_GRAYED and the others), or (UINT)-1.
    [[nodiscard]] UINT GetMenuState(UINT item, UINT flags) const;

    HMENU m_hMenu = nullptr;
};

// Functions on window handles; on Windows they are the system's own.
#ifndef _WIN32
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
BOOL PostMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
inline LRESULT SendMessageA(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return SendMessage(w, m, wp, lp);
}
inline BOOL PostMessageA(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return PostMessage(w, m, wp, lp);
}
// Copies the window's class name, NUL-terminated, into a buffer of maxCount
// characters; returns the characters copied without the NUL.
int GetClassName(HWND window, LPSTR buffer, int maxCount);
inline int GetClassNameA(HWND w, LPSTR b, int n) {
    return GetClassName(w, b, n);
}
[[nodiscard]] BOOL IsWindow(HWND window);
BOOL ReleaseCapture();
#endif

// Posts a message to every top-level window, the way the system tells all
// programs of an event such as a change in the set of devices. Safe from any
// thread; never waits for the UI thread. Such a notice carries no detail, so
// a window that has not yet handled an equal one gets no second copy: a
// burst of notices costs a slow handler one run, not one run each.
void PostToTopLevelWindows(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

#ifndef _WIN32
// Confines the pointer to a screen rectangle (a pointer grab with
// confinement on X11); nullptr releases it. FALSE where the window system
// allows no confinement (Wayland, offscreen): the pointer stays free.
BOOL ClipCursor(const RECT* rect);
// Asks for one WM_MOUSELEAVE when the pointer leaves hwndTrack (TME_LEAVE);
// TME_CANCEL withdraws the request.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT request);
inline BOOL _TrackMouseEvent(LPTRACKMOUSEEVENT request) {
    return TrackMouseEvent(request);
}
#endif

template <auto F>
LRESULT tarvex::platform::msg::Focus(CCmdTarget& t, UINT, WPARAM wp, LPARAM) {
    (Self<F>(t).*F)(CWnd::FromHandle(reinterpret_cast<HWND>(wp)));
    return 0;
}

template <auto F>
LRESULT tarvex::platform::msg::CtlColor(CCmdTarget& t, UINT message, WPARAM wp, LPARAM lp) {
    const UINT kind = message == WM_CTLCOLORSTATIC ? CTLCOLOR_STATIC : CTLCOLOR_EDIT;
    return reinterpret_cast<LRESULT>((Self<F>(t).*F)(CDC::FromHandle(reinterpret_cast<HDC>(wp)),
                                                     CWnd::FromHandle(reinterpret_cast<HWND>(lp)),
                                                     kind));
}
