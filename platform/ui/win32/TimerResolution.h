// The system timer's resolution while the program runs. Windows' default
// is 15.6 ms, and a window timer ticks on the next interrupt after its
// period: SetTimer(20) would tick about every 31 ms. Kept apart because it
// is the one user of the multimedia timer API (winmm).
#pragma once

namespace tarvex::platform {

// Asks for a 1 ms timer resolution for as long as it lives (timeBeginPeriod
// and its matching timeEndPeriod). Since Windows 10 version 2004 the
// setting counts for the process that asked alone, so each program must ask
// for its own; from Windows 11 the process also asks that it be kept while
// its windows are minimised or covered (SetProcessInformation,
// ProcessPowerThrottling), which stays in force for the process's life.
class TimerResolution {
  public:
    TimerResolution() noexcept;
    ~TimerResolution();
    TimerResolution(const TimerResolution&) = delete;
    TimerResolution& operator=(const TimerResolution&) = delete;

    // The resolution granted in milliseconds, or 0 when the request failed.
    [[nodiscard]] unsigned PeriodMs() const noexcept { return period_; }
    // Whether the system took the request that the resolution be kept while
    // the process is out of sight (false where the system does not know it;
    // systems before Windows 11 keep the resolution anyway).
    [[nodiscard]] bool HonouredWhenHidden() const noexcept { return honouredWhenHidden_; }

  private:
    bool honouredWhenHidden_ = false;
    unsigned period_ = 0;
};

}  // namespace tarvex::platform
