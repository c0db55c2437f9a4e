// Notice of changes in folders of device nodes, through inotify. Kept apart
// because it is the one piece that waits on the kernel for file-system
// events: its own thread sleeps in poll() until an entry appears or goes, so
// nothing runs while nothing changes.
//
// On Windows the system itself tells every top-level window that its set of
// devices changed (WM_DEVICECHANGE with DBT_DEVNODES_CHANGED), so there the
// watch has nothing to do: it watches nothing and never calls back.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include "platform/posix/UniqueFd.h"
#endif

namespace tarvex {

class DeviceWatch {
  public:
    static constexpr std::chrono::milliseconds kDefaultQuietPeriod{250};

    // Watches each folder for entries created, deleted or moved in or out,
    // and for the folder itself going away. A folder that goes away is
    // followed: the watch waits in the nearest folder above it that still
    // exists and takes the folder up again as soon as it is created anew
    // (with a notice, since it may already hold entries). `onChange` runs on
    // the watch's own thread and says nothing of what changed: at once for
    // the first change after a quiet time, then at most once per
    // `quietPeriod`, for all the changes seen meanwhile. Another user
    // creating pseudo-terminals thousands of times a second must not make
    // the port list be read as often. Folders that do not exist when the
    // watch starts are skipped; Watching() tells whether any is watched.
    DeviceWatch(const std::vector<std::string>& folders, std::function<void()> onChange,
                std::chrono::milliseconds quietPeriod = kDefaultQuietPeriod);
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;
    // Wakes the thread and waits for its end; `onChange` is not called after.
    ~DeviceWatch();

#ifndef _WIN32
    [[nodiscard]] bool Watching() const noexcept {
        return !followed_.empty();
    }
#else
    [[nodiscard]] bool Watching() const noexcept {
        return false;
    }
#endif

#ifndef _WIN32
  private:
    // One folder and where the watch for it sits now: on the folder itself,
    // or on the nearest existing folder above it while it is gone.
    struct Followed {
        std::string folder;
        std::string watchedPath;
        int descriptor = -1;
    };

    void Run();
    // Waits `timeoutMs` unless the destructor wakes the thread first; false
    // then (or when waiting failed).
    bool SleepUnlessEnded(int timeoutMs);
    // Reads every pending event; false when the inotify descriptor failed.
    // `changed` is set when an event concerns a followed folder's entries
    // or the folder itself, `moved` when a watch must be placed anew.
    bool DrainEvents(bool& changed, bool& moved);
    // Places each watch on its folder or the nearest existing folder above
    // it; true when some folder is now watched directly that was not.
    bool PlaceWatches();
    void Unwatch(Followed& followed);

    std::function<void()> onChange_;
    std::chrono::milliseconds quietPeriod_;
    UniqueFd inotify_;
    UniqueFd wake_;  // eventfd written by the destructor
    std::vector<Followed> followed_;
    std::thread thread_;
#endif
};

}  // namespace tarvex
