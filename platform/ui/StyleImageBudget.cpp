#include "platform/ui/StyleImageBudget.h"

#include <algorithm>
#include <cstdint>

namespace tarvex::platform {

int StyleImageBudgetKiB(int width, int height) {
    constexpr std::int64_t kBytesPerPixel = 4;
    constexpr std::int64_t kFloorKiB = 1024;
    constexpr std::int64_t kCeilingKiB = 64 * 1024;
    const std::int64_t pixels = std::int64_t{std::max(width, 0)} * std::max(height, 0);
    const std::int64_t quarterScreenKiB = pixels * kBytesPerPixel / 4 / 1024;
    return static_cast<int>(std::clamp(quarterScreenKiB, kFloorKiB, kCeilingKiB));
}

}  // namespace tarvex::platform
