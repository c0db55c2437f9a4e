// The documents folder on Windows: the Documents known folder, wherever the
// user or the administrator has moved it
// (https://learn.microsoft.com/en-us/windows/win32/api/shlobj_core/nf-shlobj_core-shgetknownfolderpath).
#include "platform/sys/DocumentsFolder.h"

#include "platform/WindowsHeaders.h"

#include <knownfolders.h>

#include <shlobj.h>

#include "platform/win32/WideText.h"

namespace tarvex {

std::string DocumentsFolder() {
    PWSTR path = nullptr;
    const HRESULT found = ::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path);
    std::string folder;
    if (SUCCEEDED(found) && path != nullptr) {
        folder = platform::Narrow(path);
    }
    // Freed whether or not the call succeeded, as the documentation asks.
    ::CoTaskMemFree(path);
    return folder;
}

}  // namespace tarvex
