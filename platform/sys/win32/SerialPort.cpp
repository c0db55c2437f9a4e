// The serial port on Win32: CreateFile on \\.\<name> with no sharing, so the
// port is this program's alone, and overlapped I/O. The two overlapped
// blocks (one for reads, one for writes, each with its own manual-reset
// event) belong to the open port, so that an operation still in progress
// can never outlive the block, the bytes or the handle it uses: the port
// finishes or cancels it before it lets them go.
#include "platform/sys/SerialPort.h"

#include "platform/WindowsHeaders.h"

#include <algorithm>
#include <vector>

#include "platform/sys/win32/CommState.h"
#include "platform/sys/win32/OpenErrors.h"
#include "platform/sys/win32/UniqueHandle.h"
#include "platform/win32/WideText.h"

namespace tarvex {

namespace {

// Every wait below runs under the port lock, which the window's transmit
// tick takes every 20 ms: none may last more than a few milliseconds.
//
// A read asks only for bytes that are already waiting, so it finishes at
// once; this bound only matters when a driver holds it back.
constexpr DWORD kReadCompletionMs = 10;
// A tick writes at most 8 bytes every 20 ms, which leave the line in under
// 10 ms at 9600 baud. A write still in progress this long after it was
// handed over has a driver that no longer moves bytes (a stalled USB
// adapter): the port counts as gone.
constexpr DWORD kWriteStallMs = 2000;
// How long a port that closes waits for its write to leave: twice what one
// tick's bytes take at 9600 baud.
constexpr DWORD kWriteDrainMs = 20;
// How long a cancelled operation may take to end before the port is given
// up. CancelIoEx does not wait for the cancel, and a driver may end the
// operation later or never; then its block and bytes are never handed back
// (the port keeps them, see ~SerialPort), and nothing waits for it.
// https://learn.microsoft.com/windows/win32/fileio/cancelioex-func
constexpr DWORD kCancelCompletionMs = 5;

struct Overlapped {
    OVERLAPPED block{};
    UniqueHandle event{::CreateEventA(nullptr, TRUE, FALSE, nullptr)};

    // The block zeroed, with its event, non-signalled, for the next
    // operation.
    OVERLAPPED* Fresh() noexcept {
        block = OVERLAPPED{};
        block.hEvent = event.Get();
        ::ResetEvent(event.Get());
        return &block;
    }
};

std::unique_ptr<SerialPort> Fail(OpenError* error, int* systemError, OpenError why, DWORD code) {
    if (error != nullptr) {
        *error = why;
    }
    if (systemError != nullptr) {
        *systemError = static_cast<int>(code);
    }
    return nullptr;
}

}  // namespace

struct SerialPort::State {
    UniqueHandle port;
    Overlapped read;
    Overlapped write;
    std::vector<std::uint8_t> incoming;  // the bytes of the read in progress
    std::vector<std::uint8_t> outgoing;  // the bytes of the write in progress
    bool writePending = false;
    ULONGLONG writeHandedAt = 0;  // GetTickCount64 when the write was handed over
    bool gone = false;            // an operation never ended: the port is of no use
    bool stuck = false;           // ... and still holds its block and bytes

    // Waits up to `ms` for the operation on `block` to end; cancels it when
    // it has not and waits a few milliseconds for the cancel. False (and the
    // port gone) when it still has not ended: GetOverlappedResult with
    // bWait TRUE could then wait for as long as the driver holds it, so the
    // result is only ever asked for once the event says the operation ended
    // (bWait FALSE). A cancelled operation reports ERROR_OPERATION_ABORTED
    // and what it moved before.
    // https://learn.microsoft.com/windows/win32/fileio/cancelioex-func
    // https://learn.microsoft.com/windows/win32/api/ioapiset/nf-ioapiset-getoverlappedresult
    bool Finish(OVERLAPPED& block, DWORD ms, DWORD& transferred, DWORD& error) noexcept {
        transferred = 0;
        error = 0;
        if (::WaitForSingleObject(block.hEvent, ms) != WAIT_OBJECT_0) {
            ::CancelIoEx(port.Get(), &block);
            if (::WaitForSingleObject(block.hEvent, kCancelCompletionMs) != WAIT_OBJECT_0) {
                gone = true;
                stuck = true;
                error = ERROR_IO_INCOMPLETE;
                return false;
            }
        }
        if (::GetOverlappedResult(port.Get(), &block, &transferred, FALSE)) {
            return true;
        }
        error = ::GetLastError();
        return false;
    }

    // Hands `outgoing` to the port. False when the port refused it.
    bool StartWrite(DWORD& error) noexcept {
        OVERLAPPED* block = write.Fresh();
        const auto size = static_cast<DWORD>(outgoing.size());
        writeHandedAt = ::GetTickCount64();
        if (::WriteFile(port.Get(), outgoing.data(), size, nullptr, block) ||
            ::GetLastError() == ERROR_IO_PENDING) {
            writePending = true;  // its end is looked at by the next write
            return true;
        }
        error = ::GetLastError();
        outgoing.clear();
        return false;
    }

    // Looks at the write in progress without waiting. True when none is left
    // to send: it ended having moved every byte. A write that ended short
    // keeps its rest, handed over again. A write that has not ended yet is
    // left running, unless it has stalled: then it is cancelled and the port
    // is gone. `error` says why when false.
    bool SettleWrite(DWORD& error) noexcept {
        error = 0;
        if (!writePending) {
            return true;
        }
        if (::WaitForSingleObject(write.event.Get(), 0) != WAIT_OBJECT_0) {
            if (::GetTickCount64() - writeHandedAt < kWriteStallMs) {
                error = ERROR_IO_PENDING;
                return false;
            }
            DWORD ignored = 0;
            Finish(write.block, 0, ignored, error);
            writePending = false;
            gone = true;
            error = ERROR_IO_INCOMPLETE;
            return false;
        }
        writePending = false;
        DWORD put = 0;
        if (!::GetOverlappedResult(port.Get(), &write.block, &put, FALSE)) {
            error = ::GetLastError();
            outgoing.clear();
            return false;
        }
        // Every write reports its count: what it did not move is sent again
        // before anything new.
        outgoing.erase(outgoing.begin(),
                       outgoing.begin() + std::min<std::size_t>(put, outgoing.size()));
        if (outgoing.empty()) {
            return true;
        }
        if (StartWrite(error)) {
            error = ERROR_IO_PENDING;
        }
        return false;
    }

    // A port that closes lets its write leave for a bounded time, then
    // cancels it. True when nothing is in progress any more.
    bool EndWrite() noexcept {
        if (writePending) {
            DWORD moved = 0;
            DWORD error = 0;
            Finish(write.block, kWriteDrainMs, moved, error);
            writePending = stuck;
        }
        return !stuck;
    }
};

SerialPort::SerialPort(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}

// A driver that never ended an operation, even once cancelled, may still
// write into its block and bytes: they are never freed. The handle is
// closed, so that the port is free for another open.
SerialPort::~SerialPort() {
    if (!state_->EndWrite() || state_->stuck) {
        state_->port.Reset();
        [[maybe_unused]] State* kept = state_.release();
    }
}

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& path, OpenError* error,
                                             int* systemError) {
    auto state = std::make_unique<State>();
    if (!state->read.event || !state->write.event) {
        return Fail(error, systemError, OpenError::Other, ::GetLastError());
    }
    // Share mode 0: no other open of the port while this one lasts.
    // The wide form, so that the name is never taken through the machine's
    // ANSI code page.
    state->port.Reset(::CreateFileW(platform::Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (!state->port) {
        const DWORD code = ::GetLastError();
        return Fail(error, systemError, OpenErrorOf(code, false), code);
    }
    // Only a communications device has a settings block.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(state->port.Get(), &dcb)) {
        return Fail(error, systemError, OpenError::NotATerminal, ::GetLastError());
    }
    // The port keeps the time-outs the program before us left. Reads return
    // at once with what is waiting (ReadIntervalTimeout MAXDWORD, the totals
    // 0), and writes have no time-out at all (both write totals 0), so that
    // no write ends short because of another program's settings.
    // https://learn.microsoft.com/windows/win32/api/winbase/ns-winbase-commtimeouts
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    if (!::SetCommTimeouts(state->port.Get(), &timeouts)) {
        const DWORD code = ::GetLastError();
        return Fail(error, systemError, OpenErrorOf(code, false), code);
    }
    // What the port received before this open (from the device's start, or
    // for the program before us) is not ours to read.
    // https://learn.microsoft.com/windows/win32/api/winbase/nf-winbase-purgecomm
    ::PurgeComm(state->port.Get(), PURGE_RXCLEAR | PURGE_RXABORT);
    if (error != nullptr) {
        *error = OpenError::None;
    }
    if (systemError != nullptr) {
        *systemError = 0;
    }
    return std::unique_ptr<SerialPort>(new SerialPort(std::move(state)));
}

bool SerialPort::GetLineSettings(LineSettings& settings) const {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(state_->port.Get(), &dcb)) {
        return false;
    }
    settings = LineSettingsOf(dcb);
    return true;
}

bool SerialPort::SetLineSettings(const LineSettings& settings) {
    if (settings.dataBits < 5 || settings.dataBits > 8) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const HANDLE port = state_->port.Get();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(port, &dcb)) {
        return false;
    }
    ApplyLineSettings(dcb, settings);
    if (!::SetCommState(port, &dcb)) {
        return false;
    }
    // A driver may take a block and round a value; read back what decides
    // the line format.
    DCB now{};
    now.DCBlength = sizeof now;
    if (!::GetCommState(port, &now)) {
        return false;
    }
    if (now.BaudRate != dcb.BaudRate || now.ByteSize != dcb.ByteSize || now.Parity != dcb.Parity ||
        now.StopBits != dcb.StopBits) {
        // The system set no error of its own: the caller is told the driver
        // does not take these settings, not whatever an earlier call left.
        ::SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    return true;
}

bool SerialPort::PollStatus(std::size_t& waiting) {
    if (state_->gone) {
        ::SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return false;
    }
    DWORD errors = 0;
    COMSTAT status{};
    // Clears the error state so that reads and writes go on; fails once the
    // device has gone (an unplugged adapter).
    if (!::ClearCommError(state_->port.Get(), &errors, &status)) {
        return false;
    }
    waiting = status.cbInQue;
    return true;
}

std::optional<TerminalNumber> SerialPort::SessionCheckDue() {
    return std::nullopt;
}

bool SerialPort::IsSessionsTerminal(TerminalNumber) {
    return false;
}

bool SerialPort::Read(std::uint8_t* buffer, std::size_t capacity, IoContext& io) {
    io = IoContext{};
    if (capacity == 0) {
        return true;
    }
    if (state_->gone) {
        io.error = ERROR_DEVICE_NOT_CONNECTED;
        return false;
    }
    // Read into the port's own bytes: should the driver never end the read,
    // the caller's buffer is not the one it might still write into.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, MAXDWORD));
    state_->incoming.resize(wanted);
    OVERLAPPED* block = state_->read.Fresh();
    if (!::ReadFile(state_->port.Get(), state_->incoming.data(), wanted, nullptr, block) &&
        ::GetLastError() != ERROR_IO_PENDING) {
        io.error = static_cast<int>(::GetLastError());
        return false;
    }
    DWORD got = 0;
    DWORD error = 0;
    if (!state_->Finish(*block, kReadCompletionMs, got, error) &&
        error != ERROR_OPERATION_ABORTED) {
        io.error = static_cast<int>(error);
        return false;
    }
    got = std::min(got, wanted);
    std::copy_n(state_->incoming.data(), got, buffer);
    io.transferred = got;
    return true;
}

bool SerialPort::Write(const std::uint8_t* bytes, std::size_t count, IoContext& io) {
    io = IoContext{};
    if (state_->gone) {
        io.error = ERROR_DEVICE_NOT_CONNECTED;
        return false;
    }
    // The block and the bytes of the previous write are reused only once it
    // has ended; a rest it left goes out before anything new.
    DWORD error = 0;
    if (!state_->SettleWrite(error)) {
        io.error = static_cast<int>(error);
        return false;
    }
    if (count == 0) {
        return true;
    }
    if (count > MAXDWORD) {
        io.error = ERROR_INVALID_PARAMETER;
        return false;
    }
    state_->outgoing.assign(bytes, bytes + count);
    if (!state_->StartWrite(error)) {
        io.error = static_cast<int>(error);
        return false;
    }
    io.transferred = count;
    return true;
}

}  // namespace tarvex
