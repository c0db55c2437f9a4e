// What Windows' answer to opening a COM port means for the operator, and
// which ports have only just appeared. Kept apart from the port so that the
// mapping is plain code, tested as a table without a device.
#pragma once

#include "platform/WindowsHeaders.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/sys/SerialPort.h"

namespace tarvex {

// For this long after a port first appears in the list, a refused open
// means its driver is still starting, not that another program holds it.
inline constexpr std::chrono::seconds kPortSettlingTime{1};

// The meaning of the error `code` of CreateFile on a COM port. A device
// that is gone answers in several ways, all NotFound; "access denied" is
// another program's hold (InUse), except on a port that `justAppeared`.
[[nodiscard]] OpenError OpenErrorOf(DWORD code, bool justAppeared) noexcept;

// When each listed port was first seen. Ports of the first listing count as
// present since long ago: they did not just appear.
class PortArrivals {
  public:
    using Clock = std::chrono::steady_clock;

    // Takes a new listing seen at `now`: new names are noted, names no
    // longer listed are forgotten.
    void Listed(const std::vector<std::string>& names, Clock::time_point now);

    [[nodiscard]] bool JustAppeared(const std::string& name, Clock::time_point now) const;

  private:
    bool listedBefore_ = false;
    std::map<std::string, Clock::time_point> firstSeen_;
};

// The program's own record, shared by the list (UI thread) and the opens
// (the worker).
void NoteListedPorts(const std::vector<std::string>& names);
[[nodiscard]] bool PortJustAppeared(const std::string& name);

}  // namespace tarvex
