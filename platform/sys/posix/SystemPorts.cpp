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
#include <string>

#include "platform/sys/Trace.h"
#include "platform/sys/posix/PrivateFolder.h"
#include "platform/sys/posix/VirtualPorts.h"

namespace tarvex {

namespace {

std::unique_ptr<SerialPort> Refuse(OpenError* error, OpenError why) {
    if (error != nullptr) {
        *error = why;
    }
    return nullptr;
}

UniqueFd OpenPathAt(int at, const char* path) {
    int fd;
    do {
        fd = ::openat(at, path, O_PATH | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

// The node of a dev-folder name, held without opening the device.
UniqueFd HoldDevNode(const PortSources& sources, const std::string& name, OpenError& why,
                     int* systemError) {
    UniqueFd node = OpenPathAt(AT_FDCWD, (sources.devFolder + "/" + name).c_str());
    if (!node) {
        if (systemError != nullptr) {
            *systemError = errno;
        }
        why = OpenError::NotFound;
    }
    return node;
}

// The device behind a virtual link, held without opening it: the link is
// looked up and followed through the folder that passed the privacy check.
// Nothing when the folder is not private, the entry is not a symbolic link,
// its publisher is gone or it leads nowhere.
UniqueFd HoldVirtualNode(const PortSources& sources, const std::string& name, OpenError& why) {
    why = OpenError::NotFound;
    if (sources.virtualFolder.empty()) {
        return UniqueFd();
    }
    const UniqueFd folder = OpenPrivateFolder(sources.virtualFolder);
    struct stat link {};
    if (!folder || ::fstatat(folder.Get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
        return UniqueFd();
    }
    if (!S_ISLNK(link.st_mode)) {
        why = OpenError::AccessDenied;
        return UniqueFd();
    }
    if (IsPublisherGone(folder.Get(), name)) {
        return UniqueFd();
    }
    return OpenPathAt(folder.Get(), name.c_str());
}

bool SameNode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev &&
           a.st_uid == b.st_uid;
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
    return MakePrivateFolder(folder).Valid();
}

std::string PublisherLockName(std::string_view port) {
    std::string name = ".";
    name += port;
    name += ".lock";
    return name;
}

namespace {

// The whole lock file, for writing: what a publisher holds.
struct flock WholeFileWriteLock() {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

}  // namespace

// Open-file-description locks: held by the publisher's open of the file and
// dropped with it, and, unlike flock(), open to a look that takes nothing.
bool ClaimPublisherLock(int fd, int& error) {
    struct flock lock = WholeFileWriteLock();
    int result;
    do {
        result = ::fcntl(fd, F_OFD_SETLK, &lock);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        error = errno;
        return false;
    }
    return true;
}

bool IsPublisherGone(int folder, std::string_view name) {
    const std::string lockName = PublisherLockName(name);
    int fd;
    do {
        fd = ::openat(folder, lockName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // No lock file: a link made by hand. Anything else in its place
        // (a link, a folder) is no publisher's.
        return errno != ENOENT;
    }
    const UniqueFd file(fd);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return true;
    }
    struct flock lock = WholeFileWriteLock();
    if (::fcntl(file.Get(), F_OFD_GETLK, &lock) != 0) {
        return true;
    }
    return lock.l_type == F_UNLCK;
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
    if (!IsSafePortName(name)) {
        trace::Say("open", name, " refused: not a name a port can have");
        return Refuse(error, OpenError::NotFound);
    }
    // Decided once: the node checked below is the one opened.
    OpenError why = OpenError::None;
    const UniqueFd node = IsDevFolderName(name, sources)
                              ? HoldDevNode(sources, name, why, systemError)
                              : HoldVirtualNode(sources, name, why);
    if (!node) {
        trace::Say("open", name,
                   " refused: no such port, or a virtual link that is not a publisher's");
        return Refuse(error, why);
    }
    // Decided on the held node before the device is opened: opening a
    // terminal can already disturb whoever uses it.
    struct stat checked {};
    if (::fstat(node.Get(), &checked) != 0 || !IsListableLine(checked, sources)) {
        trace::Say("open", name,
                   " refused: not a serial line, a console, a session's or another user's");
        return Refuse(error, OpenError::AccessDenied);
    }
    // Opening the held node through its descriptor opens that very inode,
    // whatever the names lead to by now.
    auto port = SerialPort::Open("/proc/self/fd/" + std::to_string(node.Get()), error, systemError);
    struct stat opened {};
    if (port && (::fstat(port->NativeHandle(), &opened) != 0 || !SameNode(opened, checked))) {
        trace::Say("open", name, " refused: the device opened is not the node checked");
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
