// The folder of virtual ports on POSIX: symbolic links to pseudo-terminals
// that a program of this user publishes (a virtual controller) and the port
// list shows under the link's name. Kept apart because only this backend,
// and the programs and tests that publish such ports, know of it.
#pragma once

#include <cstddef>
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

// A publisher claims a port name by holding a lock on a file beside its
// link, "." + name + ".lock", for as long as it runs; the kernel drops the
// lock however the publisher ends. A link whose lock file is there but held
// by no one was left by a publisher that was killed: it is stale, and the
// number of its terminal may since have gone to anyone.
[[nodiscard]] std::string PublisherLockName(std::string_view port);

// The longest name a publisher can claim: its lock file's name must fit in
// one directory entry.
inline constexpr std::size_t kMaxPublishedNameLength = 255 - 6;

// Takes the publisher's lock on the open lock file `fd` without waiting.
// False with `error` set when another publisher holds it.
[[nodiscard]] bool ClaimPublisherLock(int fd, int& error);

// True when the link `name` in the folder `folder` (a descriptor) has a
// lock file that no publisher holds. A link without a lock file was made
// by hand and is not stale by this rule. Looking does not take the lock, so
// a publisher starting meanwhile is never turned away.
[[nodiscard]] bool IsPublisherGone(int folder, std::string_view name);

}  // namespace tarvex
