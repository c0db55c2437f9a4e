#include "platform/sys/posix/TermiosSettings.h"

#include <sys/ioctl.h>

#include <cerrno>

namespace tarvex {

namespace {

int Ioctl(int fd, unsigned long request, int* arg) {
    int result;
    do {
        result = ::ioctl(fd, request, arg);
    } while (result < 0 && errno == EINTR);
    return result;
}

int TcSetAttr(int fd, const termios& tio) {
    int result;
    do {
        result = ::tcsetattr(fd, TCSANOW, &tio);
    } while (result < 0 && errno == EINTR);
    return result;
}

// A device without modem lines (a pseudo-terminal) answers these errors.
bool IsNoModemLines(int error) {
    return error == EINVAL || error == ENOTTY;
}

speed_t SpeedFor(unsigned baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B0;
    }
}

constexpr unsigned kStandardRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

unsigned BaudOf(speed_t speed) {
    for (const unsigned baud : kStandardRates) {
        if (SpeedFor(baud) == speed) {
            return baud;
        }
    }
    return 0;
}

constexpr tcflag_t kFormatBits = CSIZE | PARENB | PARODD | CSTOPB;

}  // namespace

bool ReadLineSettings(int fd, TerminalSettings& settings) {
    TerminalSettings read{};
    if (::tcgetattr(fd, &read.tio) < 0) {
        return false;
    }
    int lines = 0;
    if (Ioctl(fd, TIOCMGET, &lines) == 0) {
        read.hasModemLines = true;
        read.modemLines = lines;
    } else if (!IsNoModemLines(errno)) {
        return false;
    }
    settings = read;
    return true;
}

bool ApplyLineSettings(int fd, const TerminalSettings& settings) {
    if (TcSetAttr(fd, settings.tio) < 0) {
        return false;
    }
    // tcsetattr succeeds when any part of the change was taken; read back
    // the parts that decide the line format.
    termios now{};
    if (::tcgetattr(fd, &now) < 0 ||
        (now.c_cflag & kFormatBits) != (settings.tio.c_cflag & kFormatBits) ||
        ::cfgetospeed(&now) != ::cfgetospeed(&settings.tio)) {
        return false;
    }
    if (settings.hasModemLines) {
        int set = settings.modemLines & (TIOCM_DTR | TIOCM_RTS);
        int clear = ~settings.modemLines & (TIOCM_DTR | TIOCM_RTS);
        if ((set != 0 && Ioctl(fd, TIOCMBIS, &set) < 0) ||
            (clear != 0 && Ioctl(fd, TIOCMBIC, &clear) < 0)) {
            return IsNoModemLines(errno);
        }
    }
    return true;
}

bool SetBaudRate(TerminalSettings& settings, unsigned baud) {
    const speed_t speed = SpeedFor(baud);
    if (speed == B0) {
        return false;
    }
    return ::cfsetispeed(&settings.tio, speed) == 0 && ::cfsetospeed(&settings.tio, speed) == 0;
}

bool SetCharacterFormat(TerminalSettings& settings, int dataBits, Parity parity,
                        StopBits stopBits) {
    if (dataBits < 5 || dataBits > 8 || parity == Parity::Mark || parity == Parity::Space ||
        stopBits == StopBits::OneAndHalf) {
        return false;
    }
    tcflag_t& c = settings.tio.c_cflag;
    c &= ~kFormatBits;
    switch (dataBits) {
        case 5:
            c |= CS5;
            break;
        case 6:
            c |= CS6;
            break;
        case 7:
            c |= CS7;
            break;
        default:
            c |= CS8;
            break;
    }
    if (parity != Parity::None) {
        c |= PARENB;
        if (parity == Parity::Odd) {
            c |= PARODD;
        }
    }
    if (stopBits == StopBits::Two) {
        c |= CSTOPB;
    }
    return true;
}

void SetModemLine(TerminalSettings& settings, int line, bool on) {
    if (on) {
        settings.modemLines |= line;
    } else {
        settings.modemLines &= ~line;
    }
}

void DisableFlowControl(TerminalSettings& settings) {
    settings.tio.c_cflag &= ~CRTSCTS;
    settings.tio.c_iflag &= ~(IXON | IXOFF | IXANY);
}

void MakeByteTransparent(TerminalSettings& settings) {
    termios& t = settings.tio;
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | INPCK |
                   IMAXBEL | IXON | IXOFF | IXANY);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

bool ApplyLineToTerminal(TerminalSettings& settings, const LineSettings& line) {
    if (!SetBaudRate(settings, line.baudRate) ||
        !SetCharacterFormat(settings, line.dataBits, line.parity, line.stopBits)) {
        return false;
    }
    SetModemLine(settings, TIOCM_DTR, line.dtr);
    SetModemLine(settings, TIOCM_RTS, line.rts);
    DisableFlowControl(settings);
    if (line.flowControl) {
        settings.tio.c_cflag |= CRTSCTS;
    }
    MakeByteTransparent(settings);
    return true;
}

LineSettings LineOfTerminal(const TerminalSettings& settings) {
    const termios& t = settings.tio;
    LineSettings line;
    line.baudRate = BaudOf(::cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
        case CS5:
            line.dataBits = 5;
            break;
        case CS6:
            line.dataBits = 6;
            break;
        case CS7:
            line.dataBits = 7;
            break;
        default:
            line.dataBits = 8;
            break;
    }
    line.parity = (t.c_cflag & PARENB) == 0   ? Parity::None
                  : (t.c_cflag & PARODD) != 0 ? Parity::Odd
                                              : Parity::Even;
    line.stopBits = (t.c_cflag & CSTOPB) != 0 ? StopBits::Two : StopBits::One;
    line.dtr = settings.hasModemLines && (settings.modemLines & TIOCM_DTR) != 0;
    line.rts = settings.hasModemLines && (settings.modemLines & TIOCM_RTS) != 0;
    line.flowControl = (t.c_cflag & CRTSCTS) != 0 || (t.c_iflag & (IXON | IXOFF)) != 0;
    return line;
}

}  // namespace tarvex
