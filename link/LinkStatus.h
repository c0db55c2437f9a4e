// What the link is doing, for the operator: whether the chosen port is open,
// why it could not be opened, whether telemetry arrives and how fast.
//
// The worker writes the state, the UI thread reads it; the hand-over is a few
// atomics and a posted WM_LINK_STATUS, so the UI never takes the port lock to
// read it and the worker never waits for the UI. Changes of the phase are
// made with the port lock held (by the worker as it opens or loses the port,
// by the UI thread as it changes the chosen name), so the phase always
// belongs to the name chosen when it was written.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/sys/SerialPort.h"
#include "platform/ui/WinTypes.h"

namespace tarvex {

// Posted to the owner when the link's state changed, and once a second
// while the worker runs; wParam and lParam are 0, the handler reads the
// owner's LinkStatus.
inline constexpr UINT WM_LINK_STATUS = WM_USER + 2;

namespace link_status {

using Clock = std::chrono::steady_clock;

// How often the line is refreshed while nothing changes.
inline constexpr std::chrono::milliseconds kReportPeriod{1000};
// Telemetry older than this is stale: its readouts are greyed.
inline constexpr std::chrono::milliseconds kStaleAfter{2000};

enum class Phase : std::uint8_t {
    Opening,     // a name is chosen, no open attempt for it has ended yet
    OpenFailed,  // the last open attempt failed
    Gone,        // the open port hung up (unplugged adapter, ended line)
    Open,        // the port is open; `receiving` once a valid frame came
};

struct Snapshot {
    Phase phase = Phase::Opening;
    bool receiving = false;  // a valid frame arrived since the port was opened
    OpenError openError = OpenError::None;
    int systemError = 0;                         // system error behind an open failure
    std::uint32_t framesLastSecond = 0;          // as of the worker's last report
    std::optional<Clock::time_point> lastFrame;  // on any port, since start
};

class LinkStatus {
  public:
    // With the port lock held. Each returns true when the phase changed.
    bool SetOpening() noexcept { return Store(Pack(Phase::Opening, false, OpenError::None, 0)); }
    bool SetOpenFailed(OpenError why, int systemError) noexcept {
        return Store(Pack(Phase::OpenFailed, false, why, systemError));
    }
    bool SetGone() noexcept { return Store(Pack(Phase::Gone, false, OpenError::None, 0)); }
    bool SetOpen() noexcept { return Store(Pack(Phase::Open, false, OpenError::None, 0)); }

    // Worker, without the lock: valid frames arrived at `at`. True when they
    // are the first since the port was opened. A name changed meanwhile has
    // set the phase to Opening, and then nothing is marked: the frames came
    // from the port that was left.
    bool FramesArrived(Clock::time_point at) noexcept;

    // Worker: the number of valid frames in the last second.
    void SetFramesLastSecond(std::uint32_t frames) noexcept {
        framesLastSecond_.store(frames, std::memory_order_relaxed);
    }

    // Any thread.
    [[nodiscard]] Snapshot Read() const noexcept;

  private:
    static std::uint64_t Pack(Phase phase, bool receiving, OpenError why, int systemError) noexcept;
    bool Store(std::uint64_t word) noexcept {
        return word_.exchange(word, std::memory_order_release) != word;
    }

    std::atomic<std::uint64_t> word_{0};
    std::atomic<std::uint32_t> framesLastSecond_{0};
    std::atomic<Clock::rep> lastFrame_{0};
    std::atomic<bool> anyFrame_{false};
};

// The worker's own bookkeeping between two reports: the frames of its polls
// in the last second, and when a report is due. Used by the worker thread
// alone; times are passed in so that the rules can be checked without one.
class Reporter {
  public:
    explicit Reporter(Clock::time_point now) : lastReport_(now) {}

    // A poll at `now` delivered `frames` valid frames (not 0). True when
    // they end a stale spell, which the operator must see at once.
    bool AddFrames(std::uint32_t frames, Clock::time_point now) noexcept;

    // A newly opened port starts its rate from nothing.
    void ForgetFrames() noexcept { batches_.fill(Batch{}); }

    // Valid frames delivered within the second before `now`.
    [[nodiscard]] std::uint32_t FramesInLastSecond(Clock::time_point now) const noexcept;

    // True when a report is due at `now`: a second after the last one, or
    // when the last frame has just become stale. Call Reported when it is sent.
    [[nodiscard]] bool Due(Clock::time_point now) const noexcept;
    void Reported(Clock::time_point now) noexcept;

  private:
    struct Batch {
        Clock::time_point at;
        std::uint32_t frames;
    };
    // Polls come every 50 ms, so a second holds about 20 of them; the ring
    // has room for many more.
    std::array<Batch, 64> batches_{};
    std::size_t next_ = 0;
    Clock::time_point lastReport_;
    std::optional<Clock::time_point> lastFrame_;
    bool staleReported_ = false;
};

// The text of the status line for the chosen port `name`, by precedence: no
// port listed and none chosen; an open failure; a lost port; waiting; the
// frame rate; how long telemetry has been missing. A chosen port that is no
// longer listed is told as unplugged, never as "No serial port found".
// `controlReleased`: the panel has let go of the engine (locked again, as
// after a silence of over two seconds); a silent line then says so.
[[nodiscard]] std::string StatusText(bool portListEmpty, const std::string& name,
                                     const Snapshot& status, Clock::time_point now,
                                     bool controlReleased);

// The longest text the line can show for `name` (used to size its font).
[[nodiscard]] std::string LongestStatusText(const std::string& name);

// True unless telemetry is live: the port is open and a valid frame from it
// arrived within kStaleAfter. The readouts are then greyed and the status
// line drawn in red.
[[nodiscard]] bool TelemetryStale(const Snapshot& status, Clock::time_point now);

}  // namespace link_status

using tarvex::link_status::LinkStatus;

}  // namespace tarvex
