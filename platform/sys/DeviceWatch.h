// Notice of changes in folders of device nodes, through inotify. Kept apart
// because it is the one piece that waits on the kernel for file-system
// events: its own thread sleeps in poll() until an entry appears or goes, so
// nothing runs while nothing changes.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/posix/UniqueFd.h"

class DeviceWatch {
  public:
    // Watches each folder for entries created, deleted or moved in or out,
    // and for the folder itself going away. `onChange` runs on the watch's
    // own thread, once for each burst of events, and says nothing of what
    // changed. Folders that cannot be watched are skipped; Watching() tells
    // whether any is.
    DeviceWatch(const std::vector<std::string>& folders, std::function<void()> onChange);
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;
    // Wakes the thread and waits for its end; `onChange` is not called after.
    ~DeviceWatch();

    [[nodiscard]] bool Watching() const noexcept { return watchCount_ > 0; }

  private:
    void Run();
    // Reads every pending event; false when the inotify descriptor failed.
    bool DrainEvents();

    std::function<void()> onChange_;
    UniqueFd inotify_;
    UniqueFd wake_;  // eventfd written by the destructor
    int watchCount_ = 0;
    std::thread thread_;
};
