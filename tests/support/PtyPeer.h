// The far end of a serial line for tests: a pseudo-terminal whose master side
// the test drives, optionally published as a virtual port (a symbolic link to
// its terminal in a ports folder). It keeps its own open of the terminal so
// that the line stays up while the side under test closes and reopens it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/posix/UniqueFd.h"
#include "platform/sys/posix/TermiosSettings.h"

namespace tarvex::test {

class PtyPeer {
  public:
    PtyPeer() {
        master_.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        char name[128];
        if (!master_ || ::grantpt(master_.Get()) != 0 || ::unlockpt(master_.Get()) != 0 ||
            ::ptsname_r(master_.Get(), name, sizeof name) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        path_ = name;
        keepOpen_.Reset(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        TerminalSettings settings;
        if (!keepOpen_ || !ReadLineSettings(keepOpen_.Get(), settings)) {
            throw std::runtime_error("cannot open the terminal");
        }
        MakeByteTransparent(settings);
        if (!ApplyLineSettings(keepOpen_.Get(), settings)) {
            throw std::runtime_error("cannot set the terminal up");
        }
    }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;
    ~PtyPeer() { Unpublish(); }

    [[nodiscard]] const std::string& TerminalPath() const { return path_; }
    [[nodiscard]] int Master() const { return master_.Get(); }

    // Publishes the terminal as `folder`/`name`, replacing an older link.
    void Publish(const std::string& folder, const std::string& name) {
        Unpublish();
        link_ = folder + "/" + name;
        ::unlink(link_.c_str());
        if (::symlink(path_.c_str(), link_.c_str()) != 0) {
            throw std::runtime_error("cannot publish " + link_);
        }
    }
    void Unpublish() {
        if (!link_.empty()) {
            ::unlink(link_.c_str());
            link_.clear();
        }
    }

    void Send(const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(master_.Get(), bytes.data() + done, bytes.size() - done);
            if (put > 0) {
                done += static_cast<std::size_t>(put);
            } else if (put < 0 && errno != EINTR && errno != EAGAIN) {
                throw std::runtime_error("write to the line failed");
            }
        }
    }

    // Everything the other side writes within `duration`.
    std::vector<std::uint8_t> ReceiveFor(std::chrono::milliseconds duration) {
        return Receive(SIZE_MAX, duration);
    }
    // Waits for `count` bytes, or returns what came within `timeout`.
    std::vector<std::uint8_t> Receive(std::size_t count, std::chrono::milliseconds timeout) {
        std::vector<std::uint8_t> got;
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (got.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            pollfd pfd{master_.Get(), POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0 ||
                (pfd.revents & POLLIN) == 0) {
                continue;
            }
            std::uint8_t buffer[512];
            const std::size_t want = std::min(sizeof buffer, count - got.size());
            const ssize_t n = ::read(master_.Get(), buffer, want);
            if (n > 0) {
                got.insert(got.end(), buffer, buffer + n);
            }
        }
        return got;
    }
    // Drops whatever the other side has written so far. (Receive with no
    // time left returns before reading, so this reads on its own until
    // nothing more is waiting.)
    void Discard() {
        std::uint8_t buffer[512];
        for (;;) {
            pollfd pfd{master_.Get(), POLLIN, 0};
            if (::poll(&pfd, 1, 0) <= 0 || (pfd.revents & POLLIN) == 0 ||
                ::read(master_.Get(), buffer, sizeof buffer) <= 0) {
                return;
            }
        }
    }

    // Ends the line as an unplugged adapter would: the other side sees a
    // hang-up.
    void HangUp() {
        Unpublish();
        keepOpen_.Reset();
        master_.Reset();
    }

  private:
    UniqueFd master_;
    UniqueFd keepOpen_;
    std::string path_;
    std::string link_;
};

// A private folder for one test, removed with everything in it.
class TempFolder {
  public:
    TempFolder() {
        char pattern[] = "/tmp/tarvex-test-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("no temporary folder");
        }
        path_ = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] const std::string& Path() const { return path_; }
    [[nodiscard]] std::string operator/(const std::string& name) const {
        return path_ + "/" + name;
    }

  private:
    std::string path_;
};

}  // namespace tarvex::test
