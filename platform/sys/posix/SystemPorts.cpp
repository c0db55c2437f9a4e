// The machine's serial ports on POSIX and Linux: the list's sources (sysfs,
// /dev and a private folder of virtual ports), opening a listed name, and
// the inotify watch that stands for the system's device-change notice.
#include "platform/sys/SystemPorts.h"

#include "platform/sys/posix/VirtualPorts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool MakeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// A folder in a shared place must be ours and closed to others.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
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
    return MakeFolder(base) && IsPrivateFolder(base) && MakeFolder(folder) &&
           IsPrivateFolder(folder);
}

PortSources SystemPortSources(std::string_view program) {
    PortSources sources;
    sources.virtualFolder = VirtualPortsFolder(program);
    return sources;
}

std::unique_ptr<SerialPort> OpenListedPort(const std::string& name, const PortSources& sources,
                                           OpenError* error) {
    const auto refuse = [error](OpenError why) -> std::unique_ptr<SerialPort> {
        if (error != nullptr) {
            *error = why;
        }
        return nullptr;
    };
    const auto path = DevicePathForPort(name, sources);
    if (!path) {
        return refuse(OpenError::NotFound);
    }
    struct stat before {};
    if (::stat(path->c_str(), &before) != 0) {
        return refuse(OpenError::NotFound);
    }
    if (!S_ISCHR(before.st_mode) || IsSystemConsoleDevice(before.st_rdev, sources)) {
        return refuse(OpenError::AccessDenied);
    }
    auto port = SerialPort::Open(*path, error);
    struct stat after {};
    if (port && (::fstat(port->NativeHandle(), &after) != 0 || after.st_rdev != before.st_rdev)) {
        // The link was replaced between the check and the open.
        return refuse(OpenError::AccessDenied);
    }
    return port;
}

std::unique_ptr<DeviceWatch> WatchPorts(const PortSources& sources,
                                        std::function<void()> onChange) {
    std::vector<std::string> folders = {sources.devFolder};
    if (!sources.virtualFolder.empty() && EnsureVirtualPortsFolder(sources.virtualFolder)) {
        folders.push_back(sources.virtualFolder);
    }
    return std::make_unique<DeviceWatch>(folders, std::move(onChange));
}
