// The machine's serial ports on POSIX and Linux: the list's sources (sysfs,
// /dev and a private folder of virtual ports), opening a listed name, and
// the inotify watch that stands for the system's device-change notice.
#include "platform/sys/SystemPorts.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/sys/posix/PrivateFolder.h"
#include "platform/sys/posix/VirtualPorts.h"

namespace tarvex {

namespace {

bool MakeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

std::unique_ptr<SerialPort> Refuse(OpenError* error, OpenError why) {
    if (error != nullptr) {
        *error = why;
    }
    return nullptr;
}

// The device behind a virtual link, looked up through the folder that
// passed the privacy check. False when the folder is not private, the entry
// is not a symbolic link or it leads nowhere.
bool VirtualLinkTarget(const PortSources& sources, const std::string& name, struct stat& target,
                       OpenError& why) {
    const UniqueFd folder = OpenPrivateFolder(sources.virtualFolder);
    struct stat link {};
    if (!folder || ::fstatat(folder.Get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
        why = OpenError::NotFound;
        return false;
    }
    if (!S_ISLNK(link.st_mode)) {
        why = OpenError::AccessDenied;
        return false;
    }
    if (::fstatat(folder.Get(), name.c_str(), &target, 0) != 0) {
        why = OpenError::NotFound;
        return false;
    }
    return true;
}

std::string RuntimeBase(std::string_view program) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        return std::string(runtime) + "/" + std::string(program);
    }
    return "/tmp/" + std::string(program) + "-" + std::to_string(::geteuid());
}

}  // namespace

std::string VirtualPortsFolder(std::string_view program) {
    return RuntimeBase(program) + "/ports";
}

bool EnsureVirtualPortsFolder(const std::string& folder) {
    const auto slash = folder.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return false;
    }
    const std::string base = folder.substr(0, slash);
    return MakeFolder(base) && MakeFolder(folder) && OpenPrivateFolder(folder).Valid();
}

PortSources SystemPortSources(std::string_view program) {
    PortSources sources;
    sources.virtualFolder = VirtualPortsFolder(program);
    return sources;
}

std::unique_ptr<SerialPort> OpenListedPort(const std::string& name, const PortSources& sources,
                                           OpenError* error, int* systemError) {
    if (systemError != nullptr) {
        *systemError = 0;
    }
    const auto path = DevicePathForPort(name, sources);
    if (!path) {
        return Refuse(error, OpenError::NotFound);
    }
    struct stat before {};
    if (IsDevFolderName(name, sources)) {
        if (::stat(path->c_str(), &before) != 0) {
            if (systemError != nullptr) {
                *systemError = errno;
            }
            return Refuse(error, OpenError::NotFound);
        }
    } else {
        OpenError why = OpenError::None;
        if (!VirtualLinkTarget(sources, name, before, why)) {
            return Refuse(error, why);
        }
    }
    // Decided from the device number before anything is opened: opening a
    // terminal can already disturb whoever uses it.
    if (!S_ISCHR(before.st_mode) || !IsListableLine(before.st_rdev, sources)) {
        return Refuse(error, OpenError::AccessDenied);
    }
    auto port = SerialPort::Open(*path, error, systemError);
    struct stat after {};
    if (port && (::fstat(port->NativeHandle(), &after) != 0 || !S_ISCHR(after.st_mode) ||
                 after.st_rdev != before.st_rdev)) {
        // The link or the node was replaced between the check and the open.
        return Refuse(error, OpenError::AccessDenied);
    }
    return port;
}

std::unique_ptr<DeviceWatch> WatchPorts(const PortSources& sources,
                                        std::function<void()> onChange) {
    // The terminal sides of pseudo-terminals come and go in <dev>/pts: a
    // virtual controller that dies takes its terminal with it, and its link
    // must leave the list then, not at the next unrelated change.
    std::vector<std::string> folders = {sources.devFolder, sources.devFolder + "/pts"};
    if (!sources.virtualFolder.empty() && EnsureVirtualPortsFolder(sources.virtualFolder)) {
        folders.push_back(sources.virtualFolder);
    }
    return std::make_unique<DeviceWatch>(folders, std::move(onChange));
}

}  // namespace tarvex
