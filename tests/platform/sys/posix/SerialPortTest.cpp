// A serial port on a real pseudo-terminal: exclusive opening, the line
// settings, byte transparency, the status poll and a vanished device.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <numeric>
#include <optional>
#include <thread>

#include "link/LinkPorts.h"
#include "platform/sys/SerialPort.h"
#include "platform/sys/posix/ExclusiveLock.h"
#include "platform/sys/posix/TermiosSettings.h"
#include "tests/support/PtyPeer.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

std::unique_ptr<SerialPort> OpenConfigured(const std::string& path) {
    auto port = SerialPort::Open(path);
    LineSettings settings;
    if (!port || !port->GetLineSettings(settings)) {
        return nullptr;
    }
    ConfigureLinkLine(settings);
    return port->SetLineSettings(settings) ? std::move(port) : nullptr;
}

// Waits until `count` bytes are waiting on `port`, within a limit that only
// a fault reaches however busy the machine is.
bool WaitForWaiting(SerialPort& port, std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        std::size_t waiting = 0;
        if (port.PollStatus(waiting) && waiting >= count) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
}

TEST(SerialPortTest, LineIsSetTo9600EightDataNoParityTwoStopAndRaw) {
    PtyPeer peer;
    auto port = OpenConfigured(peer.TerminalPath());
    ASSERT_TRUE(port);
    TerminalSettings now;
    ASSERT_TRUE(ReadLineSettings(port->NativeHandle(), now));
    const termios& t = now.tio;
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(cfgetispeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & PARENB, 0U);
    EXPECT_NE(t.c_cflag & CSTOPB, 0U);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0U);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK), 0U);
    EXPECT_EQ(t.c_oflag & OPOST, 0U);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0U);
}

TEST(SerialPortTest, SettingsChangeOnlyTheLineFields) {
    TerminalSettings settings;
    settings.tio.c_cc[VEOF] = 0x04;
    settings.tio.c_cc[VSTART] = 0x11;
    settings.tio.c_cflag |= CRTSCTS;
    settings.tio.c_iflag |= IXON | IXOFF;
    settings.hasModemLines = true;
    settings.modemLines = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS;
    LineSettings line;
    ConfigureLinkLine(line);
    ASSERT_TRUE(ApplyLineToTerminal(settings, line));
    EXPECT_EQ(settings.modemLines, TIOCM_CTS);  // DTR and RTS off, the rest as read
    EXPECT_EQ(settings.tio.c_cc[VEOF], 0x04);
    EXPECT_EQ(settings.tio.c_cc[VSTART], 0x11);
    EXPECT_EQ(settings.tio.c_cflag & CRTSCTS, 0U);
    EXPECT_EQ(settings.tio.c_iflag & (IXON | IXOFF), 0U);

    const LineSettings back = LineOfTerminal(settings);
    EXPECT_EQ(back.baudRate, 9600U);
    EXPECT_EQ(back.dataBits, 8);
    EXPECT_EQ(back.parity, Parity::None);
    EXPECT_EQ(back.stopBits, StopBits::Two);
    EXPECT_FALSE(back.dtr);
    EXPECT_FALSE(back.rts);
    EXPECT_FALSE(back.flowControl);
}

TEST(SerialPortTest, FormatsThatTermiosCannotExpressAreRefused) {
    const struct {
        int dataBits;
        Parity parity;
        StopBits stopBits;
        unsigned baud;
    } cases[] = {
        {8, Parity::Mark, StopBits::One, 9600},        {8, Parity::Space, StopBits::One, 9600},
        {8, Parity::None, StopBits::OneAndHalf, 9600}, {9, Parity::None, StopBits::One, 9600},
        {4, Parity::None, StopBits::One, 9600},        {8, Parity::None, StopBits::One, 9601},
    };
    for (const auto& c : cases) {
        TerminalSettings settings;
        LineSettings line;
        line.baudRate = c.baud;
        line.dataBits = c.dataBits;
        line.parity = c.parity;
        line.stopBits = c.stopBits;
        EXPECT_FALSE(ApplyLineToTerminal(settings, line)) << c.dataBits << " bits, " << c.baud;
    }
}

TEST(SerialPortTest, EveryByteValuePassesUnchangedBothWays) {
    PtyPeer peer;
    auto port = OpenConfigured(peer.TerminalPath());
    ASSERT_TRUE(port);
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);

    peer.Send(all);
    ASSERT_TRUE(WaitForWaiting(*port, all.size()));
    Bytes got(300);
    IoContext io;
    ASSERT_TRUE(port->Read(got.data(), got.size(), io));
    got.resize(io.transferred);
    EXPECT_EQ(got, all);

    ASSERT_TRUE(port->Write(all.data(), all.size(), io));
    EXPECT_EQ(io.transferred, all.size());
    EXPECT_EQ(peer.Receive(all.size(), 2s), all);
}

TEST(SerialPortTest, ReadTakesOnlyWhatIsAskedAndPollCountsTheRest) {
    PtyPeer peer;
    auto port = OpenConfigured(peer.TerminalPath());
    ASSERT_TRUE(port);
    std::size_t waiting = 99;
    ASSERT_TRUE(port->PollStatus(waiting));
    EXPECT_EQ(waiting, 0U);
    std::uint8_t buffer[16];
    IoContext io;
    ASSERT_TRUE(port->Read(buffer, sizeof buffer, io));  // nothing waiting is no error
    EXPECT_EQ(io.transferred, 0U);

    peer.Send(Bytes(10, 0x5A));
    ASSERT_TRUE(WaitForWaiting(*port, 10));
    ASSERT_TRUE(port->Read(buffer, 4, io));
    EXPECT_EQ(io.transferred, 4U);
    ASSERT_TRUE(port->PollStatus(waiting));
    EXPECT_EQ(waiting, 6U);
}

TEST(SerialPortTest, SecondOpenIsRefusedAsInUseUntilTheFirstCloses) {
    PtyPeer peer;
    auto first = OpenConfigured(peer.TerminalPath());
    ASSERT_TRUE(first);
    OpenError why = OpenError::None;
    EXPECT_FALSE(SerialPort::Open(peer.TerminalPath(), &why));
    EXPECT_EQ(why, OpenError::InUse);
    first.reset();
    EXPECT_TRUE(SerialPort::Open(peer.TerminalPath(), &why));
    EXPECT_EQ(why, OpenError::None);
}

TEST(SerialPortTest, ExclusiveModeDoesNotOutliveTheOpen) {
    PtyPeer peer;  // keeps the terminal open, so its state survives our close
    OpenConfigured(peer.TerminalPath()).reset();
    const int fd = ::open(peer.TerminalPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    int exclusive = -1;
    EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    ::close(fd);
}

TEST(SerialPortTest, HangUpFailsTheStatusPoll) {
    PtyPeer peer;
    auto port = OpenConfigured(peer.TerminalPath());
    ASSERT_TRUE(port);
    std::size_t waiting = 0;
    ASSERT_TRUE(port->PollStatus(waiting));
    peer.HangUp();
    EXPECT_FALSE(port->PollStatus(waiting));
}

TEST(SerialPortTest, OpenFailuresSayWhy) {
    TempFolder folder;
    {
        const std::string plain = folder / "plain";
        ASSERT_EQ(::close(::open(plain.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
        OpenError why = OpenError::None;
        EXPECT_FALSE(SerialPort::Open(plain, &why));
        EXPECT_EQ(why, OpenError::NotATerminal);
        EXPECT_FALSE(SerialPort::Open(folder / "missing", &why));
        EXPECT_EQ(why, OpenError::NotFound);
    }
}

// Records of an odd length, each numbered, so that a record cut short or
// repeated shows in the stream.
// (Filled first and numbered after: growing a three-byte vector trips a false
// -Warray-bounds of GCC 12 at -O3.)
Bytes Record(std::size_t number, std::size_t length) {
    Bytes record(std::max<std::size_t>(length, 3), static_cast<std::uint8_t>(0xA0 + length));
    record[0] = 0xFF;
    record[1] = static_cast<std::uint8_t>(number >> 8);
    record[2] = static_cast<std::uint8_t>(number);
    return record;
}

// Writes records of `length` bytes, numbered from `number` on, until the
// output queue has refused three; the bytes of every write taken.
Bytes FillOutputQueue(SerialPort& port, std::size_t length, std::size_t& number) {
    Bytes taken;
    IoContext io;
    for (int refused = 0; refused < 3 && number < 100000; ++number) {
        const Bytes record = Record(number, length);
        if (port.Write(record.data(), record.size(), io)) {
            EXPECT_EQ(io.transferred, length);
            taken.insert(taken.end(), record.begin(), record.end());
        } else {
            EXPECT_EQ(io.error, EAGAIN);
            ++refused;
        }
    }
    EXPECT_LT(number, 100000U) << "the queue never filled";
    return taken;
}

TEST(SerialPortTest, AFullOutputQueueGetsWholeWritesOrNothing) {
    for (const std::size_t length : {std::size_t{4}, std::size_t{7}, std::size_t{8}}) {
        PtyPeer peer;  // reads nothing until the queue is full
        auto port = OpenConfigured(peer.TerminalPath());
        ASSERT_TRUE(port);
        std::size_t number = 0;
        Bytes expected = FillOutputQueue(*port, length, number);
        IoContext io;
        // The reader catches up; the next write first completes what the
        // queue took in part, then goes out whole itself.
        Bytes got = peer.Receive(expected.size() - length + 1, 5s);
        const Bytes last = Record(number, length);
        bool taken = false;
        for (int attempt = 0; attempt < 100 && !taken; ++attempt) {
            taken = port->Write(last.data(), last.size(), io);
            const Bytes more = peer.ReceiveFor(20ms);
            got.insert(got.end(), more.begin(), more.end());
        }
        ASSERT_TRUE(taken);
        expected.insert(expected.end(), last.begin(), last.end());
        const Bytes rest =
            peer.Receive(expected.size() - std::min(expected.size(), got.size()), 2s);
        got.insert(got.end(), rest.begin(), rest.end());
        ASSERT_EQ(got.size(), expected.size()) << "record length " << length;
        EXPECT_TRUE(got == expected) << "record length " << length;
    }
}

// A port closed while it keeps the rest of a write the queue took in part
// sends that rest first: it ends a frame already begun on the line, and a
// controller must never hear half a frame. (Whether a write is taken in
// part depends on how the queue's room divides by the length; the lengths
// here leave a rest in most runs, and no run may lose one.)
TEST(SerialPortTest, AClosingSendsTheRestOfAWriteTakenInPart) {
    for (const std::size_t length : {std::size_t{3}, std::size_t{7}, std::size_t{8}}) {
        PtyPeer peer;  // reads nothing until the queue is full
        auto port = OpenConfigured(peer.TerminalPath());
        ASSERT_TRUE(port);
        std::size_t number = 0;
        const Bytes expected = FillOutputQueue(*port, length, number);
        // The far end has begun reading when the port closes, so that the
        // queue has room, and reads on.
        std::promise<void> begun;
        std::thread reader([&] {
            Bytes got = peer.Receive(length, 5s);
            begun.set_value();
            const Bytes more = peer.Receive(expected.size() - got.size(), 5s);
            const Bytes after = peer.ReceiveFor(100ms);
            got.insert(got.end(), more.begin(), more.end());
            got.insert(got.end(), after.begin(), after.end());
            EXPECT_EQ(got.size() % length, 0U) << "half a record, record length " << length;
            EXPECT_TRUE(got == expected) << "record length " << length;
        });
        begun.get_future().wait();
        port.reset();
        reader.join();
    }
}

TEST(SerialPortTest, ExclusiveModeLeftByAKilledHolderIsReleasedByTheFarEnd) {
    PtyPeer peer;
    const int farEnd = ::open(peer.TerminalPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(farEnd, 0);
    auto holder = OpenConfigured(peer.TerminalPath());
    ASSERT_TRUE(holder);
    EXPECT_FALSE(ReleaseAbandonedExclusiveMode(farEnd));  // a live holder keeps it
    int exclusive = 0;
    ASSERT_EQ(::ioctl(farEnd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);

    // A holder killed before it could leave the mode: the mode stays, the
    // lock goes with its descriptor.
    const int killed = ::dup(holder->NativeHandle());
    holder.reset();
    ASSERT_EQ(::ioctl(killed, TIOCEXCL), 0);
    ::close(killed);
    ASSERT_EQ(::ioctl(farEnd, TIOCGEXCL, &exclusive), 0);
    ASSERT_EQ(exclusive, 1);
    EXPECT_TRUE(ReleaseAbandonedExclusiveMode(farEnd));
    ASSERT_EQ(::ioctl(farEnd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    EXPECT_FALSE(ReleaseAbandonedExclusiveMode(farEnd));  // nothing left to do
    ::close(farEnd);
}

TEST(SerialPortTest, ALineInAnotherProgramsExclusiveModeIsRefusedAndKeepsItsMode) {
    // Root passes the terminal's exclusive mode; the open must still be
    // refused, and nothing of ours may clear the other program's mode.
    PtyPeer peer;
    UniqueFd other(::open(peer.TerminalPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    ASSERT_TRUE(other);
    ASSERT_EQ(::ioctl(other.Get(), TIOCEXCL), 0);
    OpenError why = OpenError::None;
    EXPECT_FALSE(SerialPort::Open(peer.TerminalPath(), &why));
    EXPECT_EQ(why, OpenError::InUse);
    int exclusive = 0;
    ASSERT_EQ(::ioctl(other.Get(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1) << "the refused open cleared the holder's exclusive mode";

    // Once the holder leaves the mode, the line is ours, and our close
    // clears only the mode we set.
    ASSERT_EQ(::ioctl(other.Get(), TIOCNXCL), 0);
    auto port = SerialPort::Open(peer.TerminalPath(), &why);
    ASSERT_TRUE(port);
    ASSERT_EQ(::ioctl(other.Get(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    port.reset();
    ASSERT_EQ(::ioctl(other.Get(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
}

TEST(SerialPortTest, BytesThatArrivedBeforeTheOpenAreNeverRead) {
    PtyPeer peer;
    UniqueFd watcher(::open(peer.TerminalPath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK));
    ASSERT_TRUE(watcher);
    const Bytes old = {0xFF, 0x01, 0x02, 0x03, 0x04, 0x05};
    peer.Send(old);
    // Wait until the old bytes sit in the terminal's input queue.
    int queued = 0;
    for (int i = 0; i < 400 && queued < static_cast<int>(old.size()); ++i) {
        ASSERT_EQ(::ioctl(watcher.Get(), FIONREAD, &queued), 0);
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(queued, static_cast<int>(old.size())) << "the old bytes never reached the line";
    watcher.Reset();

    auto port = OpenConfigured(peer.TerminalPath());
    ASSERT_TRUE(port);
    std::size_t waiting = 99;
    ASSERT_TRUE(port->PollStatus(waiting));
    EXPECT_EQ(waiting, 0U) << "bytes from before the open are waiting";

    const Bytes fresh = {0xFF, 0x21, 0x22};
    peer.Send(fresh);
    ASSERT_TRUE(WaitForWaiting(*port, fresh.size()));
    Bytes got(32);
    IoContext io;
    ASSERT_TRUE(port->Read(got.data(), got.size(), io));
    got.resize(io.transferred);
    EXPECT_EQ(got, fresh);
}

TEST(SerialPortTest, ALineThatBecomesASessionsTerminalAfterTheOpenIsFoundAtTheNextLook) {
    PtyPeer peer;
    // Opened before the port, so that the session below needs no open of
    // its own past our exclusive mode.
    UniqueFd earlier(::open(peer.TerminalPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    ASSERT_TRUE(earlier);
    auto port = OpenConfigured(peer.TerminalPath());
    ASSERT_TRUE(port);
    // The first look is due at once, with the line's own device number, and
    // then not again within the second.
    struct stat line {};
    ASSERT_EQ(::stat(peer.TerminalPath().c_str(), &line), 0);
    const std::optional<TerminalNumber> first = port->SessionCheckDue();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, static_cast<TerminalNumber>(line.st_rdev));
    EXPECT_FALSE(SerialPort::IsSessionsTerminal(*first));
    EXPECT_FALSE(port->SessionCheckDue().has_value());

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t shell = ::fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        // A new session takes the line as its controlling terminal, as a
        // terminal window's shell does.
        const bool ok = ::setsid() >= 0 && ::ioctl(earlier.Get(), TIOCSCTTY, 0) == 0;
        if (!ok || ::write(ready[1], "x", 1) != 1) {
            ::_exit(1);
        }
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);

    bool held = false;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (started && !held && std::chrono::steady_clock::now() < until) {
        if (const std::optional<TerminalNumber> due = port->SessionCheckDue()) {
            held = SerialPort::IsSessionsTerminal(*due);
        }
        std::this_thread::sleep_for(20ms);
    }
    ::kill(shell, SIGKILL);
    ::waitpid(shell, nullptr, 0);
    ASSERT_TRUE(started) << "the session could not take the terminal";
    EXPECT_TRUE(held) << "the look still finds no session on a session's terminal after 5 s";
}

}  // namespace
