// The settings of Qt's own that the framework makes once, when the
// application object exists: separate because they reach every window of
// the program, not one.
#pragma once

namespace tarvex::platform {

// Holds Qt's pixmap cache, where the Fusion style keeps the control faces it
// has drawn, to the budget of platform/ui/StyleImageBudget.h for the primary
// screen (Qt's default without a screen), and makes the system's default GUI
// font (DefaultLogFont) the font of whatever is given none: the text a line
// edit lays out before its window's font reaches it, a message box's text.
// Without it Qt's own default, an alias fontconfig resolves through its
// whole list of fallbacks, costs a font of its own at every start.
void ApplyApplicationDefaults();

}  // namespace tarvex::platform
