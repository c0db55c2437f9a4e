#include "platform/ui/win32/TimerResolution.h"

#include "platform/WindowsHeaders.h"

#include <timeapi.h>

namespace tarvex::platform {

// "Call this function immediately before using timer services, and call the
// timeEndPeriod function immediately after you are finished"; from Windows
// 10 version 2004 the resolution one process asks for no longer affects the
// timers of the others, and from Windows 11 a process whose windows are
// hidden or minimized may be given less.
// https://learn.microsoft.com/windows/win32/api/timeapi/nf-timeapi-timebeginperiod
TimerResolution::TimerResolution() noexcept {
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
