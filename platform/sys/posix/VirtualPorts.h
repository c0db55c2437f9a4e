// The folder of virtual ports on POSIX: symbolic links to pseudo-terminals
// that a program of this user publishes (a virtual controller) and the port
// list shows under the link's name. Kept apart because only this backend,
// and the programs and tests that publish such ports, know of it.
#pragma once

#include <string>
#include <string_view>

namespace tarvex {

// $XDG_RUNTIME_DIR/<program>/ports, or /tmp/<program>-<uid>/ports when
// XDG_RUNTIME_DIR is unset or empty.
[[nodiscard]] std::string VirtualPortsFolder(std::string_view program);

// Creates the virtual ports folder (and its parent) for this user alone.
// False when it cannot be created, or when a folder in the shared /tmp
// already exists but belongs to someone else or is open to others: links in
// such a folder could lead anywhere.
[[nodiscard]] bool EnsureVirtualPortsFolder(const std::string& folder);

}  // namespace tarvex
