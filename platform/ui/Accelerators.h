// Keyboard shortcuts of dialogs: the lookup of a key press in a table of
// ACCEL entries, the same on every backend. Apart from the backends, which
// only say which key was pressed with which modifiers.
#pragma once

#include <optional>
#include <span>

#include "platform/ui/WinUser.h"

namespace tarvex::platform {

struct KeyPress {
    WORD key = 0;  // virtual-key code: 'A'..'Z', '0'..'9', ...
    bool control = false;
    bool shift = false;
    bool alt = false;
};

// The command of the first entry whose key and modifiers are exactly those
// of the press (Ctrl+T does not match Ctrl+Shift+T); none when no entry does.
// Only virtual-key entries (FVIRTKEY) take part.
[[nodiscard]] inline std::optional<WORD> FindAccelerator(std::span<const ACCEL> table,
                                                         const KeyPress& press) noexcept {
    for (const ACCEL& entry : table) {
        if ((entry.fVirt & FVIRTKEY) == 0 || entry.key != press.key) {
            continue;
        }
        const bool control = (entry.fVirt & FCONTROL) != 0;
        const bool shift = (entry.fVirt & FSHIFT) != 0;
        const bool alt = (entry.fVirt & FALT) != 0;
        if (control == press.control && shift == press.shift && alt == press.alt) {
            return entry.cmd;
        }
    }
    return std::nullopt;
}

}  // namespace tarvex::platform
