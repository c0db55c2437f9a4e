#include "link/ControllerGate.h"

#include "platform/sys/Trace.h"

namespace tarvex {

namespace {

// Why the controller just opened is held, for the trace.
const char* HeldBecause(bool nameChosen, bool sameAdapter) {
    if (nameChosen) {
        return "a port was just chosen";
    }
    if (!sameAdapter) {
        return "not the adapter that was lost, or it proves no identity";
    }
    return "back later than 3 s after the loss";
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
    const char* why = HeldBecause(nameChosen_, sameAdapter);
    identity_ = identity;
    lostAt_.reset();
    nameChosen_ = false;
    if (continues) {
        trace::Say("gate", "continues: the same adapter, back within 3 s");
    } else {
        const std::uint32_t number = Hold();
        trace::Say("gate", "hold ", number, ": ", why);
    }
    return continues;
}

std::uint32_t ControllerGate::HoldForSilence() noexcept {
    const std::uint32_t number = Hold();
    trace::Say("gate", "hold ", number, ": no valid frame for over 2 s on the open line");
    return number;
}

std::uint32_t ControllerGate::Hold() noexcept {
    held_ = true;
    // Zero stays "no hold yet", also after the count wraps.
    holdNumber_ = holdNumber_ == UINT32_MAX ? 1 : holdNumber_ + 1;
    return holdNumber_;
}

bool ControllerGate::Release(std::uint32_t number) noexcept {
    if (!held_ || number != holdNumber_) {
        trace::Say("gate", "hold ", holdNumber_, " kept: the panel answered hold ", number);
        return false;
    }
    held_ = false;
    trace::Say("gate", "hold ", number,
               " released: the panel has locked again for this controller");
    return true;
}

}  // namespace tarvex
