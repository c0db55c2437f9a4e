// The folder where the user keeps documents: where a new record is offered
// to be saved. Kept apart because each system names it its own way: the home
// folder on POSIX, the Documents known folder on Windows.
#pragma once

#include <string>

namespace tarvex {

// The folder's path (UTF-8); empty when the system cannot say.
[[nodiscard]] std::string DocumentsFolder();

}  // namespace tarvex
