// When an open line has been silent for too long. A controller can change
// behind a port that stays open (a cable moved at the far end, a controller
// restarted after a power loss), and its only sign on the line is silence:
// once per silent spell, counted from the open or the last valid frame, the
// link holds the commands as for a new controller. Times are passed in, so
// the rule is checked without a clock.
#pragma once

#include <chrono>

namespace tarvex {

class SilenceWatch {
  public:
    using Clock = std::chrono::steady_clock;

    SilenceWatch(Clock::time_point openedAt, Clock::duration limit) noexcept
        : lastSign_(openedAt), limit_(limit) {}

    // Valid frames arrived at `at`: the spell is over.
    void FramesArrived(Clock::time_point at) noexcept {
        lastSign_ = at;
        told_ = false;
    }

    // True once a spell: at the first call after the line has been silent for
    // longer than the limit.
    [[nodiscard]] bool SpellBegins(Clock::time_point now) noexcept {
        if (told_ || now - lastSign_ <= limit_) {
            return false;
        }
        told_ = true;
        return true;
    }

  private:
    Clock::time_point lastSign_;
    Clock::duration limit_;
    bool told_ = false;
};

}  // namespace tarvex
