// The machine's serial ports as a program uses them, the same calls on every
// system: where the list comes from, how a listed name becomes an open port,
// and the notice that the set of ports may have changed. Each backend
// implements them with what its system offers:
//   - POSIX and Linux: the kernel's serial ports from sysfs and the virtual
//     ports in a private per-user folder (see PortRegistry.h); an inotify
//     watch of /dev, /dev/pts and that folder for the notice;
//   - Windows: the registry's serial-device map, \\.\<name>; the system
//     broadcasts its own notice (WM_DEVICECHANGE) to every top-level window,
//     so the watch does nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sys/DeviceWatch.h"
#include "platform/sys/PortRegistry.h"
#include "platform/sys/SerialPort.h"

namespace tarvex {

// The system's sources of the port list for the program named `program`,
// which names its virtual ports folder where the system has one.
[[nodiscard]] PortSources SystemPortSources(std::string_view program);

// Opens the port listed as `name`, making the listing's checks again.
// Refuses names that could lead anywhere else, anything that is not a serial
// line, every system console and (on Linux) a session's controlling
// terminal or a virtual link outside a private folder. `systemError` (when
// given) gets the system's error number behind a failure, or 0 when the
// refusal is one of these rules.
[[nodiscard]] std::unique_ptr<SerialPort> OpenListedPort(const std::string& name,
                                                         const PortSources& sources,
                                                         OpenError* error = nullptr,
                                                         int* systemError = nullptr);

// `onChange` runs (on a thread of the watch) whenever the set of ports may
// have changed, without saying what changed; the watch ends with its object.
[[nodiscard]] std::unique_ptr<DeviceWatch> WatchPorts(const PortSources& sources,
                                                      std::function<void()> onChange);

}  // namespace tarvex
