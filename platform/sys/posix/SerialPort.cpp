#include "platform/sys/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/sys/posix/ExclusiveLock.h"
#include "platform/sys/posix/TerminalDevices.h"
#include "platform/sys/posix/TermiosSettings.h"

namespace tarvex {

namespace {

// How often an open port is looked up among the sessions' terminals: the
// look reads every process's status.
constexpr std::chrono::seconds kSessionCheckPeriod{1};

// How long a port that closes keeps trying to send the rest of a write the
// output queue took in part: twice what one tick's bytes take at 9600 baud.
// That rest ends a frame already begun on the line; dropped, the controller
// would hear half a frame. A line that does not take a few bytes in this
// time has stopped moving, and the close goes on without them.
constexpr std::chrono::milliseconds kCloseDrain{20};
constexpr std::chrono::milliseconds kCloseDrainStep{1};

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
    // Whatever the line received before this open was meant for someone
    // else (an earlier program, a login prompt, the far end's own echo).
    ::tcflush(fd.Get(), TCIFLUSH);
    if (error != nullptr) {
        *error = OpenError::None;
    }
    if (systemError != nullptr) {
        *systemError = 0;
    }
    return std::unique_ptr<SerialPort>(new SerialPort(std::move(fd)));
}

SerialPort::~SerialPort() {
    SendRestBeforeClose();
    UnlockExclusive(fd_.Get());
}

void SerialPort::SendRestBeforeClose() noexcept {
    const auto until = std::chrono::steady_clock::now() + kCloseDrain;
    int error = 0;
    while (!FlushUnsent(error)) {
        if ((error != EAGAIN && error != EWOULDBLOCK) ||
            std::chrono::steady_clock::now() >= until) {
            return;
        }
        std::this_thread::sleep_for(kCloseDrainStep);
    }
}

bool SerialPort::GetLineSettings(LineSettings& settings) const {
    TerminalSettings terminal;
    if (!ReadLineSettings(fd_.Get(), terminal)) {
        return false;
    }
    settings = LineOfTerminal(terminal);
    return true;
}

bool SerialPort::SetLineSettings(const LineSettings& settings) {
    TerminalSettings terminal;
    return ReadLineSettings(fd_.Get(), terminal) && ApplyLineToTerminal(terminal, settings) &&
           ApplyLineSettings(fd_.Get(), terminal);
}

std::optional<TerminalNumber> SerialPort::SessionCheckDue() {
    const auto now = std::chrono::steady_clock::now();
    if (now < nextSessionCheck_) {
        return std::nullopt;
    }
    nextSessionCheck_ = now + kSessionCheckPeriod;
    struct stat info {};
    if (::fstat(fd_.Get(), &info) != 0) {
        return std::nullopt;  // the next status poll finds the device gone
    }
    return static_cast<TerminalNumber>(info.st_rdev);
}

bool SerialPort::IsSessionsTerminal(TerminalNumber device) {
    return IsControllingTerminal(static_cast<dev_t>(device), "/proc");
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

int SerialPort::WriteSome(const std::uint8_t* bytes, std::size_t count, std::size_t& done) {
    done = 0;
    while (done < count) {
        const ssize_t put = ::write(fd_.Get(), bytes + done, count - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (put == 0) {
            return EAGAIN;
        }
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

bool SerialPort::FlushUnsent(int& error) {
    if (unsent_.empty()) {
        return true;
    }
    std::size_t done = 0;
    error = WriteSome(unsent_.data(), unsent_.size(), done);
    unsent_.erase(unsent_.begin(), unsent_.begin() + static_cast<std::ptrdiff_t>(done));
    return unsent_.empty();
}

bool SerialPort::Write(const std::uint8_t* bytes, std::size_t count, IoContext& io) {
    io = IoContext{};
    int error = 0;
    if (!FlushUnsent(error)) {
        io.error = error;
        return false;
    }
    std::size_t done = 0;
    error = WriteSome(bytes, count, done);
    if (done == count) {
        io.transferred = count;
        return true;
    }
    if (done == 0 || (error != EAGAIN && error != EWOULDBLOCK)) {
        // Nothing taken, or the device failed: a failed device takes nothing
        // more, so no rest is kept for it.
        io.error = error;
        io.transferred = done;
        return false;
    }
    unsent_.assign(bytes + done, bytes + count);
    io.transferred = count;
    return true;
}

}  // namespace tarvex
