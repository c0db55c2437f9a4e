#include "platform/sys/DeviceWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tarvex {

namespace {

// On a followed folder: its entries, and the folder itself going.
constexpr std::uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// On a folder above a missing one: only what could bring the missing one
// back, or take this one away.
constexpr std::uint32_t kAncestorMask =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Parent(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The name of the entry of `above` on the way down to `folder`.
std::string ChildToward(const std::string& folder, const std::string& above) {
    const std::size_t start = above == "/" ? 1 : above.size() + 1;
    if (start >= folder.size()) {
        return {};
    }
    return folder.substr(start, folder.find('/', start) - start);
}

std::string NearestExisting(const std::string& folder) {
    std::string path = folder;
    while (!IsDirectory(path) && path != "/" && path != ".") {
        path = Parent(path);
    }
    return path;
}

}  // namespace

DeviceWatch::DeviceWatch(const std::vector<std::string>& folders, std::function<void()> onChange,
                         std::chrono::milliseconds quietPeriod)
    : onChange_(std::move(onChange)),
      quietPeriod_(quietPeriod),
      inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!inotify_ || !wake_) {
        return;
    }
    for (const std::string& folder : folders) {
        Followed followed{folder, folder, -1};
        followed.descriptor = ::inotify_add_watch(inotify_.Get(), folder.c_str(), kFolderMask);
        if (followed.descriptor >= 0) {
            followed_.push_back(std::move(followed));
        }
    }
    if (!followed_.empty()) {
        thread_ = std::thread([this] { Run(); });
    }
}

DeviceWatch::~DeviceWatch() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        while (::write(wake_.Get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
}

bool DeviceWatch::SleepUnlessEnded(int timeoutMs) {
    pollfd wake{wake_.Get(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&wake, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready == 0;
}

void DeviceWatch::Run() {
    using Clock = std::chrono::steady_clock;
    bool pending = false;            // changes seen and not yet told
    Clock::time_point nextNotice{};  // the earliest time the next notice may go
    for (;;) {
        if (pending) {
            // The quiet period is slept out without reading the events:
            // the coming notice tells of them all, and reading thousands a
            // second would cost more than the notices saved. Should the
            // kernel's queue overflow meanwhile, the overflow is a change.
            const Clock::time_point now = Clock::now();
            if (now < nextNotice) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextNotice - now);
                if (!SleepUnlessEnded(static_cast<int>(left.count()))) {
                    return;
                }
                continue;
            }
            bool changed = false;
            bool moved = false;
            if (!DrainEvents(changed, moved)) {
                return;
            }
            if (moved) {
                PlaceWatches();
            }
            pending = false;
            nextNotice = Clock::now() + quietPeriod_;
            onChange_();
            continue;
        }
        pollfd fds[2] = {{inotify_.Get(), POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            bool changed = false;
            bool moved = false;
            if (!DrainEvents(changed, moved)) {
                return;
            }
            if (moved && PlaceWatches()) {
                changed = true;
            }
            pending = changed;
        }
    }
}

bool DeviceWatch::DrainEvents(bool& changed, bool& moved) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(inotify_.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got < 0 && errno == EAGAIN;
        }
        for (ssize_t offset = 0; offset < got;) {
            inotify_event event{};
            std::memcpy(&event, buffer + offset, sizeof event);
            const char* name = event.len > 0 ? buffer + offset + sizeof event : "";
            offset += static_cast<ssize_t>(sizeof event + event.len);
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                changed = true;
                moved = true;
                continue;
            }
            for (Followed& followed : followed_) {
                if (followed.descriptor != event.wd) {
                    continue;
                }
                const bool direct = followed.watchedPath == followed.folder;
                if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
                    if ((event.mask & IN_IGNORED) != 0) {
                        followed.descriptor = -1;  // the kernel dropped the watch
                    }
                    changed = changed || direct;
                    moved = true;
                } else if (direct) {
                    changed = true;
                } else if (ChildToward(followed.folder, followed.watchedPath) == name) {
                    // Above a missing folder: only the next step down matters.
                    moved = true;
                }
            }
        }
    }
}

void DeviceWatch::Unwatch(Followed& followed) {
    if (followed.descriptor < 0) {
        return;
    }
    // Two followed folders may share one watch (the same folder above both).
    const int descriptor = followed.descriptor;
    followed.descriptor = -1;
    const bool shared = std::any_of(followed_.begin(), followed_.end(),
                                    [&](const Followed& f) { return f.descriptor == descriptor; });
    if (!shared) {
        ::inotify_rm_watch(inotify_.Get(), descriptor);
    }
}

bool DeviceWatch::PlaceWatches() {
    bool foundAgain = false;
    for (Followed& followed : followed_) {
        // A folder can be created between finding where to watch and the
        // watch taking hold, and its creation would go unseen: look again
        // until the place stays the same.
        for (int attempt = 0; attempt < 8; ++attempt) {
            const std::string place = NearestExisting(followed.folder);
            if (place == followed.watchedPath && followed.descriptor >= 0) {
                break;
            }
            Unwatch(followed);
            const bool wasDirect = followed.watchedPath == followed.folder;
            const bool direct = place == followed.folder;
            // IN_MASK_ADD: another followed folder may watch the same one.
            followed.descriptor =
                ::inotify_add_watch(inotify_.Get(), place.c_str(),
                                    (direct ? kFolderMask : kAncestorMask) | IN_MASK_ADD);
            followed.watchedPath = place;
            foundAgain = foundAgain || (direct && !wasDirect);
            if (followed.descriptor >= 0 && NearestExisting(followed.folder) == place) {
                break;
            }
        }
    }
    return foundAgain;
}

}  // namespace tarvex
