#include "record/FrameTap.h"

namespace tarvex {

namespace record {

FrameTap::FrameTap(std::size_t capacity) : capacity_(capacity) {}

void FrameTap::Open() {
    std::lock_guard lock(mutex_);
    frames_.clear();
    dropped_ = 0;
    open_.store(true, std::memory_order_release);
}

void FrameTap::Close() {
    open_.store(false, std::memory_order_release);
    std::lock_guard lock(mutex_);
    frames_.clear();
    dropped_ = 0;
}

void FrameTap::Add(const EcuLink& link, std::uint8_t frameType) {
    if (!IsOpen()) {
        return;
    }
    const auto now = std::chrono::system_clock::now();
    TappedFrame frame{SampleOf(link, frameType, std::chrono::floor<std::chrono::milliseconds>(now)),
                      std::chrono::steady_clock::now()};
    std::lock_guard lock(mutex_);
    if (!IsOpen()) {
        return;  // closed while the copy was made
    }
    if (frames_.size() >= capacity_) {
        ++dropped_;
        return;
    }
    frames_.push_back(frame);
}

std::vector<TappedFrame> FrameTap::Take(std::uint64_t* dropped) {
    std::vector<TappedFrame> taken;
    std::lock_guard lock(mutex_);
    taken.swap(frames_);
    *dropped = dropped_;
    dropped_ = 0;
    return taken;
}

}  // namespace record

}  // namespace tarvex
