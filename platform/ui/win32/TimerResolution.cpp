#include "platform/ui/win32/TimerResolution.h"

#include "platform/WindowsHeaders.h"

#include <timeapi.h>

namespace tarvex::platform {
namespace {

// From Windows 11 a process whose windows are minimised, fully covered or
// otherwise out of sight may have its timer resolution request ignored
// unless it asks for it to be honoured: PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION
// in the control mask and clear in the state mask ("always honor timer
// resolution requests"). The panel's 20 ms tick must keep its period when
// the operator looks at another window. A system before Windows 11 may
// refuse the flag; its timers follow the request anyway. What the flag
// leaves is the quality of service of a window out of sight ("Low": on
// battery, the most efficient processor speed), which slows the work of a
// tick but not its timer.
// https://learn.microsoft.com/windows/win32/api/processthreadsapi/nf-processthreadsapi-setprocessinformation
// https://learn.microsoft.com/windows/win32/api/processthreadsapi/ns-processthreadsapi-process_power_throttling_state
// https://learn.microsoft.com/windows/win32/procthread/quality-of-service
bool HonourTimerResolutionWhenHidden() noexcept {
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
    state.StateMask = 0;
    return ::SetProcessInformation(::GetCurrentProcess(), ProcessPowerThrottling, &state,
                                   sizeof state) != FALSE;
}

}  // namespace

// "Call this function immediately before using timer services, and call the
// timeEndPeriod function immediately after you are finished"; from Windows
// 10 version 2004 the resolution one process asks for no longer affects the
// timers of the others, and from Windows 11 a process whose windows are
// hidden or minimized may be given less.
// https://learn.microsoft.com/windows/win32/api/timeapi/nf-timeapi-timebeginperiod
TimerResolution::TimerResolution() noexcept
    : honouredWhenHidden_(HonourTimerResolutionWhenHidden()) {
    constexpr UINT kWantedMs = 1;
    if (::timeBeginPeriod(kWantedMs) == TIMERR_NOERROR) {
        period_ = kWantedMs;
    }
}

// "You must match each call to timeBeginPeriod with a call to timeEndPeriod,
// specifying the same minimum resolution in both calls."
// https://learn.microsoft.com/windows/win32/api/timeapi/nf-timeapi-timeendperiod
TimerResolution::~TimerResolution() {
    if (period_ != 0) {
        ::timeEndPeriod(period_);
    }
}

}  // namespace tarvex::platform
