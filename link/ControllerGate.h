// Which controller the operator's commands are meant for. Port names are
// reused and lines come and go, so a port that opens may lead to another
// controller than the one the commands were given for: an adapter plugged in
// after another, a virtual controller replaced by another under the same
// name, or the same engine after a loss long enough for it to have stopped on
// its own. The gate decides at every open whether the commands may go on, and
// holds them back from a new controller until the panel has locked again for
// it (mode and throttle 0, "Enable Ctrl" shown).
//
// Threads: every call is made with the port lock held (by the worker as it
// opens or loses the line, by the UI thread as it changes the chosen name,
// sends or locks again), so the gate needs no lock of its own.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/sys/Trace.h"

namespace tarvex {

class ControllerGate {
  public:
    using Clock = std::chrono::steady_clock;

    // The same adapter back within this time of its loss is the same
    // controller, still under its operator's commands.
    static constexpr std::chrono::seconds kSameAdapterGrace{3};

    // The chosen name changed: whatever opens next is a new controller.
    void NameChosen() noexcept;

    // The open line was lost at `at` (a hang-up, a read error, the name
    // leaving the list).
    void LineLost(Clock::time_point at) noexcept;

    // A port for the chosen name was opened at `at`; `identity` is what its
    // adapter proves of itself (platform/sys/AdapterIdentity.h). True when it
    // continues the controller before: the same adapter, proven by its
    // identity, back within kSameAdapterGrace of the loss. Otherwise the
    // commands are held until Release.
    [[nodiscard]] bool Opened(const std::optional<std::string>& identity, Clock::time_point at);

    // True while the controller just opened has not been locked for: nothing
    // may be sent to it.
    [[nodiscard]] bool Held() const noexcept { return held_; }

    // The panel has locked again for the new controller; from now on it hears
    // what the panel sends.
    void Release() noexcept {
        held_ = false;
        trace::Say("gate", "released: the panel has locked again for this controller");
    }

  private:
    std::optional<std::string> identity_;  // of the adapter last opened
    std::optional<Clock::time_point> lostAt_;
    bool nameChosen_ = true;  // nothing opened yet for the chosen name
    bool held_ = false;
};

}  // namespace tarvex
