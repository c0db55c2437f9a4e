#include "link/ControllerGate.h"

namespace tarvex {

void ControllerGate::NameChosen() noexcept {
    nameChosen_ = true;
    lostAt_.reset();
}

void ControllerGate::LineLost(Clock::time_point at) noexcept {
    if (!lostAt_) {
        lostAt_ = at;
    }
}

bool ControllerGate::Opened(const std::optional<std::string>& identity, Clock::time_point at) {
    const bool sameAdapter = identity && identity_ && *identity == *identity_;
    const bool backInTime = lostAt_ && at >= *lostAt_ && at - *lostAt_ <= kSameAdapterGrace;
    const bool continues = !nameChosen_ && sameAdapter && backInTime;
    identity_ = identity;
    lostAt_.reset();
    nameChosen_ = false;
    if (!continues) {
        [[maybe_unused]] const std::uint32_t number = Hold();
    }
    return continues;
}

std::uint32_t ControllerGate::Hold() noexcept {
    held_ = true;
    // Zero stays "no hold yet", also after the count wraps.
    holdNumber_ = holdNumber_ == UINT32_MAX ? 1 : holdNumber_ + 1;
    return holdNumber_;
}

bool ControllerGate::Release(std::uint32_t number) noexcept {
    if (!held_ || number != holdNumber_) {
        return false;
    }
    held_ = false;
    return true;
}

}  // namespace tarvex
