#include "platform/ui/UpDownSteps.h"

namespace tarvex::platform {

int UpDownStepForHeldTime(int heldMs) noexcept {
    if (heldMs >= 5000) {
        return 20;
    }
    if (heldMs >= 2000) {
        return 5;
    }
    return 1;
}

}  // namespace tarvex::platform
