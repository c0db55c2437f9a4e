// An open serial device: opened exclusively and non-blocking, with a status
// poll that tells how many received bytes wait and notices a device that has
// gone, and reads and writes that never wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/LineSettings.h"

#ifndef _WIN32
#include "platform/posix/UniqueFd.h"
#endif

namespace tarvex {

// The context of one kind of I/O on a port (reads or writes): what the last
// operation transferred and, when it failed, why. Operations finish before
// they return, so a context is free for reuse as soon as the call is done.
struct IoContext {
    std::size_t transferred = 0;
    int error = 0;
};

// A terminal's device number (dev_t on POSIX).
using TerminalNumber = std::uint64_t;

enum class OpenError { None, NotFound, InUse, AccessDenied, NotATerminal, Other };

class SerialPort {
  public:
    // Opens `path` for reading and writing, non-blocking, without making it
    // the controlling terminal, and locks it for this process alone. Returns
    // nothing when the device is missing, in use elsewhere or not a terminal;
    // `error` (when given) says which, and `systemError` (when given) the
    // system's error number behind it, so that the operator can be told the
    // system's own words.
    [[nodiscard]] static std::unique_ptr<SerialPort> Open(const std::string& path,
                                                          OpenError* error = nullptr,
                                                          int* systemError = nullptr);

    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    ~SerialPort();

    // The port's current settings. False when the port has none (it is not
    // a serial line) or has gone.
    [[nodiscard]] bool GetLineSettings(LineSettings& settings) const;
    // Applies `settings` to the port's settings block as read now (see
    // LineSettings.h), and checks that the port kept the speed and the
    // character format.
    [[nodiscard]] bool SetLineSettings(const LineSettings& settings);

    // Number of received bytes waiting. False once the device has gone
    // (hang-up, unplugged adapter): the port is of no further use.
    [[nodiscard]] bool PollStatus(std::size_t& waiting);

    // A terminal that has become a session's controlling terminal is no line
    // to a controller (a shell's terminal window took its number). The look
    // reads every process's status, so it is made in two steps: this one,
    // cheap, under the port lock, gives the line's device number when a look
    // is due (at most once a second); IsSessionsTerminal, slow, runs without
    // the lock. Always nothing on Windows, which has no controlling
    // terminals.
    [[nodiscard]] std::optional<TerminalNumber> SessionCheckDue();
    [[nodiscard]] static bool IsSessionsTerminal(TerminalNumber device);

    // Takes up to `capacity` bytes that are already waiting; never waits.
    // No data is success with io.transferred 0; false on a device error.
    [[nodiscard]] bool Read(std::uint8_t* buffer, std::size_t capacity, IoContext& io);

    // Hands `count` bytes to the device without waiting for them to leave,
    // all of them or none: a receiver reading frames must never get one cut
    // short with the next write's bytes after it. When the device's output
    // queue takes only a part, the rest is kept and goes out first, at the
    // next Write, before anything new, or at the close (for a few
    // milliseconds at most). A Write that finds such a rest still waiting
    // takes nothing new. True with io.transferred == count when the bytes
    // are taken (in part perhaps still kept); false with nothing taken when
    // the queue is full or the device failed (io.error says why).
    [[nodiscard]] bool Write(const std::uint8_t* bytes, std::size_t count, IoContext& io);

#ifdef _WIN32
  private:
    struct State;  // the port handle and its two overlapped blocks
    explicit SerialPort(std::unique_ptr<State> state) noexcept;

    std::unique_ptr<State> state_;
#else
    [[nodiscard]] int NativeHandle() const noexcept {
        return fd_.Get();
    }

  private:
    explicit SerialPort(UniqueFd fd) noexcept : fd_(std::move(fd)) {}

    // Writes until everything is taken or the device refuses; `done` counts
    // what was taken. The errno of the refusal, or 0.
    int WriteSome(const std::uint8_t* bytes, std::size_t count, std::size_t& done);
    // Sends what an earlier write left; true when nothing is left.
    bool FlushUnsent(int& error);
    // At the close: the rest of a write taken in part, for a few
    // milliseconds at most (the rest of a frame already begun on the line).
    void SendRestBeforeClose() noexcept;

    UniqueFd fd_;
    std::vector<std::uint8_t> unsent_;  // the rest of a write taken in part
    std::chrono::steady_clock::time_point nextSessionCheck_{};
#endif
};

}  // namespace tarvex
