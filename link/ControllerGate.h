// Which controller the operator's commands are meant for. Port names are
// reused and lines come and go, so a port that opens may lead to another
// controller than the one the commands were given for: an adapter plugged in
// after another, a virtual controller replaced by another under the same
// name, or the same engine after a loss long enough for it to have stopped on
// its own. The gate decides at every open whether the commands may go on, and
// holds them back from a new controller until the panel has locked again for
// it (mode and throttle 0, "Enable Ctrl" shown).
//
// A controller can also change behind a port that stays open: the cable
// moved at the far end to another engine, or the controller restarted after
// a power loss. Its sign is silence, so a line that has sent no valid frame
// for longer than kSilenceLimit is held the same way.
//
// Every hold has a number, and only the hold the panel has answered is
// released: a notice of an earlier hold, handled late, never releases a
// later one.
//
// Threads: every call is made with the port lock held (by the worker as it
// opens or loses the line, by the UI thread as it changes the chosen name,
// sends or locks again), so the gate needs no lock of its own.
#pragma once

#include <chrono>
#include <cstdint>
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

    // An open line silent for longer than this may lead to another
    // controller (the moment its readouts turn grey).
    static constexpr std::chrono::milliseconds kSilenceLimit{2000};

    // Why the commands are held; the panel locks again for either, and keeps
    // the last readouts (greyed) only for a silence.
    enum class HoldCause : std::uint8_t { NewController = 1, Silence = 2 };

    // The chosen name changed: whatever opens next is a new controller.
    void NameChosen() noexcept;

    // The open line was lost at `at` (a hang-up, a read error, the name
    // leaving the list).
    void LineLost(Clock::time_point at) noexcept;

    // A port for the chosen name was opened at `at`; `identity` is what its
    // adapter proves of itself (platform/sys/AdapterIdentity.h). True when it
    // continues the controller before: the same adapter, proven by its
    // identity, back within kSameAdapterGrace of the loss. Otherwise the
    // commands are held (under a new HoldNumber) until Release.
    [[nodiscard]] bool Opened(const std::optional<std::string>& identity, Clock::time_point at);

    // The open line has been silent for longer than kSilenceLimit: the
    // commands are held as for a new controller. Returns the hold's number.
    [[nodiscard]] std::uint32_t HoldForSilence() noexcept;

    // True while the controller has not been locked for: nothing may be sent
    // to it.
    [[nodiscard]] bool Held() const noexcept { return held_; }

    // The number of the latest hold (0 before the first).
    [[nodiscard]] std::uint32_t HoldNumber() const noexcept { return holdNumber_; }

    // The panel has locked again for hold `number`; when that is the latest
    // hold, the controller now hears what the panel sends. True when released.
    bool Release(std::uint32_t number) noexcept;

  private:
    std::uint32_t Hold() noexcept;

    std::optional<std::string> identity_;  // of the adapter last opened
    std::optional<Clock::time_point> lostAt_;
    bool nameChosen_ = true;  // nothing opened yet for the chosen name
    bool held_ = false;
    std::uint32_t holdNumber_ = 0;
};

}  // namespace tarvex
