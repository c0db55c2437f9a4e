#include "platform/sys/posix/ExclusiveLock.h"

#include <sys/file.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace tarvex {

bool LockExclusive(int fd, int& error) {
    // A terminal already in exclusive mode belongs to whoever set it, root
    // or not: root passes the mode, and clearing it at our close would take
    // the line from under its holder.
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) < 0) {
        error = errno;
        return false;
    }
    if (exclusive != 0) {
        error = EBUSY;
        return false;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        error = errno;
        return false;
    }
    if (::ioctl(fd, TIOCEXCL) < 0) {
        error = errno;
        ::flock(fd, LOCK_UN);
        return false;
    }
    return true;
}

void UnlockExclusive(int fd) noexcept {
    ::ioctl(fd, TIOCNXCL);
}

bool ReleaseAbandonedExclusiveMode(int fd) noexcept {
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) < 0 || exclusive == 0) {
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) < 0) {
        return false;  // held: the mode belongs to a live holder
    }
    const bool cleared = ::ioctl(fd, TIOCNXCL) == 0;
    ::flock(fd, LOCK_UN);
    return cleared;
}

}  // namespace tarvex
