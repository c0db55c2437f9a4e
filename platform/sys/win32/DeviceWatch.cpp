// The system broadcasts WM_DEVICECHANGE to every top-level window when its
// devices change: nothing to watch here.
#include "platform/sys/DeviceWatch.h"

namespace tarvex {

DeviceWatch::DeviceWatch(const std::vector<std::string>&, std::function<void()>,
                         std::chrono::milliseconds) {}

DeviceWatch::~DeviceWatch() = default;

}  // namespace tarvex
