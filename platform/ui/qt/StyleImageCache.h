// Qt's pixmap cache, where the Fusion style keeps the control faces it has
// drawn, held to the budget of platform/ui/StyleImageBudget.h: separate
// because it is the one setting of Qt's own caches the framework makes.
#pragma once

namespace tarvex::platform {

// Sets the cache's limit for the primary screen; leaves Qt's default without
// a screen.
void LimitStyleImageCache();

}  // namespace tarvex::platform
