// The dialog manager's own answer to a change of DPI, turned off for a
// dialog that lays itself out. Kept apart because the two calls exist from
// Windows 10 version 1703 only and the toolchain's import library lacks
// them: they are looked up in user32 at run time.
#pragma once

#include "platform/WindowsHeaders.h"

namespace tarvex::platform {

// Turns off, for the dialog and each of its child windows, what the dialog
// manager of a per-monitor (v2) aware program does on WM_DPICHANGED: its own
// size, the controls' places and their fonts. True when every part was
// turned off; false where the system lacks the calls (or refuses one), and
// the dialog manager may still move the controls after the dialog's layout.
[[nodiscard]] bool TurnOffDialogDpiScaling(HWND dialog);

}  // namespace tarvex::platform
