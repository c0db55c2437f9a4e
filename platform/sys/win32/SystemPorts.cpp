// The machine's serial ports on Win32: the registry's serial-device map,
// \\.\<name>, and no watch of our own (the system broadcasts
// WM_DEVICECHANGE).
#include "platform/sys/SystemPorts.h"

#include "platform/sys/Trace.h"
#include "platform/sys/win32/OpenErrors.h"

namespace tarvex {

PortSources SystemPortSources(std::string_view) {
    return PortSources{};
}

std::unique_ptr<SerialPort> OpenListedPort(const std::string& name, const PortSources& sources,
                                           OpenError* error, int* systemError) {
    if (systemError != nullptr) {
        *systemError = 0;
    }
    const auto path = DevicePathForPort(name, sources);
    if (!path) {
        trace::Say("open", name, " refused: not a name a port can have");
        if (error != nullptr) {
            *error = OpenError::NotFound;
        }
        return nullptr;
    }
    int code = 0;
    std::unique_ptr<SerialPort> port = SerialPort::Open(*path, error, &code);
    if (!port && error != nullptr && static_cast<DWORD>(code) == ERROR_ACCESS_DENIED) {
        *error = OpenErrorOf(ERROR_ACCESS_DENIED, PortJustAppeared(name));
    }
    if (systemError != nullptr) {
        *systemError = code;
    }
    if (!port) {
        trace::Say("open", name, " failed: system error ", code);
    }
    return port;
}

std::unique_ptr<DeviceWatch> WatchPorts(const PortSources&, std::function<void()> onChange) {
    return std::make_unique<DeviceWatch>(std::vector<std::string>{}, std::move(onChange));
}

}  // namespace tarvex
