#include "platform/ui/Wnd.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/Gdi.h"
#include "platform/ui/win32/WindowMap.h"
#include "platform/win32/WideText.h"

using namespace tarvex;

namespace {

// The font wrapper GetFont hands out: it names the window's font and never
// deletes it. One per thread is enough, as it only names the current font.
CFont& BorrowedFont(HFONT font) {
    struct Borrowed {
        CFont font;
        ~Borrowed() { font.m_hObject = nullptr; }
    };
    thread_local Borrowed borrowed;
    borrowed.font.m_hObject = font;
    return borrowed.font;
}

// The menu wrappers GetSystemMenu hands out, one per menu, on the UI thread.
CMenu* MenuWrapper(HMENU menu) {
    thread_local std::map<HMENU, std::unique_ptr<CMenu>> wrappers;
    for (auto it = wrappers.begin(); it != wrappers.end();) {
        it = ::IsMenu(it->first) ? std::next(it) : wrappers.erase(it);
    }
    std::unique_ptr<CMenu>& wrapper = wrappers[menu];
    if (!wrapper) {
        wrapper = std::make_unique<CMenu>();
        wrapper->m_hMenu = menu;
    }
    return wrapper.get();
}

std::wstring WindowTextOf(HWND window) {
    if (window == nullptr) {
        return {};
    }
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    const int copied = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

// The system leaves no window with the focus when the one holding it is
// disabled: keys then reach the active window as system keys, which the
// dialog manager ignores, so Esc and Enter would do nothing until the
// operator clicked a control. The focus goes on to the next control in the
// tab order (the window is still enabled, so it is passed over only when it
// is the dialog's only tab stop), else to the dialog itself.
void MoveFocusOutOf(HWND window) {
    HWND focus = ::GetFocus();
    if (focus == nullptr || (focus != window && ::IsChild(window, focus) == FALSE)) {
        return;
    }
    HWND dialog = ::GetAncestor(window, GA_ROOT);
    if (dialog == nullptr || dialog == window) {
        return;  // a top-level window: the system's activation decides
    }
    ::SendMessageW(dialog, WM_NEXTDLGCTL, 0, FALSE);
    focus = ::GetFocus();
    if (focus == nullptr || focus == window || ::IsChild(window, focus) != FALSE) {
        ::SetFocus(dialog);
    }
}

}  // namespace

CWnd::CWnd() noexcept = default;

CWnd::~CWnd() {
    if (m_hWnd != nullptr) {
        platform::DetachObject(m_hWnd, this);
    }
    m_hWnd = nullptr;
}

CWnd* CWnd::FromHandle(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    CWnd* attached = platform::AttachedObject(window);
    return attached != nullptr ? attached : platform::WrapperObject(window);
}

BOOL CWnd::SubclassWindow(HWND window) {
    if (m_hWnd != nullptr || !platform::AttachObject(window, this)) {
        return FALSE;
    }
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (parent == nullptr || parent->m_hWnd == nullptr) {
        return FALSE;
    }
    return SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow() {
    HWND window = m_hWnd;
    platform::DetachObject(window, this);
    m_hWnd = nullptr;
    return window;
}

BOOL CWnd::DestroyWindow() {
    if (m_hWnd == nullptr || (GetStyle() & WS_CHILD) == 0) {
        return FALSE;  // top-level windows end with their dialog
    }
    return ::DestroyWindow(m_hWnd);
}

int CWnd::GetDlgCtrlID() const {
    return m_hWnd != nullptr ? ::GetDlgCtrlID(m_hWnd) : 0;
}
DWORD CWnd::GetStyle() const {
    return m_hWnd != nullptr ? static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)) : 0;
}
DWORD CWnd::GetExStyle() const {
    return m_hWnd != nullptr ? static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)) : 0;
}

CWnd* CWnd::GetParent() const {
    return m_hWnd != nullptr ? FromHandle(::GetParent(m_hWnd)) : nullptr;
}

CWnd* CWnd::GetDlgItem(int id) const {
    return m_hWnd != nullptr ? FromHandle(::GetDlgItem(m_hWnd, id)) : nullptr;
}

CWnd* CWnd::GetWindow(UINT relation) const {
    if (m_hWnd == nullptr ||
        (relation != GW_CHILD && relation != GW_HWNDNEXT && relation != GW_HWNDPREV)) {
        return nullptr;
    }
    return FromHandle(::GetWindow(m_hWnd, relation));
}

void CWnd::GetWindowRect(LPRECT rect) const {
    if (rect != nullptr && (m_hWnd == nullptr || !::GetWindowRect(m_hWnd, rect))) {
        *rect = RECT{0, 0, 0, 0};
    }
}

void CWnd::GetClientRect(LPRECT rect) const {
    if (rect != nullptr && (m_hWnd == nullptr || !::GetClientRect(m_hWnd, rect))) {
        *rect = RECT{0, 0, 0, 0};
    }
}

void CWnd::ScreenToClient(LPPOINT point) const {
    if (point != nullptr && m_hWnd != nullptr) {
        ::ScreenToClient(m_hWnd, point);
    }
}

void CWnd::ScreenToClient(LPRECT rect) const {
    if (rect != nullptr && m_hWnd != nullptr) {
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(rect), 2);
    }
}

void CWnd::ClientToScreen(LPPOINT point) const {
    if (point != nullptr && m_hWnd != nullptr) {
        ::ClientToScreen(m_hWnd, point);
    }
}

void CWnd::ClientToScreen(LPRECT rect) const {
    if (rect != nullptr && m_hWnd != nullptr) {
        ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(rect), 2);
    }
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    if (m_hWnd != nullptr) {
        ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
}

// Texts go through the system's wide calls, so that UTF-8 survives whatever
// the machine's code page is.
void CWnd::SetWindowText(LPCTSTR text) {
    if (m_hWnd != nullptr) {
        ::SetWindowTextW(m_hWnd, platform::Widen(text != nullptr ? text : "").c_str());
    }
}

void CWnd::GetWindowText(CString& text) const {
    text = CString(platform::Narrow(WindowTextOf(m_hWnd)));
}

int CWnd::GetWindowText(LPTSTR buffer, int maxCount) const {
    if (buffer == nullptr || maxCount <= 0) {
        return 0;
    }
    const std::string text = platform::Narrow(WindowTextOf(m_hWnd));
    const auto n = std::min(text.size(), static_cast<std::size_t>(maxCount - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int CWnd::GetWindowTextLength() const {
    return static_cast<int>(platform::Narrow(WindowTextOf(m_hWnd)).size());
}

CFont* CWnd::GetFont() const {
    auto font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    return font != nullptr ? &BorrowedFont(font) : nullptr;
}

BOOL CWnd::EnableWindow(BOOL enable) {
    if (m_hWnd == nullptr) {
        return FALSE;
    }
    if (enable == FALSE) {
        MoveFocusOutOf(m_hWnd);
    }
    return ::EnableWindow(m_hWnd, enable);
}

BOOL CWnd::IsWindowEnabled() const {
    return m_hWnd != nullptr ? ::IsWindowEnabled(m_hWnd) : FALSE;
}

BOOL CWnd::IsWindowVisible() const {
    return m_hWnd != nullptr ? ::IsWindowVisible(m_hWnd) : FALSE;
}

BOOL CWnd::ShowWindow(int command) {
    return m_hWnd != nullptr ? ::ShowWindow(m_hWnd, command) : FALSE;
}

BOOL CWnd::IsIconic() const {
    return m_hWnd != nullptr ? ::IsIconic(m_hWnd) : FALSE;
}

BOOL CWnd::IsZoomed() const {
    return m_hWnd != nullptr ? ::IsZoomed(m_hWnd) : FALSE;
}

void CWnd::Invalidate(BOOL erase) {
    if (m_hWnd != nullptr) {
        ::InvalidateRect(m_hWnd, nullptr, erase);
    }
}

void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) {
    if (m_hWnd != nullptr) {
        ::InvalidateRect(m_hWnd, rect, erase);
    }
}

void CWnd::UpdateWindow() {
    if (m_hWnd != nullptr) {
        ::UpdateWindow(m_hWnd);
    }
}

CWnd* CWnd::SetFocus() {
    return m_hWnd != nullptr ? FromHandle(::SetFocus(m_hWnd)) : nullptr;
}

CWnd* CWnd::GetFocus() {
    return FromHandle(::GetFocus());
}

CWnd* CWnd::SetCapture() {
    return m_hWnd != nullptr ? FromHandle(::SetCapture(m_hWnd)) : nullptr;
}

CWnd* CWnd::GetCapture() {
    return FromHandle(::GetCapture());
}

HICON CWnd::GetIcon(BOOL bigIcon) const {
    return reinterpret_cast<HICON>(
        SendMessage(WM_GETICON, bigIcon != FALSE ? ICON_BIG : ICON_SMALL, 0));
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const {
    if (m_hWnd == nullptr) {
        return nullptr;
    }
    HMENU menu = ::GetSystemMenu(m_hWnd, revert);
    return revert == FALSE && menu != nullptr ? MenuWrapper(menu) : nullptr;
}

// The framework's texts are 8-bit: messages sent through a window object
// carry them in the narrow form, which the system converts for the control.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return m_hWnd != nullptr ? ::SendMessageA(m_hWnd, message, wParam, lParam) : 0;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return m_hWnd != nullptr ? ::PostMessageA(m_hWnd, message, wParam, lParam) : FALSE;
}

// The system's own timers: they tick as WM_TIMER on the thread that owns the
// window; a request from another thread is carried out there.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void* callback) {
    if (callback != nullptr || m_hWnd == nullptr) {
        return 0;  // timer procedures are not offered; ticks come as WM_TIMER
    }
    return platform::ArmTimer(m_hWnd, id, elapseMs);
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    return m_hWnd != nullptr ? platform::KillTimer(m_hWnd, id) : FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_hWnd == nullptr) {
        return 0;
    }
    if (WNDPROC original = platform::OriginalProcedure(m_hWnd)) {
        return ::CallWindowProcW(original, m_hWnd, message, wParam, lParam);
    }
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// ---- menus --------------------------------------------------------------------

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCTSTR text) {
    if (m_hMenu == nullptr) {
        return FALSE;
    }
    if ((flags & MF_SEPARATOR) != 0) {
        return ::AppendMenuW(m_hMenu, flags, 0, nullptr);
    }
    const std::wstring wide = platform::Widen(text != nullptr ? text : "");
    return ::AppendMenuW(m_hMenu, flags, id, wide.c_str());
}

int CMenu::GetMenuItemCount() const {
    return m_hMenu != nullptr ? ::GetMenuItemCount(m_hMenu) : -1;
}

UINT CMenu::GetMenuItemID(int position) const {
    return m_hMenu != nullptr ? ::GetMenuItemID(m_hMenu, position) : static_cast<UINT>(-1);
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
    if (m_hMenu == nullptr) {
        return static_cast<UINT>(-1);
    }
    const BOOL previous = ::EnableMenuItem(m_hMenu, item, enable);
    return previous == -1 ? static_cast<UINT>(-1) : static_cast<UINT>(previous);
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
    return m_hMenu != nullptr ? ::GetMenuState(m_hMenu, item, flags) : static_cast<UINT>(-1);
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
    text.Empty();
    if (m_hMenu == nullptr) {
        return 0;
    }
    const int length = ::GetMenuStringW(m_hMenu, item, nullptr, 0, flags);
    if (length <= 0) {
        return 0;
    }
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = ::GetMenuStringW(m_hMenu, item, wide.data(), length + 1, flags);
    wide.resize(static_cast<std::size_t>(std::max(copied, 0)));
    text = CString(platform::Narrow(wide));
    return text.GetLength();
}

// ---- notices to every top-level window -----------------------------------------

namespace {

struct Notice {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

BOOL CALLBACK PostNoticeIfOurs(HWND window, LPARAM noticeAddress) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process != ::GetCurrentProcessId()) {
        return TRUE;
    }
    const auto* notice = reinterpret_cast<const Notice*>(noticeAddress);
    if (platform::MarkNoticePending(window, notice->message, notice->wParam, notice->lParam)) {
        ::PostMessageW(window, notice->message, notice->wParam, notice->lParam);
    }
    return TRUE;
}

}  // namespace

// The system tells every program of a change in its devices by itself; this
// serves a program that learns of another event and tells its own windows.
void PostToTopLevelWindows(UINT message, WPARAM wParam, LPARAM lParam) {
    Notice notice{message, wParam, lParam};
    ::EnumWindows(&PostNoticeIfOurs, reinterpret_cast<LPARAM>(&notice));
}
