// Message boxes: a short text with an icon and a row of push buttons, run as
// a modal dialog over an owner window until the operator answers. While one
// is open the owner takes no input, but posted messages and timers of every
// window go on being delivered by the box's own modal loop, so a program's
// periodic work carries on underneath. Enter clicks the focused button (at
// first the default one); Esc and the close box answer only where the box
// has a Cancel button, or OK alone.
#pragma once

#include "platform/ui/MessageBoxRules.h"
#include "platform/ui/Wnd.h"

// Shows the box and returns the id of the button that answered it (IDOK,
// IDCANCEL, IDYES, IDNO, ...); 0 when no box can be shown. `owner` may be
// nullptr; the box is centred over its owner, else over the screen. A
// nullptr caption reads "Error".
int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type);
#ifndef _WIN32  // the system has its own narrow form
inline int MessageBoxA(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) {
    return MessageBox(owner, text, caption, type);
}
#endif

// The same over the application's main window, with the application's name
// as the caption. The help id is not used.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
