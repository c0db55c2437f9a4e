#include "link/LinkStatus.h"

#include "platform/sys/SystemError.h"

namespace tarvex {

namespace link_status {
namespace {

constexpr std::uint64_t kReceivingBit = 1U << 8;

Phase PhaseOf(std::uint64_t word) {
    return static_cast<Phase>(word & 0xFF);
}

std::string OpenFailureText(const std::string& name, OpenError why, int systemError) {
    switch (why) {
        case OpenError::AccessDenied:
            if (IsPermissionError(systemError)) {
                // Short enough to be shown whole, with a port name of the
                // longest shown, on the two lines the status line has at
                // 1024 x 600.
                return name + ": permission denied (join the dialout group, then log in again)";
            }
            // Refused by the link's own rules: not a terminal, or a console.
            return name + ": cannot open (not a serial port)";
        case OpenError::InUse:
            return name + ": in use by another program";
        case OpenError::NotFound:
            // The device behind the name is no longer there.
            return name + ": unplugged";
        default:
            return name + ": cannot open (" +
                   (systemError != 0 ? SystemErrorText(systemError)
                                     : std::string("unknown error")) +
                   ")";
    }
}

long long WholeSeconds(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

}  // namespace

std::uint64_t LinkStatus::Pack(Phase phase, bool receiving, OpenError why,
                               int systemError) noexcept {
    return static_cast<std::uint64_t>(phase) | (receiving ? kReceivingBit : 0) |
           (static_cast<std::uint64_t>(why) << 16) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(systemError)) << 32);
}

bool LinkStatus::FramesArrived(Clock::time_point at) noexcept {
    lastFrame_.store(at.time_since_epoch().count(), std::memory_order_relaxed);
    anyFrame_.store(true, std::memory_order_release);
    std::uint64_t expected = Pack(Phase::Open, false, OpenError::None, 0);
    return word_.compare_exchange_strong(expected, expected | kReceivingBit,
                                         std::memory_order_acq_rel);
}

Snapshot LinkStatus::Read() const noexcept {
    const std::uint64_t word = word_.load(std::memory_order_acquire);
    Snapshot s;
    s.phase = PhaseOf(word);
    s.receiving = (word & kReceivingBit) != 0;
    s.openError = static_cast<OpenError>((word >> 16) & 0xFF);
    s.systemError = static_cast<int>(static_cast<std::uint32_t>(word >> 32));
    s.framesLastSecond = framesLastSecond_.load(std::memory_order_relaxed);
    if (anyFrame_.load(std::memory_order_acquire)) {
        s.lastFrame =
            Clock::time_point(Clock::duration(lastFrame_.load(std::memory_order_relaxed)));
    }
    return s;
}

bool Reporter::AddFrames(std::uint32_t frames, Clock::time_point now) noexcept {
    batches_[next_] = Batch{now, frames};
    next_ = (next_ + 1) % batches_.size();
    const bool endsStaleSpell = staleReported_;
    lastFrame_ = now;
    staleReported_ = false;
    return endsStaleSpell;
}

std::uint32_t Reporter::FramesInLastSecond(Clock::time_point now) const noexcept {
    std::uint32_t total = 0;
    for (const Batch& batch : batches_) {
        if (batch.frames != 0 && now - batch.at < kReportPeriod && batch.at <= now) {
            total += batch.frames;
        }
    }
    return total;
}

bool Reporter::Due(Clock::time_point now) const noexcept {
    if (now - lastReport_ >= kReportPeriod) {
        return true;
    }
    return lastFrame_ && !staleReported_ && now - *lastFrame_ > kStaleAfter;
}

void Reporter::Reported(Clock::time_point now) noexcept {
    lastReport_ = now;
    if (lastFrame_ && now - *lastFrame_ > kStaleAfter) {
        staleReported_ = true;
    }
}

std::string StatusText(bool portListEmpty, const std::string& name, const Snapshot& status,
                       Clock::time_point now, bool controlReleased) {
    if (portListEmpty && name.empty()) {
        return "No serial port found";
    }
    switch (status.phase) {
        case Phase::Opening:
            return name + ": opening";
        case Phase::OpenFailed:
            return OpenFailureText(name, status.openError, status.systemError);
        case Phase::Gone:
            return name + ": unplugged";
        case Phase::Open:
            break;
    }
    if (!status.receiving || !status.lastFrame) {
        return name + ": open, waiting for telemetry";
    }
    const Clock::duration silent = now - *status.lastFrame;
    if (silent > kStaleAfter) {
        return name + ": no telemetry for " + std::to_string(WholeSeconds(silent)) + " s" +
               (controlReleased ? ", control released" : "");
    }
    return name + ": " + std::to_string(status.framesLastSecond) + " frames/s";
}

std::string LongestStatusText(const std::string& name) {
    return OpenFailureText(name, OpenError::AccessDenied, PermissionErrorCode());
}

bool TelemetryStale(const Snapshot& status, Clock::time_point now) {
    return status.phase != Phase::Open || !status.receiving || !status.lastFrame ||
           now - *status.lastFrame > kStaleAfter;
}

}  // namespace link_status

}  // namespace tarvex
