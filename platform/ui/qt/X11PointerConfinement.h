// Confining the pointer on X11. Kept apart as the one piece that speaks the X
// protocol beneath Qt, on Qt's own xcb connection: the core pointer grab and
// the XInput2 extension, through which Qt takes the mouse.
//
// The server is asked in one of two ways, whichever it allows at the time:
// - With no button held, an active pointer grab confined to an input-only
//   window over the rectangle: the server itself keeps the pointer there.
// - During a press, Qt's connection already holds the press's implicit
//   XInput2 grab; the server refuses the core grab (AlreadyGrabbed), and
//   XInput2 grabs offer no confinement. The implicit grab does bring every
//   motion of the pointer to our window, wherever it goes, so each motion
//   that ends outside the rectangle is answered by warping the pointer back
//   to the nearest pixel inside. This lasts as long as that grab does: the
//   release of the last button held ends it.
// Either way ends when the window loses the focus or is hidden, and before
// the application closes its connection to the server.
#pragma once

#include "platform/ui/WinUser.h"

class QWindow;

namespace tarvex::platform {

// Confines the pointer to `logical` (a rectangle in Qt's logical screen
// pixels, right and bottom exclusive) for `window`, in place of any earlier
// confinement. False when the platform is not X11, the rectangle covers no
// device pixel, or the server allows neither way.
[[nodiscard]] bool ConfineX11Pointer(QWindow& window, const RECT& logical);

// Ends the confinement, if any.
void ReleaseX11Pointer();

}  // namespace tarvex::platform
