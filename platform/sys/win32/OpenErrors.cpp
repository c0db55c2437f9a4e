#include "platform/sys/win32/OpenErrors.h"

#include <algorithm>
#include <iterator>
#include <mutex>

namespace tarvex {

namespace {

// ERROR_NO_SUCH_DEVICE (433), "A device which does not exist was specified",
// under its number: not every header of the API names it.
constexpr DWORD kNoSuchDevice = 433;

struct ErrorMeaning {
    DWORD code;
    OpenError meaning;
};

// System error codes: https://learn.microsoft.com/windows/win32/debug/system-error-codes
// A USB adapter pulled out while its port is being opened answers with any
// of the "gone" codes, depending on how far its removal has got: the name
// unknown, the device not connected or removed, or a general failure of the
// device it reached.
constexpr ErrorMeaning kMeanings[] = {
    {ERROR_FILE_NOT_FOUND, OpenError::NotFound},
    {ERROR_PATH_NOT_FOUND, OpenError::NotFound},
    {ERROR_INVALID_NAME, OpenError::NotFound},
    {ERROR_BAD_UNIT, OpenError::NotFound},
    {ERROR_DEV_NOT_EXIST, OpenError::NotFound},
    {ERROR_DEVICE_NOT_CONNECTED, OpenError::NotFound},
    {ERROR_DEVICE_REMOVED, OpenError::NotFound},
    {ERROR_GEN_FAILURE, OpenError::NotFound},
    {kNoSuchDevice, OpenError::NotFound},
    // A COM port is opened without sharing: another program's open of it
    // answers "access denied" (or, from some drivers, "in use").
    {ERROR_ACCESS_DENIED, OpenError::InUse},
    {ERROR_SHARING_VIOLATION, OpenError::InUse},
    {ERROR_BUSY, OpenError::InUse},
};

}  // namespace

OpenError OpenErrorOf(DWORD code, bool justAppeared) noexcept {
    // While a new adapter's driver starts, its port is listed before it can
    // be opened, and the open is refused meanwhile.
    if (code == ERROR_ACCESS_DENIED && justAppeared) {
        return OpenError::NotFound;
    }
    const auto* found = std::find_if(std::begin(kMeanings), std::end(kMeanings),
                                     [code](const ErrorMeaning& m) { return m.code == code; });
    return found != std::end(kMeanings) ? found->meaning : OpenError::Other;
}

void PortArrivals::Listed(const std::vector<std::string>& names, Clock::time_point now) {
    const Clock::time_point seen = listedBefore_ ? now : Clock::time_point::min();
    std::map<std::string, Clock::time_point> next;
    for (const std::string& name : names) {
        const auto known = firstSeen_.find(name);
        next.emplace(name, known != firstSeen_.end() ? known->second : seen);
    }
    firstSeen_ = std::move(next);
    listedBefore_ = true;
}

bool PortArrivals::JustAppeared(const std::string& name, Clock::time_point now) const {
    const auto known = firstSeen_.find(name);
    return known != firstSeen_.end() && known->second != Clock::time_point::min() &&
           now - known->second < kPortSettlingTime;
}

namespace {

struct SharedArrivals {
    std::mutex mutex;
    PortArrivals arrivals;
};

SharedArrivals& Arrivals() {
    static SharedArrivals shared;
    return shared;
}

}  // namespace

void NoteListedPorts(const std::vector<std::string>& names) {
    SharedArrivals& shared = Arrivals();
    const std::lock_guard lock(shared.mutex);
    shared.arrivals.Listed(names, PortArrivals::Clock::now());
}

bool PortJustAppeared(const std::string& name) {
    SharedArrivals& shared = Arrivals();
    const std::lock_guard lock(shared.mutex);
    return shared.arrivals.JustAppeared(name, PortArrivals::Clock::now());
}

}  // namespace tarvex
