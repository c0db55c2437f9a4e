#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cstring>

#include "platform/ui/Gdi.h"
#include "platform/ui/qt/NativeWindow.h"

using namespace tarvex;

using tarvex::platform::NativeWindow;

namespace {

// The font wrapper GetFont hands out; one per thread is enough, as the
// object only names the window's current font.
CFont& FontWrapper(HFONT font) {
    thread_local CFont wrapper;
    wrapper.Attach(font);
    return wrapper;
}

}  // namespace

CWnd::CWnd() noexcept = default;

CWnd::~CWnd() {
    if (m_hWnd != nullptr && m_hWnd->Attached() == this) {
        m_hWnd->SetAttached(nullptr);
    }
    m_hWnd = nullptr;
}

CWnd* CWnd::FromHandle(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    return window->Attached() != nullptr ? window->Attached() : window->Wrapper();
}

BOOL CWnd::SubclassWindow(HWND window) {
    if (window == nullptr || m_hWnd != nullptr || window->Attached() != nullptr) {
        return FALSE;
    }
    m_hWnd = window;
    window->SetAttached(this);
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (parent == nullptr || parent->m_hWnd == nullptr) {
        return FALSE;
    }
    return SubclassWindow(parent->m_hWnd->ChildById(static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow() {
    HWND window = m_hWnd;
    if (window != nullptr && window->Attached() == this) {
        window->SetAttached(nullptr);
    }
    m_hWnd = nullptr;
    return window;
}

BOOL CWnd::DestroyWindow() {
    if (m_hWnd == nullptr || m_hWnd->Parent() == nullptr) {
        return FALSE;  // top-level windows end with their dialog
    }
    m_hWnd->Parent()->DestroyChild(m_hWnd);
    return TRUE;
}

int CWnd::GetDlgCtrlID() const {
    return m_hWnd != nullptr ? m_hWnd->Id() : 0;
}
DWORD CWnd::GetStyle() const {
    return m_hWnd != nullptr ? m_hWnd->Style() : 0;
}
DWORD CWnd::GetExStyle() const {
    return m_hWnd != nullptr ? m_hWnd->ExStyle() : 0;
}

CWnd* CWnd::GetParent() const {
    return m_hWnd != nullptr ? FromHandle(m_hWnd->Parent()) : nullptr;
}

CWnd* CWnd::GetDlgItem(int id) const {
    return m_hWnd != nullptr ? FromHandle(m_hWnd->ChildById(id)) : nullptr;
}

CWnd* CWnd::GetWindow(UINT relation) const {
    if (m_hWnd == nullptr) {
        return nullptr;
    }
    switch (relation) {
        case GW_CHILD:
            return FromHandle(m_hWnd->FirstChild());
        case GW_HWNDNEXT:
            return FromHandle(m_hWnd->NextSibling());
        case GW_HWNDPREV:
            return FromHandle(m_hWnd->PreviousSibling());
        default:
            return nullptr;
    }
}

void CWnd::GetWindowRect(LPRECT rect) const {
    if (rect != nullptr) {
        *rect = m_hWnd != nullptr ? m_hWnd->ScreenRect() : RECT{0, 0, 0, 0};
    }
}

void CWnd::GetClientRect(LPRECT rect) const {
    if (rect == nullptr) {
        return;
    }
    const QWidget* w = GetWidget();
    *rect = w != nullptr ? RECT{0, 0, w->width(), w->height()} : RECT{0, 0, 0, 0};
}

void CWnd::ScreenToClient(LPPOINT point) const {
    const QWidget* w = GetWidget();
    if (point != nullptr && w != nullptr) {
        const QPoint p = w->mapFromGlobal(QPoint(point->x, point->y));
        *point = POINT{p.x(), p.y()};
    }
}

void CWnd::ScreenToClient(LPRECT rect) const {
    if (rect == nullptr) {
        return;
    }
    POINT topLeft{rect->left, rect->top};
    POINT bottomRight{rect->right, rect->bottom};
    ScreenToClient(&topLeft);
    ScreenToClient(&bottomRight);
    *rect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void CWnd::ClientToScreen(LPPOINT point) const {
    const QWidget* w = GetWidget();
    if (point != nullptr && w != nullptr) {
        const QPoint p = w->mapToGlobal(QPoint(point->x, point->y));
        *point = POINT{p.x(), p.y()};
    }
}

void CWnd::ClientToScreen(LPRECT rect) const {
    if (rect == nullptr) {
        return;
    }
    POINT topLeft{rect->left, rect->top};
    POINT bottomRight{rect->right, rect->bottom};
    ClientToScreen(&topLeft);
    ClientToScreen(&bottomRight);
    *rect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    if (m_hWnd == nullptr) {
        return;
    }
    m_hWnd->Move(x, y, width, height);
    if (repaint != FALSE) {
        m_hWnd->Widget()->update();
    }
}

void CWnd::SetWindowText(LPCTSTR text) {
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : ""));
}

void CWnd::GetWindowText(CString& text) const {
    const int length = GetWindowTextLength();
    std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
    const auto copied =
        SendMessage(WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<std::size_t>(std::max<LRESULT>(copied, 0)));
    text = CString(std::move(buffer));
}

int CWnd::GetWindowText(LPTSTR buffer, int maxCount) const {
    if (buffer == nullptr || maxCount <= 0) {
        return 0;
    }
    return static_cast<int>(
        SendMessage(WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int CWnd::GetWindowTextLength() const {
    return static_cast<int>(SendMessage(WM_GETTEXTLENGTH));
}

CFont* CWnd::GetFont() const {
    auto font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    return font != nullptr ? &FontWrapper(font) : nullptr;
}

BOOL CWnd::EnableWindow(BOOL enable) {
    if (m_hWnd == nullptr) {
        return FALSE;
    }
    const BOOL wasDisabled = (m_hWnd->Style() & WS_DISABLED) != 0 ? TRUE : FALSE;
    m_hWnd->SetStyleBits(WS_DISABLED, enable == FALSE);
    m_hWnd->Widget()->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
    return m_hWnd != nullptr && (m_hWnd->Style() & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const {
    const QWidget* w = GetWidget();
    return w != nullptr && w->isVisible() ? TRUE : FALSE;
}

BOOL CWnd::ShowWindow(int command) {
    QWidget* w = GetWidget();
    if (w == nullptr) {
        return FALSE;
    }
    const BOOL wasVisible = (m_hWnd->Style() & WS_VISIBLE) != 0 ? TRUE : FALSE;
    m_hWnd->SetStyleBits(WS_VISIBLE, command != SW_HIDE);
    if (command == SW_HIDE) {
        w->hide();
    } else if (!w->isWindow()) {
        w->show();
    } else if (command == SW_SHOWMAXIMIZED) {
        w->showMaximized();
    } else if (command == SW_SHOWMINIMIZED || command == SW_MINIMIZE) {
        w->showMinimized();
    } else if (command == SW_RESTORE || command == SW_SHOWNORMAL) {
        w->showNormal();
    } else {
        w->show();
    }
    return wasVisible;
}

BOOL CWnd::IsIconic() const {
    const QWidget* w = GetWidget();
    return w != nullptr && w->isWindow() && w->isMinimized() ? TRUE : FALSE;
}

BOOL CWnd::IsZoomed() const {
    const QWidget* w = GetWidget();
    return w != nullptr && w->isWindow() && w->isMaximized() ? TRUE : FALSE;
}

void CWnd::Invalidate(BOOL) {
    if (QWidget* w = GetWidget()) {
        w->update();
    }
}

void CWnd::InvalidateRect(LPCRECT rect, BOOL) {
    QWidget* w = GetWidget();
    if (w == nullptr) {
        return;
    }
    if (rect == nullptr) {
        w->update();
    } else {
        w->update(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
    }
}

void CWnd::UpdateWindow() {
    if (QWidget* w = GetWidget(); w != nullptr && w->isVisible()) {
        w->repaint();
    }
}

CWnd* CWnd::SetFocus() {
    CWnd* previous = GetFocus();
    if (QWidget* w = GetWidget()) {
        w->setFocus(Qt::OtherFocusReason);
    }
    return previous;
}

CWnd* CWnd::GetFocus() {
    return FromHandle(NativeWindow::FromWidget(QApplication::focusWidget()));
}

CWnd* CWnd::SetCapture() {
    CWnd* previous = GetCapture();
    if (QWidget* w = GetWidget()) {
        w->grabMouse();
    }
    return previous;
}

CWnd* CWnd::GetCapture() {
    return FromHandle(NativeWindow::FromWidget(QWidget::mouseGrabber()));
}

HICON CWnd::GetIcon(BOOL bigIcon) const {
    return m_hWnd != nullptr ? m_hWnd->Icon(bigIcon != FALSE ? ICON_BIG : ICON_SMALL) : nullptr;
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const {
    return m_hWnd != nullptr ? m_hWnd->SystemMenu(revert != FALSE) : nullptr;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void* callback) {
    if (callback != nullptr) {
        return 0;  // timer procedures are not offered; ticks come as WM_TIMER
    }
    const std::lock_guard lock(platform::RegistryMutex());
    if (!platform::IsLiveLocked(m_hWnd)) {
        return 0;
    }
    m_hWnd->ArmTimer(id, elapseMs);
    return id != 0 ? id : 1;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    const std::lock_guard lock(platform::RegistryMutex());
    if (!platform::IsLiveLocked(m_hWnd)) {
        return FALSE;
    }
    return m_hWnd->DisarmTimer(id) ? TRUE : FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_hWnd != nullptr ? m_hWnd->DefProc(message, wParam, lParam) : 0;
}

QWidget* CWnd::GetWidget() const {
    return m_hWnd != nullptr ? m_hWnd->Widget() : nullptr;
}

QImage CWnd::RenderClient() const {
    QWidget* w = GetWidget();
    if (w == nullptr) {
        return {};
    }
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// ---- menus --------------------------------------------------------------------

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCTSTR text) {
    if (m_hMenu == nullptr) {
        return FALSE;
    }
    platform::MenuItem item;
    item.flags = flags;
    if ((flags & MF_SEPARATOR) == 0) {
        item.id = id;
        item.text = text != nullptr ? text : "";
    }
    m_hMenu->items.push_back(std::move(item));
    return TRUE;
}

int CMenu::GetMenuItemCount() const {
    return m_hMenu != nullptr ? static_cast<int>(m_hMenu->items.size()) : -1;
}

UINT CMenu::GetMenuItemID(int position) const {
    if (m_hMenu == nullptr || position < 0 ||
        static_cast<std::size_t>(position) >= m_hMenu->items.size()) {
        return static_cast<UINT>(-1);
    }
    return static_cast<UINT>(m_hMenu->items[static_cast<std::size_t>(position)].id);
}

namespace {

// The item `item` names, by position (MF_BYPOSITION) or by command.
platform::MenuItem* FindMenuItem(HMENU menu, UINT item, UINT flags) {
    if (menu == nullptr) {
        return nullptr;
    }
    auto& items = menu->items;
    if ((flags & MF_BYPOSITION) != 0) {
        return item < items.size() ? &items[item] : nullptr;
    }
    const auto it = std::find_if(items.begin(), items.end(), [item](const auto& i) {
        return (i.flags & MF_SEPARATOR) == 0 && i.id == item;
    });
    return it != items.end() ? &*it : nullptr;
}

}  // namespace

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
    text.Empty();
    const platform::MenuItem* found = FindMenuItem(m_hMenu, item, flags);
    if (found == nullptr) {
        return 0;
    }
    text = CString(found->text);
    return text.GetLength();
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
    platform::MenuItem* found = FindMenuItem(m_hMenu, item, enable);
    if (found == nullptr) {
        return static_cast<UINT>(-1);
    }
    const UINT previous = found->flags & (MF_GRAYED | MF_DISABLED);
    found->flags =
        (found->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
    const platform::MenuItem* found = FindMenuItem(m_hMenu, item, flags);
    return found != nullptr ? found->flags : static_cast<UINT>(-1);
}

// ---- functions on handles -------------------------------------------------------

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return window != nullptr ? window->Dispatch(message, wParam, lParam) : 0;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const std::lock_guard lock(platform::RegistryMutex());
    if (!platform::IsLiveLocked(window)) {
        return FALSE;
    }
    window->EnqueuePosted(message, wParam, lParam);
    return TRUE;
}

void PostToTopLevelWindows(UINT message, WPARAM wParam, LPARAM lParam) {
    const std::lock_guard lock(platform::RegistryMutex());
    platform::PostToTopLevelLocked(message, wParam, lParam);
}

int GetClassName(HWND window, LPSTR buffer, int maxCount) {
    if (window == nullptr || buffer == nullptr || maxCount <= 0) {
        return 0;
    }
    const std::string& name = window->ClassName();
    const auto n = std::min(name.size(), static_cast<std::size_t>(maxCount - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

BOOL IsWindow(HWND window) {
    const std::lock_guard lock(platform::RegistryMutex());
    return platform::IsLiveLocked(window) ? TRUE : FALSE;
}

BOOL ReleaseCapture() {
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
    return TRUE;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT request) {
    if (request == nullptr || !IsWindow(request->hwndTrack)) {
        return FALSE;
    }
    if ((request->dwFlags & TME_LEAVE) != 0) {
        request->hwndTrack->RequestLeaveNotice((request->dwFlags & TME_CANCEL) == 0);
    }
    return TRUE;
}
