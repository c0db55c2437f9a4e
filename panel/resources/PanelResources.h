// The program's resources: the panel's and the About box's dialog templates,
// the About entry's string and the application icon.
#pragma once

#include "platform/ui/Dialog.h"

namespace tarvex {

[[nodiscard]] platform::DialogTemplate PanelTemplate();
[[nodiscard]] platform::DialogTemplate AboutTemplate();

// Registers templates 102 and 100, string 101 and icon 128.
void RegisterPanelResources();

}  // namespace tarvex
