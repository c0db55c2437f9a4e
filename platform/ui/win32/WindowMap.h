// Which framework object is attached to which system window. An attached
// window is subclassed: its window procedure is replaced by one that hands
// every message to the object's WindowProc first; what the object leaves
// goes to the window's own procedure (CallWindowProc). The object and the
// window's own procedure are kept as window properties, so the lookup needs
// no lock and ends with the window.
#pragma once

#include "platform/WindowsHeaders.h"

class CWnd;

namespace tarvex::platform {

// The object attached to the window, or nullptr.
[[nodiscard]] CWnd* AttachedObject(HWND window) noexcept;

// Attaches `object` and subclasses the window; false when there is no
// window or an object is attached already.
bool AttachObject(HWND window, CWnd* object);

// Lets go of the window: its own procedure takes over again. False when
// `object` is not the one attached.
bool DetachObject(HWND window, const CWnd* object);

// The window's own procedure while it is subclassed, else nullptr.
[[nodiscard]] WNDPROC OriginalProcedure(HWND window) noexcept;

// A framework-owned object for a window that has none attached; it lives
// as long as the window (and is reused for it).
[[nodiscard]] CWnd* WrapperObject(HWND window);

// After the default handling of every later WM_DPICHANGED (which may move
// and re-font a dialog's controls) the window is sent WM_SIZE with its
// client size once more, so that its own layout stands. False when the
// window could not be marked.
bool LayOutAgainAfterDpiChanges(HWND window);

// Marks a notice posted to every top-level window as waiting for `window`;
// false when an equal one is still waiting there.
bool MarkNoticePending(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Timers armed through the framework. The system arms and kills a window's
// timer only on the thread that owns the window (SetTimer: "This window must
// be owned by the calling thread"), so a request from another thread is
// posted to the window and carried out there. Each request supersedes the
// ones before it: a posted request that is no longer the latest is dropped.
// Once KillTimer has returned no tick of an earlier arming is delivered: the
// timer counts as killed from that moment until the window's thread arms it
// again, and a tick that arrives meanwhile is dropped.
// https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-settimer
// https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-killtimer
UINT_PTR ArmTimer(HWND window, UINT_PTR id, UINT elapseMs);
BOOL KillTimer(HWND window, UINT_PTR id);

// The procedure of a dialog created from a template: attaches the dialog
// object passed with WM_INITDIALOG and runs its map for that message.
INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace tarvex::platform
