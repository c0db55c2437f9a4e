#include "tests/platform/ui/win32/ScriptedDialog.h"

using namespace tarvex;

namespace tarvex::wintest {

using tarvex::platform::DialogItemTemplate;

platform::DialogTemplate TestTemplate() {
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    platform::DialogTemplate t;
    t.cx = 200;
    t.cy = 120;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME;
    t.caption = "Framework test";
    t.fontFace = "MS Shell Dlg";
    t.pointSize = 10;
    t.weight = FW_BOLD;
    t.items = {
        {"ComboBox", "", kComboId, 5, 5, 60, 50,
         kChild | CBS_DROPDOWNLIST | CBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP, 0},
        {"Static", "Label:", -1, 70, 7, 30, 8, kChild | SS_LEFT, 0},
        {"Edit", "", kEditId, 105, 5, 50, 12, kChild | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0},
        {"Button", "Press", kButtonId, 5, 30, 50, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0},
        {"msctls_updown32", "", kSpinId, 60, 30, 10, 20, kChild, 0},
        {"Static", "#77", -1, 80, 30, 20, 20, kChild | SS_ICON, 0},
        {"Static", "", kTileId, 110, 30, 40, 30, kChild | SS_NOTIFY, 0},
        {"Button", "OK", IDOK, 140, 100, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
    };
    t.initData = {{kComboId,
                   {"20Hz", "50Hz",
                    "5 \xC2\xB0"
                    "C"}}};
    return t;
}

// clang-format off
BEGIN_MESSAGE_MAP(ScriptedDialog, CDialog)
    ON_BN_CLICKED(kButtonId, &ScriptedDialog::OnButton)
    ON_CBN_SELCHANGE(kComboId, &ScriptedDialog::OnComboChange)
    ON_NOTIFY(UDN_DELTAPOS, kSpinId, &ScriptedDialog::OnSpinDelta)
    ON_WM_SYSCOMMAND()
    ON_WM_DEVICECHANGE()
    ON_WM_TIMER()
    ON_WM_SIZE()
    ON_MESSAGE(kStepMessage, &ScriptedDialog::OnStep)
    ON_MESSAGE(kPostedMessage, &ScriptedDialog::OnPosted)
END_MESSAGE_MAP()
// clang-format on

BOOL ScriptedDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    uiThread = ::GetCurrentThreadId();
    // A test that hangs ends here rather than holding the whole run.
    SetTimer(kWatchdogTimer, 20000);
    templateFont = reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
    if (laysOut) {
        LOGFONT logFont{};
        GetFont()->GetLogFont(&logFont);
        logFont.lfHeight *= 2;
        layoutFont.CreateFontIndirect(&logFont);
    }
    if (keepsLayoutOnDpiChange) {
        dpiScalingOff = KeepOwnLayoutOnDpiChange();
    }
    if (onInit) {
        onInit(*this);
    }
    if (!steps.empty()) {
        Next(0);
    }
    return TRUE;
}

void ScriptedDialog::OnButton() {
    ++buttonClicks;
}

void ScriptedDialog::OnComboChange() {
    ++comboChanges;
}

void ScriptedDialog::OnSpinDelta(NMHDR* header, LRESULT* result) {
    deltas.push_back(*reinterpret_cast<NMUPDOWN*>(header));
    *result = deltaResult;
}

void ScriptedDialog::OnSysCommand(UINT id, LPARAM lParam) {
    sysCommands.push_back(id);
    if (id == 0x0010) {
        EndDialog(7);
        return;
    }
    CDialog::OnSysCommand(id, lParam);
}

BOOL ScriptedDialog::OnDeviceChange(UINT eventType, DWORD_PTR) {
    if (eventType == DBT_DEVNODES_CHANGED) {
        ++deviceChanges;
    }
    return TRUE;
}

void ScriptedDialog::OnSize(UINT, int cx, int cy) {
    sizes.emplace_back(cx, cy);
    CWnd* button = GetDlgItem(kButtonId);
    if (!laysOut || button == nullptr) {
        return;
    }
    const CRect place = LayoutPlace(cx, cy);
    button->MoveWindow(place.left, place.top, place.Width(), place.Height(), FALSE);
    button->SetFont(&layoutFont, FALSE);
    events.emplace_back("layout");
}

LRESULT ScriptedDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DPICHANGED && actAsDialogManager && !dpiScalingOff) {
        events.emplace_back("default");
        for (const platform::DialogItemTemplate& item : tmpl.items) {
            if (HWND control = ::GetDlgItem(m_hWnd, item.id); control != nullptr && item.id > 0) {
                RECT place{item.x, item.y, item.x + item.cx, item.y + item.cy};
                ::MapDialogRect(m_hWnd, &place);
                ::MoveWindow(control, place.left, place.top, place.right - place.left,
                             place.bottom - place.top, FALSE);
                ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(templateFont), FALSE);
            }
        }
    }
    return CDialog::DefWindowProc(message, wParam, lParam);
}

void ScriptedDialog::OnTimer(UINT_PTR id) {
    if (id == kWatchdogTimer) {
        EndDialog(static_cast<int>(kWatchdogResult));
        return;
    }
    if (id == tickTimer) {
        if (killReturned.load()) {
            tickAfterKill = true;
        }
        tickThreads.push_back(::GetCurrentThreadId());
        ++ticks;
        if (onTick) {
            onTick(*this);
        }
        return;
    }
    CDialog::OnTimer(id);
}

LRESULT ScriptedDialog::OnStep(WPARAM index, LPARAM) {
    if (index < steps.size() && steps[index]) {
        steps[index](*this);
    }
    return 0;
}

LRESULT ScriptedDialog::OnPosted(WPARAM wParam, LPARAM lParam) {
    posted.push_back(Posted{wParam, lParam, ::GetCurrentThreadId()});
    if (onPosted) {
        onPosted(*this, posted.back());
    }
    return 0;
}

}  // namespace tarvex::wintest
