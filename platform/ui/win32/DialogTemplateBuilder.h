// A dialog template as data, turned into the in-memory extended template
// (DLGTEMPLATEEX with its DLGITEMTEMPLATEEX items) that the system's dialog
// manager creates dialogs from. Kept apart as the one place that knows the
// byte layout.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/DialogTemplate.h"

namespace tarvex::platform {

// The template's bytes, in DWORD-aligned storage as the system wants them.
// The dialog always gets the template's font (DS_SETFONT); a template
// placed at (0, 0) is centred on its owner (DS_CENTER). A "Static" with
// SS_ICON gets no text: its icon comes from the resource table once the
// control exists.
[[nodiscard]] std::vector<std::uint32_t> BuildDialogTemplate(const DialogTemplate& tmpl);

}  // namespace tarvex::platform
