// Where the link finds its ports: the kernel's serial ports and the virtual
// ports published as symbolic links in a per-user folder, how a listed name
// becomes an open, configured port, and the watch that tells the panel when
// the set of ports may have changed.
//
// Name rule: a listed name N opens /dev/N when that exists or when N is a
// name the kernel gives to terminals (so a name of the device registry never
// leads anywhere else, even after its device has gone), otherwise the link N
// in VirtualPortsFolder() while that folder is private to the user; names
// with a slash, "." and "..", control characters or invalid UTF-8 are never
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

// Creates the virtual ports folder (and the folder holding it) for this user
// alone. False when it cannot be created, or when it or the folder holding
// it already exists but is no real directory, belongs to someone else or is
// open to others: links in such a folder could lead anywhere.
[[nodiscard]] bool EnsureVirtualPortsFolder(const std::string& folder);

// The system's sources: sysfs, /dev and VirtualPortsFolder().
[[nodiscard]] PortSources LinkPortSources();

// The line of the engine controller: 9600 baud, 8 data bits, no parity, two
// stop bits, DTR and RTS off, no flow control, every byte passed unchanged.
// Everything else in `settings` stays as the port reported it.
void ConfigureLinkLine(LineSettings& settings);

// Opens the port listed as `name` by the name rule, making the listing's
// checks again: a virtual link only in a private folder, only a serial line
// (a serial or pseudo-terminal device), never a system console or a
// session's controlling terminal. After the open the descriptor must be a
// terminal with the device number that was checked.
// `systemError` (when given) gets the system's error number behind a
// failure, or 0 when the refusal is one of these rules.
[[nodiscard]] std::unique_ptr<SerialPort> OpenListedPort(const std::string& name,
                                                         const PortSources& sources,
                                                         OpenError* error = nullptr,
                                                         int* systemError = nullptr);

// Watches /dev, /dev/pts and the virtual ports folder (creating it when
// needed, and following it when it is deleted and created anew);
// `onChange` runs on the watch's thread whenever the set of ports may have
// changed. The panel posts WM_DEVICECHANGE with DBT_DEVNODES_CHANGED from it.
[[nodiscard]] std::unique_ptr<DeviceWatch> WatchPorts(const PortSources& sources,
                                                      std::function<void()> onChange);
