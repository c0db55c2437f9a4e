#include "platform/sys/posix/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sys/Trace.h"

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

// The folder above and the last name of a path; false when the path has no
// usable last name.
bool SplitLast(const std::string& path, std::string& parent, std::string& name) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos || slash + 1 == trimmed.size()) {
        return false;
    }
    parent = slash == 0 ? "/" : trimmed.substr(0, slash);
    name = trimmed.substr(slash + 1);
    return name != "." && name != "..";
}

// Creates `name` under the folder `at` unless it exists, then opens it
// without following a link and checks that it is private.
UniqueFd MakePrivateAt(int at, const char* name) {
    if (::mkdirat(at, name, 0700) != 0 && errno != EEXIST) {
        return UniqueFd();
    }
    UniqueFd folder = OpenDirectoryAt(at, name);
    if (!folder || !OwnedAndClosedToOthers(folder.Get())) {
        return UniqueFd();
    }
    return folder;
}

}  // namespace

UniqueFd OpenPrivateFolder(const std::string& path) {
    std::string parentPath;
    std::string name;
    if (!SplitLast(path, parentPath, name)) {
        return UniqueFd();
    }
    UniqueFd parent = OpenDirectoryAt(AT_FDCWD, parentPath.c_str());
    if (!parent || !OwnedAndClosedToOthers(parent.Get())) {
        trace::Say("ports", parentPath,
                   " unused: missing, or not a folder of this user's closed to others");
        return UniqueFd();
    }
    UniqueFd folder = OpenDirectoryAt(parent.Get(), name.c_str());
    if (!folder || !OwnedAndClosedToOthers(folder.Get())) {
        trace::Say("ports", path,
                   " unused: missing, or not a folder of this user's closed to others");
        return UniqueFd();
    }
    return folder;
}

UniqueFd MakePrivateFolder(const std::string& path) {
    std::string parentPath;
    std::string name;
    std::string aboveParent;
    std::string parentName;
    if (!SplitLast(path, parentPath, name) || !SplitLast(parentPath, aboveParent, parentName)) {
        return UniqueFd();
    }
    // The folder above the parent is the shared one (/tmp, the runtime
    // folder): it is opened as it is and only used to reach the parent.
    int fd;
    do {
        fd = ::open(aboveParent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    const UniqueFd above(fd);
    if (!above) {
        return UniqueFd();
    }
    const UniqueFd parent = MakePrivateAt(above.Get(), parentName.c_str());
    if (!parent) {
        return UniqueFd();
    }
    return MakePrivateAt(parent.Get(), name.c_str());
}

}  // namespace tarvex
