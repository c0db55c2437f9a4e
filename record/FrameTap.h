// Hands each telemetry frame's record from the thread that decodes it (the
// link worker) to the thread that records it (the panel's). The panel is told
// of new telemetry once per read, which may have completed several frames;
// the worker alone sees the record as it stands after each one, so it copies
// it here, and the panel takes the copies at its next update. Closed, it
// costs the worker one atomic load per frame.
//
// Each copy carries the time its frame's last byte arrived and the commands
// the panel had last sent by then. A read returns all the bytes that came
// since the last one, so the time of the read is when its last byte had
// arrived at the latest; a frame followed by n more bytes in that read ended
// n byte times earlier on a line that carries them back to back. The transmit
// tick notes here what each of its mode frames said and when it went out.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "record/RecordRow.h"

namespace tarvex {

namespace record {

// One byte on the line: a start bit, eight data bits, a parity bit and a
// stop bit at 9600 baud.
inline constexpr std::chrono::nanoseconds kLineByteTime{11LL * 1'000'000'000LL / 9600};

struct TappedFrame {
    TelemetrySample sample;  // its utc: when the frame's last byte arrived
    std::chrono::steady_clock::time_point
        received;                   // the same moment, for the time since the start
    std::uint8_t modeCmd = 0;       // what the last mode frame sent before then said
    std::uint16_t throttleCmd = 0;  // (0 and 0 when none had been sent)
};

class FrameTap {
  public:
    using SteadyTime = std::chrono::steady_clock::time_point;
    using SystemTime = std::chrono::system_clock::time_point;

    // At most `capacity` frames wait for the panel; later ones are counted
    // as dropped until it takes them.
    explicit FrameTap(std::size_t capacity = 4096);
    FrameTap(const FrameTap&) = delete;
    FrameTap& operator=(const FrameTap&) = delete;

    // The panel's thread: collecting on or off. Opening drops what waited
    // from before; after closing, what waits can still be taken once.
    void Open();
    void Close();
    [[nodiscard]] bool IsOpen() const noexcept { return open_.load(std::memory_order_acquire); }

    // The worker, right after the record accepted a frame of `frameType`
    // whose last byte was followed by `bytesAfter` more in the read made at
    // `readSteady` (the same moment on the system clock: `readUtc`). Times
    // never go back from one frame to the next.
    void Add(const EcuLink& link, std::uint8_t frameType, SteadyTime readSteady, SystemTime readUtc,
             std::size_t bytesAfter);

    // The transmit tick, right after it wrote `count` bytes of command
    // frames: a mode frame among them is what the panel sends from now on.
    void NoteSent(SteadyTime when, const std::uint8_t* frames, std::size_t count);

    // The panel's thread: the frames since the last call, oldest first, and
    // how many were dropped since the last call.
    std::vector<TappedFrame> Take(std::uint64_t* dropped);

  private:
    struct Sent {
        SteadyTime when{};
        std::uint8_t mode = 0;
        std::uint16_t throttle = 0;
    };
    // Longer than the line time of the largest read (512 bytes, under 0.6 s)
    // and its poll period, in 20 ms ticks.
    static constexpr std::size_t kSentKept = 64;

    // With the lock held: the frame's commands, from the last mode frame sent
    // at or before `at`.
    void CommandsAt(SteadyTime at, TappedFrame& frame) const;

    const std::size_t capacity_;
    std::atomic<bool> open_{false};
    std::mutex mutex_;  // guards everything below
    std::vector<TappedFrame> frames_;
    std::uint64_t dropped_ = 0;
    SteadyTime lastSteady_{};
    SystemTime lastUtc_{};
    std::array<Sent, kSentKept> sent_{};
    std::size_t sentCount_ = 0;  // all noted; the newest is at (sentCount_ - 1) % kSentKept
};

}  // namespace record

}  // namespace tarvex
