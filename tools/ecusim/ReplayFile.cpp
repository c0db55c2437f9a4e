#include "tools/ecusim/ReplayFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvex {

namespace ecusim {

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "no file of text";
}

std::string NotRegular(mode_t mode) {
    return std::string("not a regular file (it is ") + KindOf(mode) + ")";
}

}  // namespace

std::optional<ReplayFile> ReplayFile::Open(const std::string& path, std::string& why) {
    // Looked at before it is opened: opening a device can already act on it.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(named.st_mode)) {
        why = NotRegular(named.st_mode);
        return std::nullopt;
    }
    // Non-blocking, so that a FIFO put in the file's place meanwhile cannot
    // hold the open up; fstat then checks what was opened.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    struct stat opened {};
    if (::fstat(fd.Get(), &opened) != 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(opened.st_mode)) {
        why = NotRegular(opened.st_mode);
        return std::nullopt;
    }
    return ReplayFile(std::move(fd));
}

std::optional<std::size_t> ReplayFile::Read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd_.Get(), buffer, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
}

}  // namespace ecusim

}  // namespace tarvex
