#include "platform/ui/win32/WindowMap.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "platform/ui/Dialog.h"

namespace tarvex::platform {
namespace {

constexpr const wchar_t* kObjectProperty = L"platform.object";
constexpr const wchar_t* kProcedureProperty = L"platform.procedure";

// Wheel turns that a child window already saw: the child's default
// processing passes an unhandled turn up to its parent, which must then not
// hand it to the child under the pointer a second time.
thread_local int g_wheelInChild = 0;

struct PendingNotice {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    friend bool operator<(const PendingNotice& a, const PendingNotice& b) {
        return std::tie(a.window, a.message, a.wParam, a.lParam) <
               std::tie(b.window, b.message, b.wParam, b.lParam);
    }
};

struct Notices {
    std::mutex mutex;
    std::set<PendingNotice> pending;
    std::atomic<std::size_t> count{0};  // lets every other message pass without the lock
};

Notices& PendingNotices() {
    static Notices notices;
    return notices;
}

// Called on the window's thread as the message arrives: from now on an
// equal notice is worth posting again.
void ClearNotice(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Notices& n = PendingNotices();
    if (n.count.load(std::memory_order_acquire) == 0) {
        return;
    }
    const std::lock_guard lock(n.mutex);
    n.pending.erase(PendingNotice{window, message, wParam, lParam});
    n.count.store(n.pending.size(), std::memory_order_release);
}

struct KilledTimers {
    std::mutex mutex;
    std::set<std::pair<HWND, UINT_PTR>> killed;
    std::atomic<std::size_t> count{0};  // lets every other tick pass without the lock
};

KilledTimers& Killed() {
    static KilledTimers timers;
    return timers;
}

bool IsKilledTimer(HWND window, UINT_PTR id) {
    KilledTimers& k = Killed();
    if (k.count.load(std::memory_order_acquire) == 0) {
        return false;
    }
    const std::lock_guard lock(k.mutex);
    return k.killed.count({window, id}) != 0;
}

// A window's timers end with it, and so does what is known of them.
void ForgetTimers(HWND window) {
    KilledTimers& k = Killed();
    const std::lock_guard lock(k.mutex);
    for (auto it = k.killed.begin(); it != k.killed.end();) {
        it = it->first == window ? k.killed.erase(it) : std::next(it);
    }
    k.count.store(k.killed.size(), std::memory_order_release);
}

// A wheel turn that reaches a top-level window (its focus was on a control
// that does not take the wheel) goes to the attached child under the
// pointer, as with the system's own "scroll the window under the pointer".
bool ForwardWheelToChildUnderPointer(HWND window, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (g_wheelInChild > 0 || (::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0) {
        return false;
    }
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ScreenToClient(window, &at);
    HWND child = ::ChildWindowFromPointEx(
        window, at, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED | CWP_SKIPTRANSPARENT);
    if (child == nullptr || child == window || AttachedObject(child) == nullptr) {
        return false;
    }
    *result = ::SendMessageW(child, WM_MOUSEWHEEL, wParam, lParam);
    return true;
}

LRESULT CALLBACK SubclassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* object = AttachedObject(window);
    WNDPROC original = OriginalProcedure(window);
    if (object == nullptr) {
        return original != nullptr ? ::CallWindowProcW(original, window, message, wParam, lParam)
                                   : ::DefWindowProcW(window, message, wParam, lParam);
    }
    ClearNotice(window, message, wParam, lParam);
    if (message == WM_TIMER && lParam == 0 && IsKilledTimer(window, wParam)) {
        return 0;
    }
    if (message == WM_MOUSEWHEEL) {
        LRESULT forwarded = 0;
        if (ForwardWheelToChildUnderPointer(window, wParam, lParam, &forwarded)) {
            return forwarded;
        }
    }
    if (message == WM_NCDESTROY) {
        const LRESULT result = object->WindowProc(message, wParam, lParam);
        ForgetTimers(window);
        DetachObject(window, object);
        object->m_hWnd = nullptr;
        return result;
    }
    const bool child = (::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0;
    if (message == WM_MOUSEWHEEL && child) {
        ++g_wheelInChild;
        const LRESULT result = object->WindowProc(message, wParam, lParam);
        --g_wheelInChild;
        return result;
    }
    return object->WindowProc(message, wParam, lParam);
}

struct Wrappers {
    std::mutex mutex;
    std::map<HWND, std::unique_ptr<CWnd>> byWindow;
};

Wrappers& WrapperTable() {
    static Wrappers table;
    return table;
}

}  // namespace

CWnd* AttachedObject(HWND window) noexcept {
    return window != nullptr ? static_cast<CWnd*>(::GetPropW(window, kObjectProperty)) : nullptr;
}

WNDPROC OriginalProcedure(HWND window) noexcept {
    return window != nullptr ? reinterpret_cast<WNDPROC>(::GetPropW(window, kProcedureProperty))
                             : nullptr;
}

bool AttachObject(HWND window, CWnd* object) {
    if (window == nullptr || object == nullptr || !::IsWindow(window) ||
        AttachedObject(window) != nullptr) {
        return false;
    }
    if (::SetPropW(window, kObjectProperty, object) == FALSE) {
        return false;
    }
    // A window subclassed before keeps its original procedure: it was never
    // given back (someone else had subclassed it after us).
    if (OriginalProcedure(window) == nullptr) {
        const auto before = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
            window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProcedure)));
        ::SetPropW(window, kProcedureProperty, reinterpret_cast<HANDLE>(before));
    }
    object->m_hWnd = window;
    return true;
}

bool DetachObject(HWND window, const CWnd* object) {
    if (window == nullptr || AttachedObject(window) != object) {
        return false;
    }
    ::RemovePropW(window, kObjectProperty);
    const WNDPROC original = OriginalProcedure(window);
    const auto current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_WNDPROC));
    // Only our own procedure can be taken out again; if another one sits on
    // top of it, ours stays and passes everything through.
    if (original != nullptr && current == &SubclassProcedure) {
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        ::RemovePropW(window, kProcedureProperty);
    }
    return true;
}

CWnd* WrapperObject(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    Wrappers& table = WrapperTable();
    const std::lock_guard lock(table.mutex);
    // Wrappers of windows that are gone are dropped here, so that a window
    // handle the system hands out again gets a fresh wrapper.
    for (auto it = table.byWindow.begin(); it != table.byWindow.end();) {
        it = ::IsWindow(it->first) ? std::next(it) : table.byWindow.erase(it);
    }
    std::unique_ptr<CWnd>& wrapper = table.byWindow[window];
    if (!wrapper) {
        wrapper = std::make_unique<CWnd>();
        wrapper->m_hWnd = window;
    }
    return wrapper.get();
}

bool MarkNoticePending(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (AttachedObject(window) == nullptr) {
        return true;  // no object to see it arrive: every notice is posted
    }
    Notices& n = PendingNotices();
    const std::lock_guard lock(n.mutex);
    const bool inserted = n.pending.insert(PendingNotice{window, message, wParam, lParam}).second;
    n.count.store(n.pending.size(), std::memory_order_release);
    return inserted;
}

void NoteTimerArmed(HWND window, UINT_PTR id) {
    KilledTimers& k = Killed();
    const std::lock_guard lock(k.mutex);
    k.killed.erase({window, id});
    k.count.store(k.killed.size(), std::memory_order_release);
}

void NoteTimerKilled(HWND window, UINT_PTR id) {
    KilledTimers& k = Killed();
    const std::lock_guard lock(k.mutex);
    k.killed.insert({window, id});
    k.count.store(k.killed.size(), std::memory_order_release);
}

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INITDIALOG) {
        return FALSE;  // the attached object has seen it already
    }
    auto* object = reinterpret_cast<CDialog*>(lParam);
    if (object == nullptr || !AttachObject(dialog, object)) {
        return TRUE;
    }
    return static_cast<INT_PTR>(object->WindowProc(message, wParam, lParam));
}

}  // namespace tarvex::platform
