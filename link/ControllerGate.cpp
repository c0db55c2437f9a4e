#include "link/ControllerGate.h"

#include "platform/sys/Trace.h"

namespace tarvex {

namespace {

// Why the controller just opened is held, for the trace.
const char* HeldBecause(bool nameChosen, bool sameAdapter) {
    if (nameChosen) {
        return "held: a port was just chosen";
    }
    if (!sameAdapter) {
        return "held: not the adapter that was lost, or it proves no identity";
    }
    return "held: back later than 3 s after the loss";
}

}  // namespace

void ControllerGate::NameChosen() noexcept {
    nameChosen_ = true;
    lostAt_.reset();
    trace::Say("gate", "port chosen: whatever opens next is a new controller");
}

void ControllerGate::LineLost(Clock::time_point at) noexcept {
    if (!lostAt_) {
        lostAt_ = at;
        trace::Say("gate", "line lost: the same adapter back within 3 s continues");
    }
}

bool ControllerGate::Opened(const std::optional<std::string>& identity, Clock::time_point at) {
    const bool sameAdapter = identity && identity_ && *identity == *identity_;
    const bool backInTime = lostAt_ && at >= *lostAt_ && at - *lostAt_ <= kSameAdapterGrace;
    const bool continues = !nameChosen_ && sameAdapter && backInTime;
    trace::Say("gate", continues ? "continues: the same adapter, back within 3 s"
                                 : HeldBecause(nameChosen_, sameAdapter));
    identity_ = identity;
    lostAt_.reset();
    nameChosen_ = false;
    if (!continues) {
        held_ = true;
    }
    return continues;
}

}  // namespace tarvex
