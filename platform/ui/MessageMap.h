// Message maps: each class that handles messages declares a static table of
// entries (message, notification code, control id, handler), chained to the
// table of its base class. A message goes to the first matching entry found
// walking from the most derived table towards the base; WM_COMMAND and
// WM_NOTIFY entries also match the notification code and the control id.
//
// The handler of an entry is reached through a small function generated per
// handler, which unpacks the two message parameters into the handler's own
// arguments; a handler whose signature does not fit its entry fails to
// compile.
//
//     // in the class:               // in the .cpp file:
//     DECLARE_MESSAGE_MAP()           BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//                                         ON_WM_SIZE()
//                                         ON_BN_CLICKED(1034, &CMyDlg::OnEnable)
//                                         ON_MESSAGE(WM_USER + 1, &CMyDlg::OnUpdate)
//                                     END_MESSAGE_MAP()
#pragma once

#include <cstddef>

#include "platform/ui/Geometry.h"
#include "platform/ui/WinUser.h"

class CCmdTarget;
class CWnd;

namespace tarvex::platform {

using MsgThunk = LRESULT (*)(CCmdTarget& target, UINT message, WPARAM wParam, LPARAM lParam);

struct MsgMapEntry {
    UINT message;
    UINT code;       // WM_COMMAND / WM_NOTIFY only
    UINT id;         // WM_COMMAND / WM_NOTIFY only
    MsgThunk thunk;  // nullptr ends a table
};

struct MessageMap {
    const MessageMap* (*base)();  // nullptr at the root
    const MsgMapEntry* entries;
};

// The notification code and control id a message carries (0 and 0 for
// messages other than WM_COMMAND and WM_NOTIFY).
struct MessageKey {
    UINT code = 0;
    UINT id = 0;
};
[[nodiscard]] MessageKey KeyOf(UINT message, WPARAM wParam, LPARAM lParam) noexcept;

// First entry of the chain that matches, or nullptr.
[[nodiscard]] const MsgMapEntry* FindMessageEntry(const MessageMap* map, UINT message,
                                                  MessageKey key) noexcept;

namespace msg {

template <class T>
struct MemberOf;
template <class C, class F>
struct MemberOf<F C::*> {
    using type = C;
};
template <auto F>
using ClassOf = typename MemberOf<decltype(F)>::type;

template <auto F>
ClassOf<F>& Self(CCmdTarget& target) {
    return static_cast<ClassOf<F>&>(target);
}

inline CPoint PointOf(LPARAM lp) {
    return {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
}

// void handler()
template <auto F>
LRESULT Void(CCmdTarget& t, UINT, WPARAM, LPARAM) {
    (Self<F>(t).*F)();
    return 0;
}
// void OnSize(UINT nType, int cx, int cy)
template <auto F>
LRESULT Size(CCmdTarget& t, UINT, WPARAM wp, LPARAM lp) {
    (Self<F>(t).*F)(static_cast<UINT>(wp), LOWORD(static_cast<std::uintptr_t>(lp)),
                    HIWORD(static_cast<std::uintptr_t>(lp)));
    return 0;
}
// void OnTimer(UINT_PTR nIDEvent)
template <auto F>
LRESULT Timer(CCmdTarget& t, UINT, WPARAM wp, LPARAM) {
    (Self<F>(t).*F)(static_cast<UINT_PTR>(wp));
    return 0;
}
// void OnSysCommand(UINT nID, LPARAM lParam)
template <auto F>
LRESULT SysCommand(CCmdTarget& t, UINT, WPARAM wp, LPARAM lp) {
    (Self<F>(t).*F)(static_cast<UINT>(wp), lp);
    return 0;
}
// BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData)
template <auto F>
LRESULT DeviceChange(CCmdTarget& t, UINT, WPARAM wp, LPARAM lp) {
    return (Self<F>(t).*F)(static_cast<UINT>(wp), static_cast<DWORD_PTR>(lp));
}
// HCURSOR OnQueryDragIcon()
template <auto F>
LRESULT QueryDragIcon(CCmdTarget& t, UINT, WPARAM, LPARAM) {
    return reinterpret_cast<LRESULT>((Self<F>(t).*F)());
}
// void handler(NMHDR* pNMHDR, LRESULT* pResult)
template <auto F>
LRESULT Notify(CCmdTarget& t, UINT, WPARAM, LPARAM lp) {
    LRESULT result = 0;
    (Self<F>(t).*F)(reinterpret_cast<NMHDR*>(lp), &result);
    return result;
}
// LRESULT handler(WPARAM wParam, LPARAM lParam)
template <auto F>
LRESULT Message(CCmdTarget& t, UINT, WPARAM wp, LPARAM lp) {
    return (Self<F>(t).*F)(wp, lp);
}
// void handler(UINT nFlags, CPoint point)
template <auto F>
LRESULT Mouse(CCmdTarget& t, UINT, WPARAM wp, LPARAM lp) {
    (Self<F>(t).*F)(static_cast<UINT>(wp), PointOf(lp));
    return 0;
}
// BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
template <auto F>
LRESULT Wheel(CCmdTarget& t, UINT, WPARAM wp, LPARAM lp) {
    return (Self<F>(t).*F)(GET_KEYSTATE_WPARAM(wp), GET_WHEEL_DELTA_WPARAM(wp), PointOf(lp));
}
// void handler(CWnd* pOther): defined in Wnd.h, which knows CWnd.
template <auto F>
LRESULT Focus(CCmdTarget& t, UINT, WPARAM wp, LPARAM);
// HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor): defined in Wnd.h.
template <auto F>
LRESULT CtlColor(CCmdTarget& t, UINT message, WPARAM wp, LPARAM lp);

}  // namespace msg
}  // namespace tarvex::platform

// Run-time class names (the dynamic declaration of a class).
struct CRuntimeClass {
    const char* m_lpszClassName;
    const CRuntimeClass* m_pBaseClass;
    [[nodiscard]] bool IsDerivedFrom(const CRuntimeClass* base) const noexcept {
        for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass) {
            if (c == base) {
                return true;
            }
        }
        return false;
    }
};
// Every class with a message map derives from CCmdTarget.
class CCmdTarget {
  public:
    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget() = default;

    [[nodiscard]] virtual const tarvex::platform::MessageMap* GetMessageMap() const {
        return GetThisMessageMap();
    }
    static const CRuntimeClass* GetThisClass();
    [[nodiscard]] virtual const CRuntimeClass* GetRuntimeClass() const { return GetThisClass(); }
    [[nodiscard]] bool IsKindOf(const CRuntimeClass* c) const {
        return GetRuntimeClass()->IsDerivedFrom(c);
    }

    // Runs the handler for WM_COMMAND with this code and id, if the map has one.
    BOOL OnCmdMsg(UINT nID, int nCode);

  protected:
    static const tarvex::platform::MessageMap* GetThisMessageMap();
};

#define DECLARE_MESSAGE_MAP()                                         \
  protected:                                                          \
    static const ::tarvex::platform::MessageMap* GetThisMessageMap(); \
                                                                      \
  public:                                                             \
    [[nodiscard]] const ::tarvex::platform::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                              \
    const ::tarvex::platform::MessageMap* theClass::GetMessageMap() const { \
        return GetThisMessageMap();                                         \
    }                                                                       \
    const ::tarvex::platform::MessageMap* theClass::GetThisMessageMap() {   \
        using ThisClass = theClass;                                         \
        using TheBaseClass = baseClass;                                     \
        static const ::tarvex::platform::MsgMapEntry messageEntries[] = {
#define END_MESSAGE_MAP()                                                                    \
    { 0, 0, 0, nullptr }                                                                     \
    }                                                                                        \
    ;                                                                                        \
    static_assert(sizeof(ThisClass) > 0, "an empty table still names its class");            \
    static const ::tarvex::platform::MessageMap messageMap{&TheBaseClass::GetThisMessageMap, \
                                                           &messageEntries[0]};              \
    return &messageMap;                                                                      \
    }

#define PLATFORM_MSG_ENTRY(message, code, id, kind, fn) \
    {message, static_cast<UINT>(code), static_cast<UINT>(id), &::tarvex::platform::msg::kind<fn>},

// Window messages with their conventional handler names.
#define ON_WM_PAINT() PLATFORM_MSG_ENTRY(WM_PAINT, 0, 0, Void, &ThisClass::OnPaint)
#define ON_WM_DESTROY() PLATFORM_MSG_ENTRY(WM_DESTROY, 0, 0, Void, &ThisClass::OnDestroy)
#define ON_WM_CLOSE() PLATFORM_MSG_ENTRY(WM_CLOSE, 0, 0, Void, &ThisClass::OnClose)
#define ON_WM_SIZE() PLATFORM_MSG_ENTRY(WM_SIZE, 0, 0, Size, &ThisClass::OnSize)
#define ON_WM_TIMER() PLATFORM_MSG_ENTRY(WM_TIMER, 0, 0, Timer, &ThisClass::OnTimer)
#define ON_WM_SYSCOMMAND() \
    PLATFORM_MSG_ENTRY(WM_SYSCOMMAND, 0, 0, SysCommand, &ThisClass::OnSysCommand)
#define ON_WM_DEVICECHANGE() \
    PLATFORM_MSG_ENTRY(WM_DEVICECHANGE, 0, 0, DeviceChange, &ThisClass::OnDeviceChange)
#define ON_WM_QUERYDRAGICON() \
    PLATFORM_MSG_ENTRY(WM_QUERYDRAGICON, 0, 0, QueryDragIcon, &ThisClass::OnQueryDragIcon)
#define ON_WM_LBUTTONDOWN() \
    PLATFORM_MSG_ENTRY(WM_LBUTTONDOWN, 0, 0, Mouse, &ThisClass::OnLButtonDown)
#define ON_WM_LBUTTONUP() PLATFORM_MSG_ENTRY(WM_LBUTTONUP, 0, 0, Mouse, &ThisClass::OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() \
    PLATFORM_MSG_ENTRY(WM_LBUTTONDBLCLK, 0, 0, Mouse, &ThisClass::OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() \
    PLATFORM_MSG_ENTRY(WM_RBUTTONDOWN, 0, 0, Mouse, &ThisClass::OnRButtonDown)
#define ON_WM_RBUTTONUP() PLATFORM_MSG_ENTRY(WM_RBUTTONUP, 0, 0, Mouse, &ThisClass::OnRButtonUp)
#define ON_WM_MOUSEMOVE() PLATFORM_MSG_ENTRY(WM_MOUSEMOVE, 0, 0, Mouse, &ThisClass::OnMouseMove)
#define ON_WM_MOUSELEAVE() PLATFORM_MSG_ENTRY(WM_MOUSELEAVE, 0, 0, Void, &ThisClass::OnMouseLeave)
#define ON_WM_MOUSEWHEEL() PLATFORM_MSG_ENTRY(WM_MOUSEWHEEL, 0, 0, Wheel, &ThisClass::OnMouseWheel)
#define ON_WM_KILLFOCUS() PLATFORM_MSG_ENTRY(WM_KILLFOCUS, 0, 0, Focus, &ThisClass::OnKillFocus)
#define ON_WM_SETFOCUS() PLATFORM_MSG_ENTRY(WM_SETFOCUS, 0, 0, Focus, &ThisClass::OnSetFocus)
// The colour messages of edit controls, both to OnCtlColor.
#define ON_WM_CTLCOLOR()                                                        \
    PLATFORM_MSG_ENTRY(WM_CTLCOLOREDIT, 0, 0, CtlColor, &ThisClass::OnCtlColor) \
    PLATFORM_MSG_ENTRY(WM_CTLCOLORSTATIC, 0, 0, CtlColor, &ThisClass::OnCtlColor)

// Any message, handled as LRESULT handler(WPARAM, LPARAM).
#define ON_MESSAGE(message, fn) PLATFORM_MSG_ENTRY(message, 0, 0, Message, fn)

// WM_COMMAND with a notification code from a control, handled as void handler().
#define ON_CONTROL(code, id, fn) PLATFORM_MSG_ENTRY(WM_COMMAND, code, id, Void, fn)
#define ON_COMMAND(id, fn) ON_CONTROL(0, id, fn)
// WM_COMMAND from a keyboard shortcut of a dialog (code 1).
#define ON_ACCELERATOR(id, fn) ON_CONTROL(1, id, fn)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(CBN_CLOSEUP, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)

// WM_NOTIFY with a code from a control, handled as void handler(NMHDR*, LRESULT*).
#define ON_NOTIFY(code, id, fn) PLATFORM_MSG_ENTRY(WM_NOTIFY, code, id, Notify, fn)

#define RUNTIME_CLASS(theClass) (theClass::GetThisClass())
#define DECLARE_DYNAMIC(theClass)               \
  public:                                       \
    static const CRuntimeClass* GetThisClass(); \
    [[nodiscard]] const CRuntimeClass* GetRuntimeClass() const override;
#define IMPLEMENT_DYNAMIC(theClass, baseClass)                                         \
    const CRuntimeClass* theClass::GetThisClass() {                                    \
        static const CRuntimeClass runtimeClass{#theClass, baseClass::GetThisClass()}; \
        return &runtimeClass;                                                          \
    }                                                                                  \
    const CRuntimeClass* theClass::GetRuntimeClass() const {                           \
        return GetThisClass();                                                         \
    }
