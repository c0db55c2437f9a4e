#include "platform/sys/posix/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarvex {

namespace {

bool OwnedAndClosedToOthers(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

UniqueFd OpenDirectoryAt(int at, const char* path) {
    int fd;
    do {
        fd = ::openat(at, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

}  // namespace

UniqueFd OpenPrivateFolder(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos || slash + 1 == trimmed.size()) {
        return UniqueFd();
    }
    const std::string parentPath = slash == 0 ? "/" : trimmed.substr(0, slash);
    const std::string name = trimmed.substr(slash + 1);
    if (name == "." || name == "..") {
        return UniqueFd();
    }
    UniqueFd parent = OpenDirectoryAt(AT_FDCWD, parentPath.c_str());
    if (!parent || !OwnedAndClosedToOthers(parent.Get())) {
        return UniqueFd();
    }
    UniqueFd folder = OpenDirectoryAt(parent.Get(), name.c_str());
    if (!folder || !OwnedAndClosedToOthers(folder.Get())) {
        return UniqueFd();
    }
    return folder;
}

}  // namespace tarvex
