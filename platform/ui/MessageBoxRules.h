// What a message box holds, decided from its type flags alone: which push
// buttons it shows, in which order, with which results; which of them is the
// default; what Esc and the close box answer; which icon it shows. Free of
// any window system, so the rules are tested on their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/WinUser.h"

// On Windows the type flags and results are the system's own.
#ifndef _WIN32
// Button sets (the low four bits of the type).
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons.
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr UINT MB_ICONHAND = MB_ICONERROR;
inline constexpr UINT MB_ICONSTOP = MB_ICONERROR;
inline constexpr UINT MB_ICONEXCLAMATION = MB_ICONWARNING;
inline constexpr UINT MB_ICONASTERISK = MB_ICONINFORMATION;
inline constexpr UINT MB_ICONMASK = 0x000000F0;
// The default button: the first, second or third.
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200;
inline constexpr UINT MB_DEFMASK = 0x00000F00;

// Results (also the command ids of the buttons).
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
#endif

namespace tarvex::platform {

enum class MessageBoxIcon { None, Error, Question, Warning, Information };

struct MessageBoxButton {
    int id;            // the result a click gives
    std::string text;  // with its mnemonic marker
    friend bool operator==(const MessageBoxButton&, const MessageBoxButton&) = default;
};

struct MessageBoxPlan {
    std::vector<MessageBoxButton> buttons;  // left to right
    std::size_t defaultButton = 0;          // index into buttons
    // What Esc and the close box answer: Cancel where there is a Cancel
    // button, OK where OK is the only one; nothing for a box that asks a
    // question without a Cancel (it waits for an answer).
    std::optional<int> escapeResult;
    MessageBoxIcon icon = MessageBoxIcon::None;
};

// The plan for a type; an unknown button set is shown as OK alone, and a
// default beyond the last button is the first.
[[nodiscard]] MessageBoxPlan PlanMessageBox(UINT type);

}  // namespace tarvex::platform
