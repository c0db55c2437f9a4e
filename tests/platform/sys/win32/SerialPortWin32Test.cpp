// The Win32 serial port against a real port: a COM port that the test
// script maps to a pseudo-terminal whose far end sends every byte back
// (tests/support/pty_echo.py). The script names the port in
// TARVEX_TEST_ECHO_PORT and checks on the terminal itself which line the
// port set.
#include <gtest/gtest.h>
#include "platform/WindowsHeaders.h"

#include <chrono>
#include <cstdlib>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/AdapterIdentity.h"
#include "platform/sys/PortRegistry.h"
#include "platform/sys/SerialPort.h"
#include "tests/support/LinkLine.h"

using namespace tarvex;

namespace {

using namespace std::chrono_literals;
using tarvex::test::LinkLine;
using Bytes = std::vector<std::uint8_t>;

std::string EchoPortName() {
    const char* name = std::getenv("TARVEX_TEST_ECHO_PORT");
    return name != nullptr ? name : "";
}

class EchoPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string name = EchoPortName();
        ASSERT_FALSE(name.empty()) << "TARVEX_TEST_ECHO_PORT names no port";
        const auto path = DevicePathForPort(name, PortSources{});
        ASSERT_TRUE(path.has_value());
        OpenError error = OpenError::Other;
        port_ = SerialPort::Open(*path, &error);
        ASSERT_TRUE(port_) << "cannot open " << *path;
        EXPECT_EQ(error, OpenError::None);
        ASSERT_TRUE(port_->SetLineSettings(LinkLine()));
        Drain();
    }

    // Waits until at least `count` bytes are waiting; the count seen last.
    std::size_t WaitForWaiting(std::size_t count) {
        std::size_t waiting = 0;
        for (int i = 0; i < 400; ++i) {
            if (!port_->PollStatus(waiting)) {
                ADD_FAILURE() << "the status poll failed";
                return 0;
            }
            if (waiting >= count) {
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        return waiting;
    }

    // Reads whatever is waiting, in reads of at most `capacity` bytes as the
    // link worker does, until `count` bytes came or ten seconds passed.
    Bytes ReadBack(std::size_t count, std::size_t capacity = 512) {
        Bytes got;
        Bytes buffer(capacity);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::size_t waiting = 0;
            if (!port_->PollStatus(waiting)) {
                ADD_FAILURE() << "the status poll failed";
                break;
            }
            if (waiting == 0) {
                std::this_thread::sleep_for(10ms);
                continue;
            }
            IoContext io;
            if (!port_->Read(buffer.data(), std::min(waiting, capacity), io)) {
                ADD_FAILURE() << "read failed with " << io.error;
                break;
            }
            got.insert(got.end(), buffer.begin(), buffer.begin() + io.transferred);
        }
        return got;
    }

    void Send(const Bytes& bytes) {
        IoContext io;
        ASSERT_TRUE(port_->Write(bytes.data(), bytes.size(), io)) << "error " << io.error;
        EXPECT_EQ(io.transferred, bytes.size());
    }

    void Drain() {
        std::this_thread::sleep_for(50ms);
        std::size_t waiting = 0;
        while (port_->PollStatus(waiting) && waiting > 0) {
            Bytes buffer(waiting);
            IoContext io;
            if (!port_->Read(buffer.data(), buffer.size(), io)) {
                break;
            }
        }
    }

    std::unique_ptr<SerialPort> port_;
};

// The port reads its line back from the device. A pseudo-terminal has no
// modem lines, so DTR and RTS cannot be seen here: CommStateTest covers them.
TEST_F(EchoPortTest, LineReadsBackAs9600EightDataNoParityTwoStopNoFlowControl) {
    LineSettings now;
    now.baudRate = 0;
    now.flowControl = true;
    ASSERT_TRUE(port_->GetLineSettings(now));
    EXPECT_EQ(now.baudRate, 9600u);
    EXPECT_EQ(now.dataBits, 8);
    EXPECT_EQ(now.parity, Parity::None);
    EXPECT_EQ(now.stopBits, StopBits::Two);
    EXPECT_FALSE(now.flowControl);
}

TEST_F(EchoPortTest, EveryByteValuePassesUnchangedBothWays) {
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);
    Send(all);
    EXPECT_EQ(ReadBack(all.size()), all);
}

TEST_F(EchoPortTest, MoreThanOneBufferWaitingIsReadInBuffersInOrder) {
    Bytes many(700);
    for (std::size_t i = 0; i < many.size(); ++i) {
        many[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    Send(many);
    ASSERT_EQ(WaitForWaiting(many.size()), many.size());
    Bytes first(512);
    IoContext io;
    ASSERT_TRUE(port_->Read(first.data(), first.size(), io));
    ASSERT_EQ(io.transferred, 512u);
    std::size_t left = 0;
    ASSERT_TRUE(port_->PollStatus(left));
    EXPECT_EQ(left, many.size() - 512);
    Bytes got(first);
    const Bytes rest = ReadBack(many.size() - 512);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, many);
}

TEST_F(EchoPortTest, WritesOneAfterAnotherArriveWholeAndInOrder) {
    // Each write reuses the port's write block and byte copy: the next may
    // start only once the previous one has ended, or frames would mix.
    Bytes expected;
    for (std::uint8_t frame = 0; frame < 20; ++frame) {
        const Bytes bytes = {0xFF, static_cast<std::uint8_t>(0x10 + frame), frame, 0x5A, 0xFF,
                             0x20, static_cast<std::uint8_t>(frame * 3),    0xA5};
        Send(bytes);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(ReadBack(expected.size()), expected);
}

TEST_F(EchoPortTest, NothingWaitingIsAnEmptyPollAndTheReadTakesNothing) {
    std::size_t waiting = 99;
    ASSERT_TRUE(port_->PollStatus(waiting));
    EXPECT_EQ(waiting, 0u);
    std::uint8_t buffer[8];
    IoContext io;
    EXPECT_TRUE(port_->Read(buffer, 0, io));
    EXPECT_EQ(io.transferred, 0u);
}

TEST_F(EchoPortTest, ClosingWithAWriteInFlightLetsThePortOpenAgain) {
    const Bytes frame = {0xFF, 0x10, 0x00, 0x12};
    Send(frame);
    port_.reset();
    const auto path = DevicePathForPort(EchoPortName(), PortSources{});
    port_ = SerialPort::Open(*path);
    ASSERT_TRUE(port_);
    ASSERT_TRUE(port_->SetLineSettings(LinkLine()));
    Drain();
    Send(frame);
    EXPECT_EQ(ReadBack(frame.size()), frame);
}

// More than the line can take while the far end is not read: the far end
// sends every byte back and stops taking more once our side holds what it
// sent, so a large write stays in progress until the test reads.
Bytes LargerThanTheLineHolds() {
    Bytes bytes(1U << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 % 251);
    }
    return bytes;
}

TEST_F(EchoPortTest, AWriteInProgressKeepsItsRestAndRefusesNewBytesUntilItEnds) {
    const Bytes large = LargerThanTheLineHolds();
    Send(large);
    const Bytes frame = {0xFF, 0x10, 0x00, 0x12};
    IoContext io;
    EXPECT_FALSE(port_->Write(frame.data(), frame.size(), io))
        << "taken while a write is in progress";
    EXPECT_EQ(io.error, static_cast<int>(ERROR_IO_PENDING));
    EXPECT_EQ(io.transferred, 0U);

    EXPECT_EQ(ReadBack(large.size(), 1U << 16), large) << "the write's rest was not kept";
    Send(frame);
    EXPECT_EQ(ReadBack(frame.size()), frame);
}

// Defined after the port's other tests, which run first: it leaves the far
// end with bytes it could not send back.
TEST_F(EchoPortTest, AWriteThatMovesNothingForTwoSecondsMarksThePortGone) {
    Send(LargerThanTheLineHolds());
    std::this_thread::sleep_for(2500ms);
    const Bytes frame = {0xFF, 0x10, 0x00, 0x12};
    IoContext io;
    EXPECT_FALSE(port_->Write(frame.data(), frame.size(), io));
    EXPECT_EQ(io.error, static_cast<int>(ERROR_IO_INCOMPLETE))
        << "the stalled write was not given up";
    EXPECT_FALSE(port_->Write(frame.data(), frame.size(), io));
    EXPECT_EQ(io.error, static_cast<int>(ERROR_DEVICE_NOT_CONNECTED));
}

TEST(SerialPortWin32Test, MachineMapListsTheMappedPort) {
    const auto names = ReadRegistryPorts(PortSources{});
    ASSERT_TRUE(names.has_value());
    EXPECT_NE(std::find(names->begin(), names->end(), EchoPortName()), names->end());
}

TEST(SerialPortWin32Test, MissingPortOrNotASerialDeviceIsRefused) {
    OpenError error = OpenError::None;
    EXPECT_FALSE(SerialPort::Open(R"(\\.\COM250)", &error));
    EXPECT_EQ(error, OpenError::NotFound);

    // A file opens, but has no line settings: not a port.
    char folder[MAX_PATH];
    char file[MAX_PATH];
    ASSERT_NE(::GetTempPathA(MAX_PATH, folder), 0u);
    ASSERT_NE(::GetTempFileNameA(folder, "tvx", 0, file), 0u);
    error = OpenError::None;
    EXPECT_FALSE(SerialPort::Open(file, &error));
    EXPECT_EQ(error, OpenError::NotATerminal);
    ::DeleteFileA(file);
}

}  // namespace

namespace {

// Wine maps its COM ports to terminals without a device node of the Ports
// class or the COM port interface: such a port, like a name no device has
// and a name that is no port name at all, proves no identity.
TEST(SerialPortWin32Test, APortWithoutADeviceNodeHasNoAdapterIdentity) {
    for (const std::string& name :
         {EchoPortName(), std::string("COM250"), std::string("..\\COM1")}) {
        EXPECT_FALSE(IdentifyAdapter(name, PortSources{}).has_value()) << name;
    }
}

}  // namespace
