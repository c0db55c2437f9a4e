#include "platform/ui/win32/DialogDpiScaling.h"

namespace tarvex::platform {
namespace {

using SetDialogBehavior = BOOL(WINAPI*)(HWND, DIALOG_DPI_CHANGE_BEHAVIORS,
                                        DIALOG_DPI_CHANGE_BEHAVIORS);
using SetControlBehavior = BOOL(WINAPI*)(HWND, DIALOG_CONTROL_DPI_CHANGE_BEHAVIORS,
                                         DIALOG_CONTROL_DPI_CHANGE_BEHAVIORS);

struct DpiBehaviorCalls {
    SetDialogBehavior setDialog = nullptr;
    SetControlBehavior setControl = nullptr;
};

// user32 is loaded in every program with a window, so its handle needs no
// reference of its own. The address goes through void* because a FARPROC
// and the call's own type are unrelated function types.
template <typename Function>
Function FindInUser32(const char* name) {
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(user32, name)));
}

const DpiBehaviorCalls& Calls() {
    static const DpiBehaviorCalls calls{
        FindInUser32<SetDialogBehavior>("SetDialogDpiChangeBehavior"),
        FindInUser32<SetControlBehavior>("SetDialogControlDpiChangeBehavior")};
    return calls;
}

}  // namespace

// DDC_DISABLE_ALL "prevents the dialog manager from responding to
// WM_GETDPISCALEDSIZE and WM_DPICHANGED, disabling all default DPI scaling
// behavior": by default it would "re-layout each control, update the font
// on each control, resize the dialog, and update the dialog's own font",
// after the dialog's own layout of the suggested rectangle. Each control is
// told the same (DCDC_DISABLE_FONT_UPDATE, DCDC_DISABLE_RELAYOUT), so that
// none of them takes the template's place or font back even if the
// dialog's setting were not honoured. Both calls exist from Windows 10
// version 1703, the first with per-monitor (v2) awareness; an older system
// never scales a dialog by itself.
// https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-setdialogdpichangebehavior
// https://learn.microsoft.com/windows/win32/api/winuser/ne-winuser-dialog_dpi_change_behaviors
// https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-setdialogcontroldpichangebehavior
// https://learn.microsoft.com/windows/win32/api/winuser/ne-winuser-dialog_control_dpi_change_behaviors
bool TurnOffDialogDpiScaling(HWND dialog) {
    const DpiBehaviorCalls& calls = Calls();
    if (dialog == nullptr || calls.setDialog == nullptr || calls.setControl == nullptr) {
        return false;
    }
    bool allOff = calls.setDialog(dialog, DDC_DISABLE_ALL, DDC_DISABLE_ALL) != FALSE;
    const auto controlBits = static_cast<DIALOG_CONTROL_DPI_CHANGE_BEHAVIORS>(
        DCDC_DISABLE_FONT_UPDATE | DCDC_DISABLE_RELAYOUT);
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        allOff = calls.setControl(child, controlBits, controlBits) != FALSE && allOff;
    }
    return allOff;
}

}  // namespace tarvex::platform
