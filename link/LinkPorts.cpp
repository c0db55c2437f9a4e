#include "link/LinkPorts.h"

#include <sys/ioctl.h>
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

std::string RuntimeBase() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        return std::string(runtime) + "/tarvex";
    }
    return "/tmp/tarvex-" + std::to_string(::geteuid());
}

}  // namespace

std::string VirtualPortsFolder() {
    return RuntimeBase() + "/ports";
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

PortSources LinkPortSources() {
    PortSources sources;
    sources.virtualFolder = VirtualPortsFolder();
    return sources;
}

void ConfigureLinkLine(LineSettings& settings) {
    // The speed is one of the standard rates, so this cannot fail.
    [[maybe_unused]] const bool speedSet = SetBaudRate(settings, 9600);
    SetCharacterFormat(settings, 8, Parity::None, 2);
    SetModemLine(settings, TIOCM_DTR, false);
    SetModemLine(settings, TIOCM_RTS, false);
    DisableFlowControl(settings);
    MakeByteTransparent(settings);
}

std::unique_ptr<SerialPort> OpenListedPort(const std::string& name, const PortSources& sources,
                                           OpenError* error, int* systemError) {
    const auto refuse = [error, systemError](OpenError why, int code = 0) {
        if (error != nullptr) {
            *error = why;
        }
        if (systemError != nullptr) {
            *systemError = code;
        }
        return std::unique_ptr<SerialPort>();
    };
    const auto path = DevicePathForPort(name, sources);
    if (!path) {
        return refuse(OpenError::NotFound);
    }
    struct stat before {};
    if (::stat(path->c_str(), &before) != 0) {
        return refuse(OpenError::NotFound, errno);
    }
    if (!S_ISCHR(before.st_mode) || IsSystemConsoleDevice(before.st_rdev, sources)) {
        return refuse(OpenError::AccessDenied);
    }
    auto port = SerialPort::Open(*path, error, systemError);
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
