// The window framework on the real Win32 API (run under Wine on an X
// server): dialogs built from templates, message maps over subclassed
// controls, timers and posted messages across threads, and GDI drawing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Afx.h"
#include "platform/ui/WindowDc.h"
#include "tests/platform/ui/win32/ScriptedDialog.h"

using namespace tarvex;

using namespace tarvex::wintest;

namespace {

// A 16 x 16 opaque red PNG.
constexpr unsigned char kRedPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1F, 0xF3, 0xFF, 0x61, 0x00, 0x00, 0x00, 0x19, 0x49, 0x44, 0x41, 0x54, 0x78,
    0xDA, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x9F, 0x12, 0xCC, 0x30, 0x6A, 0xC0, 0xA8, 0x01,
    0xA3, 0x06, 0x0C, 0x17, 0x03, 0x00, 0x30, 0xC4, 0xFE, 0x10, 0x8A, 0xC6, 0x4C, 0xE5,
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

class Win32Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
        ASSERT_TRUE(InitCommonControlsEx(&classes));
        ASSERT_TRUE(platform::RegisterIconResource(kIconId, kRedPng, sizeof kRedPng));
    }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new Win32Environment);

std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassName(window, name, sizeof name);
    return name;
}

RECT RectInParent(HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    ::MapWindowPoints(nullptr, ::GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Where the dialog manager puts a control: position and size each converted
// from dialog units.
RECT ExpectedRect(const platform::DialogItemTemplate& item, platform::DialogBaseUnits units) {
    const int left = ::MulDiv(item.x, units.x, 4);
    const int top = ::MulDiv(item.y, units.y, 8);
    return RECT{left, top, left + ::MulDiv(item.cx, units.x, 4),
                top + ::MulDiv(item.cy, units.y, 8)};
}

void ExpectRect(const RECT& expected, const RECT& actual, const std::string& what) {
    EXPECT_EQ(expected.left, actual.left) << what;
    EXPECT_EQ(expected.top, actual.top) << what;
    EXPECT_EQ(expected.right, actual.right) << what;
    EXPECT_EQ(expected.bottom, actual.bottom) << what;
}

// ---- dialogs from templates ---------------------------------------------------

struct ChildSeen {
    std::string className;
    int id;
    RECT rect;
    HFONT font;
};

TEST(Win32Dialog, TemplateBecomesChildChainWithClassesIdsFontAndPixelRects) {
    const platform::DialogTemplate tmpl = TestTemplate();
    ScriptedDialog dialog(TestTemplate());
    std::vector<ChildSeen> children;
    platform::DialogBaseUnits units{};
    RECT systemUnits{0, 0, 4, 8};
    RECT client{};
    LOGFONT font{};
    HFONT dialogFont = nullptr;
    CString caption;
    RECT comboDropped{};
    dialog.onInit = [&](ScriptedDialog& d) {
        for (CWnd* c = d.GetWindow(GW_CHILD); c != nullptr; c = c->GetWindow(GW_HWNDNEXT)) {
            children.push_back({ClassOf(c->m_hWnd), c->GetDlgCtrlID(), RectInParent(c->m_hWnd),
                                reinterpret_cast<HFONT>(c->SendMessage(WM_GETFONT))});
        }
        units = d.GetBaseUnits();
        d.MapDialogRect(&systemUnits);
        d.GetClientRect(&client);
        dialogFont = d.GetFont()->m_hObject;
        d.GetFont()->GetLogFont(&font);
        d.GetWindowText(caption);
        CRect dropped;
        static_cast<CComboBox*>(d.GetDlgItem(kComboId))->GetDroppedControlRect(&dropped);
        d.ScreenToClient(&dropped);
        comboDropped = dropped;
        d.EndDialog(IDOK);
    };
    ASSERT_EQ(IDOK, dialog.DoModal());

    // The base units are the template font's, as the system measures them.
    EXPECT_EQ(systemUnits.right, units.x);
    EXPECT_EQ(systemUnits.bottom, units.y);
    EXPECT_EQ(-::MulDiv(10, 96, 72), font.lfHeight);
    EXPECT_EQ(FW_BOLD, font.lfWeight);
    EXPECT_STREQ("MS Shell Dlg", font.lfFaceName);
    EXPECT_EQ(CString("Framework test"), caption);
    ExpectRect(RECT{0, 0, ::MulDiv(200, units.x, 4), ::MulDiv(120, units.y, 8)}, client, "client");

    ASSERT_EQ(tmpl.items.size(), children.size());
    const char* const kSystemClass[] = {"ComboBox",        "Static", "Edit",   "Button",
                                        "msctls_updown32", "Static", "Static", "Button"};
    for (std::size_t i = 0; i < children.size(); ++i) {
        const auto& item = tmpl.items[i];
        const std::string what = "child " + std::to_string(i) + " (" + item.className + ")";
        EXPECT_EQ(kSystemClass[i], children[i].className) << what;
        EXPECT_EQ(item.id, children[i].id) << what;
        const bool isIcon = item.className == "Static" && (item.style & SS_TYPEMASK) == SS_ICON;
        const bool isUpDown = item.className == "msctls_updown32";
        // Every control that shows text has the template's font.
        if (!isIcon && !isUpDown) {
            EXPECT_EQ(dialogFont, children[i].font) << what;
        }
        // A combo box's template height is box and list; an icon static
        // takes its icon's size; an up-down control chooses its own width.
        const RECT expected = ExpectedRect(item, units);
        if (item.className == "ComboBox") {
            EXPECT_EQ(expected.left, comboDropped.left) << what;
            EXPECT_EQ(expected.top, comboDropped.top) << what;
            EXPECT_EQ(expected.right, comboDropped.right) << what;
            // Windows reports box and list together; Wine the list alone
            // (the template height less its own box, give or take a pixel).
            const int boxHeight = children[i].rect.bottom - children[i].rect.top;
            const int dropped = comboDropped.bottom - comboDropped.top;
            const int height = expected.bottom - expected.top;
            EXPECT_TRUE(dropped == height || std::abs(dropped - (height - boxHeight)) <= 1)
                << what << ": dropped " << dropped << ", template " << height << ", box "
                << boxHeight;
        } else if (isUpDown) {
            EXPECT_EQ(expected.left, children[i].rect.left) << what;
            EXPECT_EQ(expected.top, children[i].rect.top) << what;
            EXPECT_EQ(expected.bottom, children[i].rect.bottom) << what;
        } else if (!isIcon) {
            ExpectRect(expected, children[i].rect, what);
        }
    }
}

TEST(Win32Dialog, InitDataIconAndTextsKeepUtf8) {
    ScriptedDialog dialog(TestTemplate());
    std::vector<std::string> entries;
    HICON shown = nullptr;
    CString edited;
    dialog.onInit = [&](ScriptedDialog& d) {
        auto* combo = static_cast<CComboBox*>(d.GetDlgItem(kComboId));
        for (int i = 0; i < combo->GetCount(); ++i) {
            CString text;
            combo->GetLBText(i, text);
            entries.push_back(text.str());
        }
        HWND icon = ::GetWindow(::GetDlgItem(d.m_hWnd, kSpinId), GW_HWNDNEXT);
        shown = reinterpret_cast<HICON>(::SendMessageW(icon, STM_GETICON, 0, 0));
        d.SetDlgItemText(kEditId,
                         "12.5 \xC2\xB0"
                         "C");
        d.GetDlgItemText(kEditId, edited);
        d.EndDialog(IDOK);
    };
    ASSERT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ((std::vector<std::string>{"20Hz", "50Hz",
                                        "5 \xC2\xB0"
                                        "C"}),
              entries);
    EXPECT_EQ(CString("12.5 \xC2\xB0"
                      "C"),
              edited);
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(LoadIconResource(kIconId), shown);
}

TEST(Win32Dialog, PngIconBecomesSystemSizedIconWithItsPixels) {
    HICON icon = LoadIconResource(kIconId);
    ASSERT_NE(nullptr, icon);
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    BITMAP colour{};
    ::GetObjectW(info.hbmColor, sizeof colour, &colour);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), colour.bmWidth);
    EXPECT_EQ(GetSystemMetrics(SM_CYICON), colour.bmHeight);

    CDC memory;
    CBitmap bitmap;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&memory, 40, 40));
    CBitmap* before = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, 40, 40, RGB(0, 0, 255));
    ASSERT_TRUE(memory.DrawIcon(4, 4, icon));
    EXPECT_EQ(RGB(255, 0, 0), memory.GetPixel(4 + colour.bmWidth / 2, 4 + colour.bmHeight / 2));
    EXPECT_EQ(RGB(0, 0, 255), memory.GetPixel(2, 2));
    memory.SelectObject(before);
}

int IconWidth(HICON icon) {
    ICONINFO info{};
    if (icon == nullptr || !::GetIconInfo(icon, &info)) {
        return 0;
    }
    BITMAP colour{};
    ::GetObjectW(info.hbmColor, sizeof colour, &colour);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    return colour.bmWidth;
}

// A window's caption shows its small icon at the system's small icon size;
// the large icon scaled down as it is drawn would only approximate it. Each
// size is made once, from the PNG or, for pixels, from the icon itself.
TEST(Win32Dialog, IconsComeAtTheSizeAskedForOnceEach) {
    constexpr UINT kPixelIconId = 78;
    const std::vector<std::uint32_t> green(32 * 32, 0xFF00C000);
    ASSERT_TRUE(platform::RegisterIconResource(kPixelIconId, 32, 32, green.data()));
    const int small = GetSystemMetrics(SM_CXSMICON);
    const int large = GetSystemMetrics(SM_CXICON);
    ASSERT_NE(small, large);
    for (const UINT id : {kIconId, kPixelIconId}) {
        HICON smallIcon = LoadIconResource(id, small);
        EXPECT_EQ(small, IconWidth(smallIcon)) << id;
        EXPECT_NE(LoadIconResource(id), smallIcon) << id;
        EXPECT_EQ(smallIcon, LoadIconResource(id, small)) << id << ": made again";
        EXPECT_EQ(LoadIconResource(id), LoadIconResource(id, large)) << id;
        EXPECT_EQ(40, IconWidth(LoadIconResource(id, 40))) << id;
    }
    EXPECT_EQ(nullptr, LoadIconResource(4321, small));
}

// Moved to a monitor of another DPI, the window takes the rectangle the
// system suggests and lays out at its new client size, from which the
// panel's fonts are made.
TEST(Win32Dialog, ADpiChangeTakesTheSuggestedRectangleAndLaysOutAtItsSize) {
    ScriptedDialog dialog(TestTemplate());
    RECT suggested{};
    RECT taken{};
    RECT client{};
    dialog.steps = {[&](ScriptedDialog& d) {
        RECT before{};
        ::GetWindowRect(d.m_hWnd, &before);
        suggested = RECT{before.left + 8, before.top + 6,
                         before.left + 8 + 2 * (before.right - before.left),
                         before.top + 6 + 2 * (before.bottom - before.top)};
        d.sizes.clear();
        ::SendMessageW(d.m_hWnd, WM_DPICHANGED, MAKEWPARAM(192, 192),
                       reinterpret_cast<LPARAM>(&suggested));
        ::GetWindowRect(d.m_hWnd, &taken);
        ::GetClientRect(d.m_hWnd, &client);
        d.EndDialog(IDOK);
    }};
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(taken.left, suggested.left);
    EXPECT_EQ(taken.top, suggested.top);
    EXPECT_EQ(taken.right, suggested.right);
    EXPECT_EQ(taken.bottom, suggested.bottom);
    ASSERT_FALSE(dialog.sizes.empty()) << "no layout after the DPI change";
    EXPECT_EQ(dialog.sizes.back(), std::make_pair(int{client.right}, int{client.bottom}));
}

// A change of scale, as the system sends it: the rectangle it suggests is
// the window's own, `scale` times as large (a maximised window keeps its
// pixel size, so no WM_SIZE comes from the rectangle).
void SendDpiChange(CWnd& window, int scale) {
    RECT now{};
    ::GetWindowRect(window.m_hWnd, &now);
    RECT suggested{now.left, now.top, now.left + scale * (now.right - now.left),
                   now.top + scale * (now.bottom - now.top)};
    const WORD dpi = static_cast<WORD>(96 * scale);
    ::SendMessageW(window.m_hWnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                   reinterpret_cast<LPARAM>(&suggested));
}

struct DpiChangeCase {
    const char* what;
    bool keepsLayout;  // the dialog asks to keep its own layout
    int scale;
};

// On Windows 10 1703 and later the dialog manager's default handling of
// WM_DPICHANGED puts every control back in its template's place and font,
// after the dialog's layout of the suggested rectangle. A dialog that lays
// itself out turns that off; where the system lacks the calls (Wine has
// neither), it is told its size once more after the default handling. The
// test dialog plays the dialog manager's part, which Wine leaves out; a
// dialog that did not ask shows the scrambled layout.
TEST(Win32Dialog, AnOwnLayoutStandsAfterTheDefaultHandlingOfADpiChange) {
    const DpiChangeCase kCases[] = {
        {"kept layout, window grows", true, 2},
        {"kept layout, window keeps its size (maximised)", true, 1},
        {"layout not kept, window keeps its size", false, 1},
    };
    for (const DpiChangeCase& c : kCases) {
        ScriptedDialog dialog(TestTemplate());
        dialog.laysOut = true;
        dialog.keepsLayoutOnDpiChange = c.keepsLayout;
        dialog.actAsDialogManager = true;
        RECT client{};
        RECT button{};
        RECT templatePlace{5, 30, 55, 44};  // the button's place in dialog units
        HFONT buttonFont = nullptr;
        dialog.steps = {[&](ScriptedDialog& d) {
            d.events.clear();
            SendDpiChange(d, c.scale);
            ::GetClientRect(d.m_hWnd, &client);
            button = RectInParent(::GetDlgItem(d.m_hWnd, kButtonId));
            buttonFont = reinterpret_cast<HFONT>(
                ::SendMessageW(::GetDlgItem(d.m_hWnd, kButtonId), WM_GETFONT, 0, 0));
            ::MapDialogRect(d.m_hWnd, &templatePlace);
            d.EndDialog(IDOK);
        }};
        ASSERT_EQ(IDOK, dialog.DoModal()) << c.what;
        std::printf("%s: the system's DPI scaling %s\n", c.what,
                    dialog.dpiScalingOff ? "turned off" : "not turned off (no calls)");
        if (!c.keepsLayout) {
            EXPECT_EQ(std::vector<std::string>{"default"}, dialog.events) << c.what;
            ExpectRect(templatePlace, button, c.what);
            EXPECT_EQ(dialog.templateFont, buttonFont) << c.what;
            continue;
        }
        ASSERT_FALSE(dialog.events.empty()) << c.what;
        EXPECT_EQ("layout", dialog.events.back()) << c.what << ": the default handling came last";
        ExpectRect(ScriptedDialog::LayoutPlace(client.right, client.bottom), button, c.what);
        EXPECT_EQ(static_cast<HFONT>(dialog.layoutFont), buttonFont) << c.what;
    }
}

TEST(Win32Dialog, MissingTemplateRunsNothing) {
    CDialog dialog(4321);
    EXPECT_EQ(-1, dialog.DoModal());
    EXPECT_EQ(nullptr, dialog.m_hWnd);
}

// ---- endings and the system menu ------------------------------------------------

struct Ending {
    const char* what;
    void (*act)(ScriptedDialog&);
    INT_PTR result;
};

void PressKey(ScriptedDialog& d, WPARAM key, int focusId) {
    CWnd* focus = d.GetDlgItem(focusId);
    focus->SetFocus();
    focus->PostMessage(WM_KEYDOWN, key, 1);
    focus->PostMessage(WM_KEYUP, key, 0xC0000001);
}

const Ending kEndings[] = {
    {"Esc", [](ScriptedDialog& d) { PressKey(d, VK_ESCAPE, kEditId); }, IDCANCEL},
    {"Enter on an edit clicks the default button",
     [](ScriptedDialog& d) { PressKey(d, VK_RETURN, kEditId); }, IDOK},
    {"close box", [](ScriptedDialog& d) { d.PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
    {"EndDialog's value", [](ScriptedDialog& d) { d.EndDialog(42); }, 42},
    {"the system menu's own item", [](ScriptedDialog& d) { d.PostMessage(WM_SYSCOMMAND, 0x10, 0); },
     7},
};

TEST(Win32Dialog, EndingsGiveTheirResults) {
    for (const Ending& ending : kEndings) {
        ScriptedDialog dialog(TestTemplate());
        dialog.steps = {ending.act};
        EXPECT_EQ(ending.result, dialog.DoModal()) << ending.what;
        EXPECT_EQ(nullptr, dialog.m_hWnd) << ending.what;
    }
}

// A key pressed on the keyboard: the system routes it to the window with the
// focus (or, with none, to the active window), and the modal loop hands it
// to the dialog manager. Unlike a posted key, this takes the operator's path.
void TypeKey(WORD key) {
    INPUT input[2] = {};
    input[0].type = INPUT_KEYBOARD;
    input[0].ki.wVk = key;
    input[1] = input[0];
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, input, sizeof(INPUT));
}

struct KeyEnding {
    const char* what;
    void (*prepare)(ScriptedDialog&);  // where the focus is when the key comes
    WORD key;
    INT_PTR result;
};

void FocusButton(ScriptedDialog& d) {
    d.GetDlgItem(kButtonId)->SetFocus();
}
// The panel hides "Enable Ctrl" once it is clicked, and disables buttons
// while the engine runs: the focus must not be lost with them.
void HideFocusedButton(ScriptedDialog& d) {
    FocusButton(d);
    d.GetDlgItem(kButtonId)->ShowWindow(SW_HIDE);
}
void DisableFocusedButton(ScriptedDialog& d) {
    FocusButton(d);
    d.GetDlgItem(kButtonId)->EnableWindow(FALSE);
}
void FocusEdit(ScriptedDialog& d) {
    d.GetDlgItem(kEditId)->SetFocus();
}

const KeyEnding kKeyEndings[] = {
    {"Esc on an edit", FocusEdit, VK_ESCAPE, IDCANCEL},
    {"Esc on a push button", FocusButton, VK_ESCAPE, IDCANCEL},
    {"Esc after the focused button was hidden", HideFocusedButton, VK_ESCAPE, IDCANCEL},
    {"Esc after the focused button was disabled", DisableFocusedButton, VK_ESCAPE, IDCANCEL},
    {"Enter on an edit", FocusEdit, VK_RETURN, IDOK},
    {"Enter after the focused button was hidden", HideFocusedButton, VK_RETURN, IDOK},
    {"Enter after the focused button was disabled", DisableFocusedButton, VK_RETURN, IDOK},
};

TEST(Win32Dialog, KeysFromTheKeyboardEndTheDialogWhereverTheFocusWas) {
    for (const KeyEnding& ending : kKeyEndings) {
        ScriptedDialog dialog(TestTemplate());
        HWND focusAtKey = nullptr;
        dialog.steps = {[&](ScriptedDialog& d) {
            ::SetForegroundWindow(d.m_hWnd);
            ending.prepare(d);
            focusAtKey = ::GetFocus();
            TypeKey(ending.key);
        }};
        EXPECT_EQ(ending.result, dialog.DoModal()) << ending.what;
        EXPECT_NE(nullptr, focusAtKey) << ending.what << ": the focus was lost";
    }
}

TEST(Win32Dialog, SystemMenuGetsAppendedItemThatArrivesAsSysCommand) {
    ScriptedDialog dialog(TestTemplate());
    CString appended;
    UINT lastId = 0;
    dialog.onInit = [&](ScriptedDialog& d) {
        CMenu* menu = d.GetSystemMenu(FALSE);
        ASSERT_NE(nullptr, menu);
        menu->AppendMenu(MF_SEPARATOR);
        menu->AppendMenu(MF_STRING, 0x10, "&About \xC2\xB0...");
        // The title bar's own menu holds it.
        HMENU system = ::GetSystemMenu(d.m_hWnd, FALSE);
        const int count = ::GetMenuItemCount(system);
        lastId = ::GetMenuItemID(system, count - 1);
        menu->GetMenuString(0x10, appended, MF_BYCOMMAND);
    };
    dialog.steps = {[](ScriptedDialog& d) { d.PostMessage(WM_SYSCOMMAND, 0x10, 0); }};
    EXPECT_EQ(7, dialog.DoModal());
    EXPECT_EQ(0x10u, lastId);
    EXPECT_EQ(CString("&About \xC2\xB0..."), appended);
    EXPECT_EQ(std::vector<UINT>{0x10}, dialog.sysCommands);
}

// ---- message maps over the system's controls --------------------------------------

// A push button taken over by DDX_Control: it counts the presses it sees
// and leaves them to the button's own procedure.
class CountingButton : public CButton {
  public:
    int presses = 0;

  protected:
    void OnLButtonDown(UINT flags, CPoint point) {
        ++presses;
        CButton::OnLButtonDown(flags, point);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CountingButton, CButton)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

TEST(Win32MessageMap, SubclassedButtonSeesPressFirstAndItsClickStillReachesParent) {
    ScriptedDialog dialog(TestTemplate());
    CountingButton button;
    dialog.onInit = [&](ScriptedDialog& d) {
        CDataExchange dx(&d, FALSE);
        DDX_Control(&dx, kButtonId, button);
    };
    dialog.steps = {[&](ScriptedDialog& d) {
        const LPARAM inside = MAKELPARAM(5, 5);
        button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, inside);
        button.SendMessage(WM_LBUTTONUP, 0, inside);
        d.EndDialog(IDOK);
    }};
    ASSERT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(1, button.presses);
    EXPECT_EQ(1, dialog.buttonClicks);
    EXPECT_EQ(nullptr, button.m_hWnd);  // let go with the window
}

TEST(Win32MessageMap, OperatorChoiceInComboNotifiesButProgramChoiceDoesNot) {
    ScriptedDialog dialog(TestTemplate());
    dialog.steps = {[](ScriptedDialog& d) {
        auto* combo = static_cast<CComboBox*>(d.GetDlgItem(kComboId));
        combo->SetCurSel(1);  // the program's choice
        // The operator's: a key in the closed list selects the next entry.
        combo->SetFocus();
        combo->SendMessage(WM_KEYDOWN, VK_DOWN, 1);
        d.EndDialog(combo->GetCurSel());
    }};
    EXPECT_EQ(2, dialog.DoModal());
    EXPECT_EQ(1, dialog.comboChanges);
}

struct Arrow {
    const char* what;
    bool upper;
    int low;
    int high;
    int start;
    LRESULT answer;
    int delta;
    int position;  // after the step
};

// The default range runs from 100 down to 0, so the upper arrow proposes -1.
const Arrow kArrows[] = {
    {"upper, default range", true, 100, 0, 0, 0, -1, 0},
    {"lower, default range", false, 100, 0, 50, 0, 1, 51},
    {"upper, range 0..100", true, 0, 100, 50, 0, 1, 51},
    {"lower, range 0..100", false, 0, 100, 50, 0, -1, 49},
    {"upper, refused by the parent", true, 0, 100, 50, 1, 1, 50},
};

// The port list waits for its list to close before it takes a pick.
TEST(Win32MessageMap, ComboSaysWhetherItsListIsOpen) {
    ScriptedDialog dialog(TestTemplate());
    std::vector<BOOL> states;
    dialog.steps = {[&](ScriptedDialog& d) {
        auto* combo = static_cast<CComboBox*>(d.GetDlgItem(kComboId));
        states.push_back(combo->GetDroppedState());
        combo->SendMessage(CB_SHOWDROPDOWN, TRUE, 0);
        states.push_back(combo->GetDroppedState());
        combo->SendMessage(CB_SHOWDROPDOWN, FALSE, 0);
        states.push_back(combo->GetDroppedState());
        d.EndDialog(IDOK);
    }};
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(states, (std::vector<BOOL>{FALSE, TRUE, FALSE}));
}

TEST(Win32MessageMap, UpDownArrowsNotifyDeltaAndTheAnswerDecides) {
    for (const Arrow& arrow : kArrows) {
        ScriptedDialog dialog(TestTemplate());
        dialog.deltaResult = arrow.answer;
        int position = -1000;
        dialog.steps = {[&](ScriptedDialog& d) {
            auto* spin = static_cast<CSpinButtonCtrl*>(d.GetDlgItem(kSpinId));
            spin->SetRange32(arrow.low, arrow.high);
            spin->SetPos32(arrow.start);
            CRect client;
            spin->GetClientRect(&client);
            const LPARAM at = MAKELPARAM(client.Width() / 2, arrow.upper ? 2 : client.Height() - 3);
            spin->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
            spin->SendMessage(WM_LBUTTONUP, 0, at);
            position = spin->GetPos32();
            d.EndDialog(IDOK);
        }};
        ASSERT_EQ(IDOK, dialog.DoModal()) << arrow.what;
        ASSERT_EQ(1u, dialog.deltas.size()) << arrow.what;
        EXPECT_EQ(arrow.delta, dialog.deltas[0].iDelta) << arrow.what;
        EXPECT_EQ(arrow.start, dialog.deltas[0].iPos) << arrow.what;
        EXPECT_EQ(static_cast<UINT_PTR>(kSpinId), dialog.deltas[0].hdr.idFrom) << arrow.what;
        if (arrow.low < arrow.high || arrow.delta > 0) {
            EXPECT_EQ(arrow.position, position) << arrow.what;
        }
    }
}

// ---- threads: posting and timers ---------------------------------------------------

TEST(Win32Threads, MessagesPostedFromAnotherThreadArriveInOrderOnTheUiThread) {
    constexpr int kCount = 500;
    ScriptedDialog dialog(TestTemplate());
    std::thread poster;
    dialog.steps = {[&](ScriptedDialog& d) {
        poster = std::thread([&d] {
            for (int i = 0; i < kCount; ++i) {
                EXPECT_TRUE(d.PostMessage(kPostedMessage, static_cast<WPARAM>(i), -i));
            }
        });
    }};
    dialog.onPosted = [](ScriptedDialog& d, const Posted& p) {
        if (p.wParam == kCount - 1) {
            d.EndDialog(IDOK);
        }
    };
    const INT_PTR result = dialog.DoModal();
    poster.join();
    ASSERT_EQ(IDOK, result);
    ASSERT_EQ(static_cast<std::size_t>(kCount), dialog.posted.size());
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(static_cast<WPARAM>(i), dialog.posted[static_cast<std::size_t>(i)].wParam);
        EXPECT_EQ(-i, dialog.posted[static_cast<std::size_t>(i)].lParam);
        EXPECT_EQ(dialog.uiThread, dialog.posted[static_cast<std::size_t>(i)].thread);
    }
}

TEST(Win32Threads, TimerArmedAndKilledFromAnotherThreadTicksOnlyOnTheUiThread) {
    ScriptedDialog dialog(TestTemplate());
    std::thread worker;
    int ticksAtEnd = -1;
    int ticksAtKill = -1;
    dialog.steps = {[&](ScriptedDialog& d) {
                        worker = std::thread([&d, &ticksAtKill] {
                            d.SetTimer(kTickTimer, 10);
                            while (d.ticks.load() < 5) {
                                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                            }
                            d.KillTimer(kTickTimer);
                            d.killReturned = true;
                            ticksAtKill = d.ticks.load();
                            std::this_thread::sleep_for(std::chrono::milliseconds(200));
                            d.PostMessage(kStepMessage, 1, 0);
                        });
                    },
                    [&](ScriptedDialog& d) {
                        ticksAtEnd = d.ticks.load();
                        d.EndDialog(IDOK);
                    }};
    const INT_PTR result = dialog.DoModal();
    worker.join();
    ASSERT_EQ(IDOK, result);
    EXPECT_GE(ticksAtKill, 5);
    EXPECT_FALSE(dialog.tickAfterKill.load());
    EXPECT_LE(ticksAtEnd, ticksAtKill + 1);  // at most one was being handled as it was killed
    for (DWORD thread : dialog.tickThreads) {
        EXPECT_EQ(dialog.uiThread, thread);
    }
}

// A worker that kills its timer and arms it again (a port closed, another
// opened) gets ticks again, for every id: id 0 too, for which the system
// hands back 1 rather than the id, and after a kill whose stale ticks were
// dropped.
TEST(Win32Threads, TimerKilledAndArmedAgainFromAnotherThreadTicksAgain) {
    for (const UINT_PTR id : {UINT_PTR{0}, kTickTimer}) {
        ScriptedDialog dialog(TestTemplate());
        dialog.tickTimer = id;
        std::thread worker;
        bool ticksAgain = false;
        dialog.steps = {[&](ScriptedDialog& d) {
                            worker = std::thread([&d, &ticksAgain, id] {
                                const auto waitForTicks = [&d](int count) {
                                    for (int i = 0; i < 2500 && d.ticks.load() < count; ++i) {
                                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                    }
                                    return d.ticks.load() >= count;
                                };
                                d.SetTimer(id, 10);
                                waitForTicks(3);
                                d.KillTimer(id);
                                d.SetTimer(id, 10);
                                const int before = d.ticks.load();
                                ticksAgain = waitForTicks(before + 3);
                                d.KillTimer(id);
                                d.PostMessage(kStepMessage, 1, 0);
                            });
                        },
                        [](ScriptedDialog& d) { d.EndDialog(IDOK); }};
        const INT_PTR result = dialog.DoModal();
        worker.join();
        ASSERT_EQ(IDOK, result);
        EXPECT_TRUE(ticksAgain) << "timer " << id << " armed again from another thread never ticked"
                                << " (" << dialog.ticks.load() << " ticks in all)";
        for (DWORD thread : dialog.tickThreads) {
            EXPECT_EQ(dialog.uiThread, thread);
        }
    }
}

// The close question of a program runs a message box over its window: the
// window's timer goes on ticking under it, the texts arrive as UTF-8, and the
// answer is the button that was pressed.
TEST(Win32Threads, MessageBoxKeepsOwnerTimersAndReturnsTheAnswer) {
    ScriptedDialog dialog(TestTemplate());
    std::thread answerer;
    std::wstring shownText;
    int ticksUnderBox = 0;
    int answer = 0;
    dialog.steps = {[&](ScriptedDialog& d) {
        d.SetTimer(kTickTimer, 10);
        answerer = std::thread([&d, &shownText, &ticksUnderBox] {
            HWND box = nullptr;
            for (int i = 0; i < 500 && box == nullptr; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                box = ::FindWindowW(nullptr, L"Close \u00B0?");
            }
            if (box == nullptr) {
                return;  // the box never came: the answer stays 0
            }
            const int ticksAtBox = d.ticks.load();
            for (int i = 0; i < 500 && d.ticks.load() < ticksAtBox + 5; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ticksUnderBox = d.ticks.load() - ticksAtBox;
            wchar_t text[128] = {};
            ::GetDlgItemTextW(box, 0xFFFF, text, 128);
            shownText = text;
            ::PostMessageW(box, WM_COMMAND, IDYES, 0);
        });
        answer = MessageBox(d.m_hWnd, "Still running \xC2\xB0", "Close \xC2\xB0?",
                            MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
        d.KillTimer(kTickTimer);
        d.EndDialog(IDOK);
    }};
    ASSERT_EQ(IDOK, dialog.DoModal());
    answerer.join();
    EXPECT_EQ(IDYES, answer);
    EXPECT_GE(ticksUnderBox, 5);
    EXPECT_EQ(L"Still running \u00B0", shownText);
}

// The system's notice of changed device nodes can come before the driver of
// a new adapter has written its port into the serial-device map: a port's
// arrival and removal count as changes too, and a second after the last
// change the window is told once more.
TEST(Win32Threads, PortArrivalAndRemovalAreChangesAndTheWindowIsToldAgainASecondLater) {
    ScriptedDialog dialog(TestTemplate());
    std::vector<int> seen;
    ULONGLONG lastChange = 0;
    dialog.steps = {[&](ScriptedDialog& d) {
        d.SendMessage(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
        seen.push_back(d.deviceChanges);
        d.SendMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
        seen.push_back(d.deviceChanges);
        d.SendMessage(WM_DEVICECHANGE, DBT_CONFIGCHANGED, 0);  // no port's notice
        seen.push_back(d.deviceChanges);
        lastChange = ::GetTickCount64();
        d.SetTimer(kTickTimer, 100);
    }};
    dialog.onTick = [&](ScriptedDialog& d) {
        if (::GetTickCount64() - lastChange >= 2500) {
            seen.push_back(d.deviceChanges);
            d.EndDialog(IDOK);
        }
    };
    ASSERT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ((std::vector<int>{1, 2, 2, 3}), seen);
}

TEST(Win32Threads, NoticesToTopLevelWindowsCoalesceUntilHandled) {
    ScriptedDialog dialog(TestTemplate());
    std::vector<int> seen;
    dialog.steps = {[](ScriptedDialog& d) {
                        for (int i = 0; i < 3; ++i) {
                            PostToTopLevelWindows(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
                        }
                        d.Next(1);
                    },
                    [&](ScriptedDialog& d) {
                        seen.push_back(d.deviceChanges);
                        PostToTopLevelWindows(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
                        d.Next(2);
                    },
                    [&](ScriptedDialog& d) {
                        seen.push_back(d.deviceChanges);
                        d.EndDialog(IDOK);
                    }};
    ASSERT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ((std::vector<int>{1, 2}), seen);
}

// ---- drawing -------------------------------------------------------------------------

struct PixelCase {
    int x;
    int y;
    COLORREF colour;
};

TEST(Win32Drawing, MemoryContextPaintsExactPixels) {
    CDC memory;
    CBitmap bitmap;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&memory, 24, 12));
    EXPECT_EQ(CSize(24, 12), bitmap.GetSize());
    CBitmap* before = memory.SelectObject(&bitmap);
    ASSERT_NE(nullptr, before);

    memory.FillSolidRect(2, 1, 4, 3, RGB(10, 20, 30));
    CBrush red(RGB(255, 0, 0));
    const CRect redArea(8, 0, 12, 2);
    memory.FillRect(&redArea, &red);
    CPen green(PS_SOLID, 1, RGB(0, 255, 0));
    CPen* oldPen = memory.SelectObject(&green);
    memory.MoveTo(0, 10);
    memory.LineTo(5, 10);
    memory.SelectObject(oldPen);

    const PixelCase kPixels[] = {
        {0, 0, RGB(0, 0, 0)},  // a new bitmap starts black
        {2, 1, RGB(10, 20, 30)}, {5, 3, RGB(10, 20, 30)}, {6, 1, RGB(0, 0, 0)},
        {2, 4, RGB(0, 0, 0)},  // right column, bottom row excluded
        {8, 0, RGB(255, 0, 0)},  {11, 1, RGB(255, 0, 0)}, {12, 1, RGB(0, 0, 0)},
        {8, 2, RGB(0, 0, 0)},    {0, 10, RGB(0, 255, 0)}, {4, 10, RGB(0, 255, 0)},
        {5, 10, RGB(0, 0, 0)},  // a line leaves out its end point
    };
    for (const PixelCase& p : kPixels) {
        EXPECT_EQ(p.colour, memory.GetPixel(p.x, p.y)) << p.x << "," << p.y;
    }

    // A copy into a second context carries the pixels over.
    CDC copy;
    CBitmap copyBitmap;
    ASSERT_TRUE(copy.CreateCompatibleDC(&memory));
    ASSERT_TRUE(copyBitmap.CreateCompatibleBitmap(&memory, 24, 12));
    CBitmap* copyBefore = copy.SelectObject(&copyBitmap);
    ASSERT_TRUE(copy.BitBlt(0, 0, 24, 12, &memory, 0, 0, SRCCOPY));
    for (const PixelCase& p : kPixels) {
        EXPECT_EQ(p.colour, copy.GetPixel(p.x, p.y)) << "copy " << p.x << "," << p.y;
    }
    copy.SelectObject(copyBefore);
    EXPECT_EQ(&bitmap, memory.SelectObject(before));
}

TEST(Win32Drawing, TextStaysInsideItsRectangleAndSelectionsRestore) {
    CDC memory;
    CBitmap bitmap;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&memory, 60, 20));
    CBitmap* before = memory.SelectObject(&bitmap);
    LOGFONT lf{};
    lf.lfHeight = -16;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "Tahoma");
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    CFont* oldFont = memory.SelectObject(&font);
    ASSERT_NE(nullptr, oldFont);
    memory.SetBkMode(TRANSPARENT);
    memory.SetTextColor(RGB(255, 255, 255));
    CRect box(0, 0, 20, 20);
    const int height = memory.DrawText("WWWWWW", 6, &box, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    EXPECT_GT(height, 0);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 60; ++x) {
            if (memory.GetPixel(x, y) != RGB(0, 0, 0)) {
                (x < 20 ? inside : outside) += 1;
            }
        }
    }
    EXPECT_GT(inside, 10);
    EXPECT_EQ(0, outside);
    EXPECT_GT(memory.GetTextExtent("WWWWWW").cx, 20);
    EXPECT_EQ(&font, memory.SelectObject(oldFont));
    memory.SelectObject(before);
}

// A tile that paints its client area in one colour through the window's own
// paint (BeginPaint / EndPaint).
class ColourTile : public CWnd {
  public:
    COLORREF colour = RGB(0, 128, 255);
    int paints = 0;

  protected:
    void OnPaint() {
        CPaintDC dc(this);
        ++paints;
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, colour);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ColourTile, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(Win32Drawing, SubclassedControlPaintsItsWindowThroughPaintContext) {
    ScriptedDialog dialog(TestTemplate());
    ColourTile tile;
    std::vector<COLORREF> seen;
    dialog.onInit = [&](ScriptedDialog& d) {
        CDataExchange dx(&d, FALSE);
        DDX_Control(&dx, kTileId, tile);
    };
    auto sample = [&] {
        tile.UpdateWindow();
        CClientDC dc(&tile);
        CRect client;
        tile.GetClientRect(&client);
        seen.push_back(dc.GetPixel(client.Width() / 2, client.Height() / 2));
    };
    dialog.steps = {[&](ScriptedDialog& d) {
                        sample();
                        tile.colour = RGB(200, 40, 0);
                        tile.Invalidate(TRUE);
                        d.Next(1);
                    },
                    [&](ScriptedDialog& d) {
                        sample();
                        d.EndDialog(IDOK);
                    }};
    ASSERT_EQ(IDOK, dialog.DoModal());
    EXPECT_GE(tile.paints, 2);
    EXPECT_EQ((std::vector<COLORREF>{RGB(0, 128, 255), RGB(200, 40, 0)}), seen);
}

}  // namespace
