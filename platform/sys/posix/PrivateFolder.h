// A folder that only its owner can change. The virtual ports folder holds
// links that decide which device receives the operator's commands, so it is
// trusted only when no one else could have put anything in it. Kept apart
// because it is the one check of ownership and permissions on folders.
#pragma once

#include <string>

#include "platform/posix/UniqueFd.h"

namespace tarvex {

// Opens `path` for reading its entries when it and the folder holding it
// are real directories (no symbolic link at either), owned by this
// process's effective user and writable by no one else. An invalid
// descriptor otherwise. Both checks are made on the opened folders, so
// that nothing can be swapped in between the check and the use.
[[nodiscard]] UniqueFd OpenPrivateFolder(const std::string& path);

// Creates `path` and the folder holding it where missing, for this user
// alone, each one through the descriptor of the folder above, never
// following a symbolic link: a link planted in a shared folder under the
// name of the one above must not make us create anything where it leads.
// Then opens it as OpenPrivateFolder does.
[[nodiscard]] UniqueFd MakePrivateFolder(const std::string& path);

}  // namespace tarvex
