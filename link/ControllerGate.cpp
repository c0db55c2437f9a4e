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
        held_ = true;
    }
    return continues;
}

}  // namespace tarvex
