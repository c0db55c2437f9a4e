#include "platform/sys/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sys/posix/ExclusiveLock.h"

namespace {

OpenError ClassifyOpenError(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return OpenError::NotFound;
        case EBUSY:
        case EWOULDBLOCK:
            return OpenError::InUse;
        case EACCES:
        case EPERM:
            return OpenError::AccessDenied;
        case ENOTTY:
            return OpenError::NotATerminal;
        default:
            return OpenError::Other;
    }
}

std::unique_ptr<SerialPort> Fail(OpenError* error, int* systemError, int code) {
    if (error != nullptr) {
        *error = ClassifyOpenError(code);
    }
    if (systemError != nullptr) {
        *systemError = code;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& path, OpenError* error,
                                             int* systemError) {
    int raw;
    do {
        raw = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (raw < 0 && errno == EINTR);
    if (raw < 0) {
        return Fail(error, systemError, errno);
    }
    UniqueFd fd(raw);
    if (!::isatty(fd.Get())) {
        return Fail(error, systemError, ENOTTY);
    }
    int lockError = 0;
    if (!LockExclusive(fd.Get(), lockError)) {
        return Fail(error, systemError, lockError);
    }
    if (error != nullptr) {
        *error = OpenError::None;
    }
    if (systemError != nullptr) {
        *systemError = 0;
    }
    return std::unique_ptr<SerialPort>(new SerialPort(std::move(fd)));
}

SerialPort::~SerialPort() {
    UnlockExclusive(fd_.Get());
}

bool SerialPort::PollStatus(std::size_t& waiting) {
    pollfd pfd{fd_.Get(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&pfd, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0 || (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        return false;
    }
    int count = 0;
    if (::ioctl(fd_.Get(), FIONREAD, &count) < 0 || count < 0) {
        return false;
    }
    waiting = static_cast<std::size_t>(count);
    return true;
}

bool SerialPort::Read(std::uint8_t* buffer, std::size_t capacity, IoContext& io) {
    io = IoContext{};
    ssize_t got;
    do {
        got = ::read(fd_.Get(), buffer, capacity);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        if (errno == EAGAIN) {
            return true;
        }
        io.error = errno;
        return false;
    }
    io.transferred = static_cast<std::size_t>(got);
    return true;
}

bool SerialPort::Write(const std::uint8_t* bytes, std::size_t count, IoContext& io) {
    io = IoContext{};
    while (io.transferred < count) {
        const ssize_t put = ::write(fd_.Get(), bytes + io.transferred, count - io.transferred);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            io.error = errno;
            return false;
        }
        io.transferred += static_cast<std::size_t>(put);
    }
    return true;
}
