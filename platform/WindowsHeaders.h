// The one place where the Windows API's headers come in, with the settings
// every part of the program shares: no rarely used parts of the API, no
// min/max macros (they break std::min and std::max), distinct handle types
// (a window handle does not convert to a font handle). Whatever needs the
// Windows API includes this header rather than <windows.h>.
#pragma once

#ifndef _WIN32
#error "platform/WindowsHeaders.h is for Windows builds only"
#endif

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef STRICT
#define STRICT
#endif

// windows.h first: the other two build on it (each include is a block of
// its own, so that no formatter sorts them).
#include <windows.h>

#include <commctrl.h>

#include <dbt.h>

// Function-like macros of the API that would otherwise swallow members of
// the same name in the framework's classes.
#undef GetNextWindow

// The API names its text functions by macros that pick the narrow ("A") or
// wide ("W") form. The framework's classes have members of these names; the
// macros would rename those members too, and a member then hides the free
// function that a class's code calls by the explicit name (SendMessageA).
// The macros go; the framework's texts are 8-bit, so the plain names are
// the narrow forms.
#undef SendMessage
#undef PostMessage
#undef GetClassName
#undef SetWindowText
#undef GetWindowText
#undef GetWindowTextLength
#undef SetDlgItemText
#undef GetDlgItemText
#undef DefWindowProc
#undef AppendMenu
#undef GetMenuString
#undef LoadIcon
#undef DrawText
#undef TextOut
#undef CreateFontIndirect
#undef GetObject
#undef MessageBox  // the framework's own (platform/ui/MessageBox.h), UTF-8 like its other texts

inline LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(window, message, wParam, lParam);
}
inline BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageA(window, message, wParam, lParam);
}
inline int GetClassName(HWND window, LPSTR buffer, int maxCount) {
    return ::GetClassNameA(window, buffer, maxCount);
}
inline HFONT CreateFontIndirect(const LOGFONTA* font) {
    return ::CreateFontIndirectA(font);
}
inline int GetObject(HANDLE object, int size, LPVOID out) {
    return ::GetObjectA(object, size, out);
}
