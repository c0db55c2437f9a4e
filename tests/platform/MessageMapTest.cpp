// Message tables: matching by message, code and id, chaining to the base,
// unpacking of parameters, and what is left to the default processing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Afx.h"

using namespace tarvex;

namespace {

constexpr UINT kUpdate = WM_USER + 1;

class BaseWnd : public CWnd {
  public:
    std::vector<std::string> calls;
    std::vector<UINT> defaulted;

    LRESULT DefWindowProc(UINT message, WPARAM, LPARAM) override {
        defaulted.push_back(message);
        return 77;
    }

  protected:
    void OnPaint() { calls.push_back("base paint"); }
    void OnTimer(UINT_PTR id) { calls.push_back("base timer " + std::to_string(id)); }
    LRESULT OnUpdate(WPARAM wp, LPARAM lp) {
        calls.push_back("base update " + std::to_string(wp) + " " + std::to_string(lp));
        return 5;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseWnd, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_MESSAGE(kUpdate, &BaseWnd::OnUpdate)
END_MESSAGE_MAP()

class DerivedWnd : public BaseWnd {
  public:
    UINT sizeType = 99;
    int cx = -1, cy = -1;
    UINT flags = 0;
    CPoint point;
    short wheel = 0;
    LRESULT notifyResult = 0;
    NMUPDOWN* lastNotify = nullptr;

  protected:
    void OnTimer(UINT_PTR id) { calls.push_back("derived timer " + std::to_string(id)); }
    void OnSize(UINT type, int w, int h) {
        sizeType = type;
        cx = w;
        cy = h;
    }
    void OnSysCommand(UINT id, LPARAM) { calls.push_back("syscommand " + std::to_string(id)); }
    BOOL OnDeviceChange(UINT event, DWORD_PTR) {
        calls.push_back("devicechange " + std::to_string(event));
        return TRUE;
    }
    HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(std::uintptr_t{0x1234}); }
    void OnPortChange() { calls.push_back("port change"); }
    void OnStopClick() { calls.push_back("stop click"); }
    void OnThrottle() { calls.push_back("throttle"); }
    void OnDelta(NMHDR* hdr, LRESULT* result) {
        lastNotify = reinterpret_cast<NMUPDOWN*>(hdr);
        *result = notifyResult;
        calls.push_back("delta " + std::to_string(lastNotify->iDelta));
    }
    void OnLButtonDown(UINT f, CPoint p) {
        flags = f;
        point = p;
    }
    BOOL OnMouseWheel(UINT f, short delta, CPoint) {
        flags = f;
        wheel = delta;
        return 3;
    }
    void OnKillFocus(CWnd* next) { calls.push_back(next == nullptr ? "kill null" : "kill other"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedWnd, BaseWnd)
ON_WM_TIMER()
ON_WM_SIZE()
ON_WM_SYSCOMMAND()
ON_WM_DEVICECHANGE()
ON_WM_QUERYDRAGICON()
ON_CBN_SELCHANGE(1000, &DerivedWnd::OnPortChange)
ON_STN_CLICKED(1005, &DerivedWnd::OnStopClick)
ON_CONTROL(EN_CHANGE, 1008, &DerivedWnd::OnThrottle)
ON_NOTIFY(UDN_DELTAPOS, 1030, &DerivedWnd::OnDelta)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEWHEEL()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

class MessageMap : public ::testing::Test {
  protected:
    DerivedWnd wnd;
    LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) { return wnd.WindowProc(m, w, l); }
};

TEST_F(MessageMap, DerivedEntryWinsAndBaseEntriesStillReachable) {
    Send(WM_TIMER, 7);
    Send(WM_PAINT);
    EXPECT_EQ(Send(kUpdate, 3, -4), 5);
    EXPECT_EQ(wnd.calls,
              (std::vector<std::string>{"derived timer 7", "base paint", "base update 3 -4"}));
    EXPECT_TRUE(wnd.defaulted.empty());
}

TEST_F(MessageMap, CommandsMatchCodeAndIdOrFallToTheDefault) {
    struct Case {
        WORD id;
        WORD code;
        const char* handler;  // nullptr: default processing
    };
    const Case cases[] = {
        {1000, CBN_SELCHANGE, "port change"}, {1000, 0, nullptr},
        {1005, STN_CLICKED, "stop click"},    {1005, 1, nullptr},
        {1008, EN_CHANGE, "throttle"},        {1008, 0, nullptr},
        {1006, STN_CLICKED, nullptr},
    };
    for (const Case& c : cases) {
        wnd.calls.clear();
        wnd.defaulted.clear();
        Send(WM_COMMAND, MAKEWPARAM(c.id, c.code), 0);
        if (c.handler != nullptr) {
            EXPECT_EQ(wnd.calls, std::vector<std::string>{c.handler}) << c.id << "/" << c.code;
            EXPECT_TRUE(wnd.defaulted.empty());
        } else {
            EXPECT_TRUE(wnd.calls.empty()) << c.id << "/" << c.code;
            EXPECT_EQ(wnd.defaulted, std::vector<UINT>{WM_COMMAND});
        }
    }
}

TEST_F(MessageMap, NotifyMatchesCodeAndIdAndReturnsTheHandlersResult) {
    NMUPDOWN n{};
    n.hdr = NMHDR{nullptr, 1030, UDN_DELTAPOS};
    n.iDelta = -1;
    wnd.notifyResult = 1;
    EXPECT_EQ(Send(WM_NOTIFY, 1030, reinterpret_cast<LPARAM>(&n)), 1);
    EXPECT_EQ(wnd.lastNotify, &n);
    n.hdr.idFrom = 1031;
    wnd.calls.clear();
    EXPECT_EQ(Send(WM_NOTIFY, 1031, reinterpret_cast<LPARAM>(&n)), 77);  // default
    EXPECT_TRUE(wnd.calls.empty());
}

TEST_F(MessageMap, ParametersAreUnpackedForEachHandlerShape) {
    Send(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1920, 1017));
    EXPECT_EQ(wnd.sizeType, SIZE_MAXIMIZED);
    EXPECT_EQ(wnd.cx, 1920);
    EXPECT_EQ(wnd.cy, 1017);

    Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT,
         MAKELPARAM(static_cast<WORD>(-5), static_cast<WORD>(300)));
    EXPECT_EQ(wnd.flags, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(wnd.point, CPoint(-5, 300));

    EXPECT_EQ(Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0), 3);
    EXPECT_EQ(wnd.wheel, -120);
    Send(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 1), 0);
    EXPECT_EQ(wnd.wheel, 1);
    EXPECT_EQ(wnd.flags, MK_CONTROL);

    EXPECT_EQ(Send(WM_QUERYDRAGICON), 0x1234);
    EXPECT_EQ(Send(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0), TRUE);
    Send(WM_SYSCOMMAND, 0x10, 0);
    Send(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(wnd.calls,
              (std::vector<std::string>{"devicechange 7", "syscommand 16", "kill null"}));
}

TEST_F(MessageMap, UnlistedMessagesGetTheDefaultProcessing) {
    EXPECT_EQ(Send(WM_MOUSEMOVE), 77);
    EXPECT_EQ(Send(WM_USER + 2), 77);
    EXPECT_EQ(wnd.defaulted, (std::vector<UINT>{WM_MOUSEMOVE, WM_USER + 2}));
}

TEST(RuntimeClass, DynamicDeclarationsChainToTheirBases) {
    CComboBox box;
    EXPECT_STREQ(box.GetRuntimeClass()->m_lpszClassName, "CComboBox");
    EXPECT_TRUE(box.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(box.IsKindOf(RUNTIME_CLASS(CButton)));
}

}  // namespace
