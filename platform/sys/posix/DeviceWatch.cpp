#include "platform/sys/DeviceWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

DeviceWatch::DeviceWatch(const std::vector<std::string>& folders, std::function<void()> onChange)
    : onChange_(std::move(onChange)),
      inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!inotify_ || !wake_) {
        return;
    }
    for (const std::string& folder : folders) {
        if (::inotify_add_watch(inotify_.Get(), folder.c_str(), kWatchMask) >= 0) {
            ++watchCount_;
        }
    }
    if (watchCount_ > 0) {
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

void DeviceWatch::Run() {
    for (;;) {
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
            if (!DrainEvents()) {
                return;
            }
            onChange_();
        }
    }
}

bool DeviceWatch::DrainEvents() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(inotify_.Get(), buffer, sizeof buffer);
        if (got > 0) {
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got < 0 && errno == EAGAIN;
    }
}
