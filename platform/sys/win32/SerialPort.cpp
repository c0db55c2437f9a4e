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
#include "platform/sys/win32/UniqueHandle.h"

namespace tarvex {

namespace {

// A read asks only for bytes that are already waiting, so it finishes at
// once; this bound only matters when a driver holds it back.
constexpr DWORD kReadCompletionMs = 100;
// A tick writes at most 8 bytes every 20 ms, which leave the line in under
// 10 ms at 9600 baud; a write still running after this is cancelled.
constexpr DWORD kWriteDrainMs = 250;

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

OpenError ClassifyOpenError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
            return OpenError::NotFound;
        // A port that another program holds answers "access denied".
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return OpenError::InUse;
        default:
            return OpenError::Other;
    }
}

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
    std::vector<std::uint8_t> outgoing;  // the bytes of the write in progress
    bool writePending = false;

    // Waits up to `ms` for the operation on `block` to end, cancels it when
    // it has not, and in every case returns only once it has ended.
    bool Finish(OVERLAPPED& block, DWORD ms, DWORD& transferred) noexcept {
        if (::WaitForSingleObject(block.hEvent, ms) != WAIT_OBJECT_0) {
            ::CancelIoEx(port.Get(), &block);
        }
        transferred = 0;
        if (::GetOverlappedResult(port.Get(), &block, &transferred, TRUE)) {
            return true;
        }
        // A cancelled operation still reports what it moved.
        return ::GetLastError() == ERROR_OPERATION_ABORTED;
    }

    void FinishWrite() noexcept {
        if (writePending) {
            DWORD ignored = 0;
            Finish(write.block, kWriteDrainMs, ignored);
            writePending = false;
        }
    }

    ~State() { FinishWrite(); }
};

SerialPort::SerialPort(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}

SerialPort::~SerialPort() = default;

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& path, OpenError* error,
                                             int* systemError) {
    auto state = std::make_unique<State>();
    if (!state->read.event || !state->write.event) {
        return Fail(error, systemError, OpenError::Other, ::GetLastError());
    }
    // Share mode 0: no other open of the port while this one lasts.
    state->port.Reset(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (!state->port) {
        const DWORD code = ::GetLastError();
        return Fail(error, systemError, ClassifyOpenError(code), code);
    }
    // Only a communications device has a settings block.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(state->port.Get(), &dcb)) {
        return Fail(error, systemError, OpenError::NotATerminal, ::GetLastError());
    }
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
    return ::GetCommState(port, &now) && now.BaudRate == dcb.BaudRate &&
           now.ByteSize == dcb.ByteSize && now.Parity == dcb.Parity && now.StopBits == dcb.StopBits;
}

bool SerialPort::PollStatus(std::size_t& waiting) {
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

bool SerialPort::Read(std::uint8_t* buffer, std::size_t capacity, IoContext& io) {
    io = IoContext{};
    if (capacity == 0) {
        return true;
    }
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, MAXDWORD));
    OVERLAPPED* block = state_->read.Fresh();
    if (!::ReadFile(state_->port.Get(), buffer, wanted, nullptr, block) &&
        ::GetLastError() != ERROR_IO_PENDING) {
        io.error = static_cast<int>(::GetLastError());
        return false;
    }
    DWORD got = 0;
    if (!state_->Finish(*block, kReadCompletionMs, got)) {
        io.error = static_cast<int>(::GetLastError());
        return false;
    }
    io.transferred = got;
    return true;
}

bool SerialPort::Write(const std::uint8_t* bytes, std::size_t count, IoContext& io) {
    io = IoContext{};
    // The block and the bytes of the previous write are reused only once it
    // has ended.
    state_->FinishWrite();
    if (count == 0) {
        return true;
    }
    if (count > MAXDWORD) {
        io.error = ERROR_INVALID_PARAMETER;
        return false;
    }
    state_->outgoing.assign(bytes, bytes + count);
    OVERLAPPED* block = state_->write.Fresh();
    const DWORD size = static_cast<DWORD>(count);
    if (::WriteFile(state_->port.Get(), state_->outgoing.data(), size, nullptr, block)) {
        DWORD put = 0;
        ::GetOverlappedResult(state_->port.Get(), block, &put, FALSE);
        io.transferred = put;
        return put == size;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_IO_PENDING) {
        io.error = static_cast<int>(error);
        return false;
    }
    // Handed to the port; its completion is not awaited here.
    state_->writePending = true;
    io.transferred = count;
    return true;
}

}  // namespace tarvex
