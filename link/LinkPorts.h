// Where the link finds its ports: the kernel's serial ports and the virtual
// ports published as symbolic links in a per-user folder, how a listed name
// becomes an open, configured port, and the watch that tells the panel when
// the set of ports may have changed.
//
// Name rule: a listed name N opens /dev/N when that exists, otherwise the
// link N in VirtualPortsFolder(); names with a slash, "." and ".." are never
// listed or opened (see platform/PortRegistry.h).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/sys/DeviceWatch.h"
#include "platform/sys/PortRegistry.h"
#include "platform/sys/SerialPort.h"
#include "platform/sys/posix/TermiosSettings.h"

// $XDG_RUNTIME_DIR/tarvex/ports, or /tmp/tarvex-<uid>/ports when
// XDG_RUNTIME_DIR is unset or empty.
[[nodiscard]] std::string VirtualPortsFolder();

// Creates the virtual ports folder (and its parents) for this user alone.
// False when it cannot be created, or when a folder in the shared /tmp
// already exists but belongs to someone else or is open to others: links in
// such a folder could lead anywhere.
[[nodiscard]] bool EnsureVirtualPortsFolder(const std::string& folder);

// The system's sources: sysfs, /dev and VirtualPortsFolder().
[[nodiscard]] PortSources LinkPortSources();

// The line of the engine controller: 9600 baud, 8 data bits, no parity, two
// stop bits, DTR and RTS off, no flow control, every byte passed unchanged.
// Everything else in `settings` stays as the port reported it.
void ConfigureLinkLine(LineSettings& settings);

// Opens the port listed as `name` by the name rule. Refuses names that could
// leave their folder, anything that is not a character device, and every
// system console. `systemError` (when given) gets the system's error number
// behind a failure, or 0 when the refusal is one of these rules.
[[nodiscard]] std::unique_ptr<SerialPort> OpenListedPort(const std::string& name,
                                                         const PortSources& sources,
                                                         OpenError* error = nullptr,
                                                         int* systemError = nullptr);

// Watches /dev and the virtual ports folder (creating it when needed);
// `onChange` runs on the watch's thread whenever the set of ports may have
// changed. The panel posts WM_DEVICECHANGE with DBT_DEVNODES_CHANGED from it.
[[nodiscard]] std::unique_ptr<DeviceWatch> WatchPorts(const PortSources& sources,
                                                      std::function<void()> onChange);
