// Hands each telemetry frame's record from the thread that decodes it (the
// link worker) to the thread that records it (the panel's). The panel is told
// of new telemetry once per read, which may have completed several frames;
// the worker alone sees the record as it stands after each one, so it copies
// it here, and the panel takes the copies at its next update. Closed, it
// costs the worker one atomic load per frame.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "record/RecordRow.h"

namespace tarvex {

namespace record {

struct TappedFrame {
    TelemetrySample sample;
    std::chrono::steady_clock::time_point received;  // for the time since the start
};

class FrameTap {
  public:
    // At most `capacity` frames wait for the panel; later ones are counted
    // as dropped until it takes them.
    explicit FrameTap(std::size_t capacity = 4096);
    FrameTap(const FrameTap&) = delete;
    FrameTap& operator=(const FrameTap&) = delete;

    // The panel's thread: collecting on or off. Turning it off drops what
    // waits.
    void Open();
    void Close();
    [[nodiscard]] bool IsOpen() const noexcept { return open_.load(std::memory_order_acquire); }

    // The worker, right after the record accepted a frame of `frameType`.
    void Add(const EcuLink& link, std::uint8_t frameType);

    // The panel's thread: the frames since the last call, oldest first, and
    // how many were dropped since the last call.
    std::vector<TappedFrame> Take(std::uint64_t* dropped);

  private:
    const std::size_t capacity_;
    std::atomic<bool> open_{false};
    std::mutex mutex_;  // guards the two below
    std::vector<TappedFrame> frames_;
    std::uint64_t dropped_ = 0;
};

}  // namespace record

}  // namespace tarvex
