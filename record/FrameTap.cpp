#include "record/FrameTap.h"

#include "protocol/WireCodes.h"

namespace tarvex {

namespace record {

namespace {

constexpr std::size_t kCommandFrameSize = 4;  // start mark, command, value, checksum

}  // namespace

FrameTap::FrameTap(std::size_t capacity) : capacity_(capacity) {}

void FrameTap::Open() {
    std::lock_guard lock(mutex_);
    frames_.clear();
    dropped_ = 0;
    open_.store(true, std::memory_order_release);
}

void FrameTap::Close() {
    std::lock_guard lock(mutex_);
    open_.store(false, std::memory_order_release);
}

void FrameTap::Add(const EcuLink& link, std::uint8_t frameType, SteadyTime readSteady,
                   SystemTime readUtc, std::size_t bytesAfter) {
    if (!IsOpen()) {
        return;
    }
    const auto back = kLineByteTime * static_cast<std::int64_t>(bytesAfter);
    TappedFrame frame;
    frame.sample = SampleOf(link, frameType, Utc{});
    std::lock_guard lock(mutex_);
    if (!IsOpen()) {
        return;  // closed while the copy was made
    }
    if (frames_.size() >= capacity_) {
        ++dropped_;
        return;
    }
    // A read that could not take all that waited (a stall) has frames that
    // came before the ones of the read before it ended; they keep the order
    // in which they were decoded.
    const SteadyTime steady = readSteady - back;
    if (steady > lastSteady_) {
        lastSteady_ = steady;
        lastUtc_ = readUtc - std::chrono::duration_cast<SystemTime::duration>(back);
    }
    frame.received = lastSteady_;
    frame.sample.utc = std::chrono::floor<std::chrono::milliseconds>(lastUtc_);
    CommandsAt(lastSteady_, frame);
    frames_.push_back(frame);
}

void FrameTap::NoteSent(SteadyTime when, const std::uint8_t* frames, std::size_t count) {
    for (std::size_t at = 0; at + kCommandFrameSize <= count; at += kCommandFrameSize) {
        const std::uint8_t command = frames[at + 1];
        if (command < wire::kModeCommand || command > wire::kModeCommandLast) {
            continue;
        }
        Sent sent;
        sent.when = when;
        sent.mode = static_cast<std::uint8_t>((command >> 2) & 0x03U);
        sent.throttle = static_cast<std::uint16_t>(((command & 0x03U) << 8) | frames[at + 2]);
        std::lock_guard lock(mutex_);
        sent_[sentCount_ % kSentKept] = sent;
        ++sentCount_;
    }
}

void FrameTap::CommandsAt(SteadyTime at, TappedFrame& frame) const {
    const std::size_t kept = sentCount_ < kSentKept ? sentCount_ : kSentKept;
    for (std::size_t back = 1; back <= kept; ++back) {
        const Sent& sent = sent_[(sentCount_ - back) % kSentKept];
        if (sent.when <= at) {
            frame.modeCmd = sent.mode;
            frame.throttleCmd = sent.throttle;
            return;
        }
    }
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
