// tarvex-ecusim: a virtual engine controller on a pseudo-terminal, published
// as a virtual port for the panel to open.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "link/LinkPorts.h"
#include "platform/sys/PortRegistry.h"
#include "platform/sys/posix/TermiosSettings.h"
#include "platform/sys/posix/UniqueFd.h"
#include "tools/ecusim/EngineModel.h"
#include "tools/ecusim/SimProtocol.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "Usage: tarvex-ecusim [options]\n"
    "A virtual engine controller on a pseudo-terminal, published as a virtual port.\n"
    "\n"
    "  --name NAME          port name to publish (default SIM0)\n"
    "  --rate HZ            initial telemetry rate: 20, 50 or 100 frames/s (default 20)\n"
    "  --speed FACTOR       engine time runs FACTOR times faster (default 1)\n"
    "  --noise RATE         chance (0..1) of a stray byte before each frame\n"
    "  --corrupt RATE       chance (0..1) that a frame has one bit flipped\n"
    "  --hangup-after SECS  hang up the line after SECS seconds and exit\n"
    "  --print-commands     print every accepted command frame\n"
    "  --help               show this text\n";

// Bytes waiting unread on the line beyond which nobody is listening: a
// serial line drops what no one receives.
constexpr int kUnreadLimit = 1024;

struct Options {
    std::string name = "SIM0";
    unsigned rate = 20;
    double speed = 1.0;
    double noise = 0.0;
    double corrupt = 0.0;
    std::optional<double> hangupAfter;
    bool printCommands = false;
};

bool ParseDouble(const char* text, double low, double high, double& out) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(value >= low && value <= high)) {
        return false;
    }
    out = value;
    return true;
}

// Returns 0 to go on, otherwise the exit code (after printing why).
int ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        double value = 0;
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return -1;
        } else if (arg == "--print-commands") {
            options.printCommands = true;
        } else if (arg == "--name" && hasValue) {
            options.name = argv[++i];
            if (!IsSafePortName(options.name)) {
                std::fprintf(stderr, "tarvex-ecusim: invalid port name '%s'\n", argv[i]);
                return 2;
            }
        } else if (arg == "--rate" && hasValue && ParseDouble(argv[++i], 20, 100, value) &&
                   (value == 20 || value == 50 || value == 100)) {
            options.rate = static_cast<unsigned>(value);
        } else if (arg == "--speed" && hasValue && ParseDouble(argv[++i], 0.01, 1000, value)) {
            options.speed = value;
        } else if (arg == "--noise" && hasValue && ParseDouble(argv[++i], 0, 1, value)) {
            options.noise = value;
        } else if (arg == "--corrupt" && hasValue && ParseDouble(argv[++i], 0, 1, value)) {
            options.corrupt = value;
        } else if (arg == "--hangup-after" && hasValue && ParseDouble(argv[++i], 0, 1e9, value)) {
            options.hangupAfter = value;
        } else {
            std::fprintf(stderr, "tarvex-ecusim: bad option '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    return 0;
}

struct Pty {
    UniqueFd master;
    UniqueFd slave;  // kept open so the line stays up while no panel is attached
    std::string path;
};

std::optional<Pty> OpenPty() {
    Pty pty;
    pty.master.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    char name[128];
    if (!pty.master || ::grantpt(pty.master.Get()) != 0 || ::unlockpt(pty.master.Get()) != 0 ||
        ::ptsname_r(pty.master.Get(), name, sizeof name) != 0) {
        return std::nullopt;
    }
    pty.path = name;
    pty.slave.Reset(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    LineSettings settings;
    if (!pty.slave || !ReadLineSettings(pty.slave.Get(), settings)) {
        return std::nullopt;
    }
    MakeByteTransparent(settings);
    if (!ApplyLineSettings(pty.slave.Get(), settings)) {
        return std::nullopt;
    }
    return pty;
}

// Publishes `target` as `link`, replacing only a stale link (one that leads
// to no character device). False when the name is taken or the folder is
// unusable.
bool Publish(const std::string& link, const std::string& target) {
    struct stat info {};
    if (::lstat(link.c_str(), &info) == 0) {
        struct stat to {};
        if (!S_ISLNK(info.st_mode) || (::stat(link.c_str(), &to) == 0 && S_ISCHR(to.st_mode))) {
            std::fprintf(stderr, "tarvex-ecusim: %s is in use\n", link.c_str());
            return false;
        }
    }
    const std::string temporary = link + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0 ||
        ::rename(temporary.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "tarvex-ecusim: cannot publish %s: %s\n", link.c_str(),
                     std::strerror(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Removes the link only while it still leads to our own terminal.
void Unpublish(const std::string& link, const std::string& target) {
    char buffer[256];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (length > 0 && std::string(buffer, static_cast<std::size_t>(length)) == target) {
        ::unlink(link.c_str());
    }
}

UniqueFd SignalDescriptor() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGPIPE);
    ::sigprocmask(SIG_BLOCK, &signals, nullptr);
    sigdelset(&signals, SIGPIPE);
    return UniqueFd(::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));
}

class Simulator {
  public:
    Simulator(const Options& options, Pty& pty) : options_(options), pty_(pty) {
        model_.Apply({0x20, static_cast<std::uint8_t>(
                                options.rate == 100 ? 9 : (options.rate == 50 ? 8 : 7))});
    }

    void ReceiveCommands() {
        std::uint8_t buffer[256];
        for (;;) {
            const ssize_t got = ::read(pty_.master.Get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return;
            }
            for (ssize_t i = 0; i < got; ++i) {
                if (const auto command = decoder_.Feed(buffer[i])) {
                    model_.Apply(*command);
                    if (options_.printCommands) {
                        std::printf("command %02X %02X\n", command->code, command->value);
                        std::fflush(stdout);
                    }
                }
            }
        }
    }

    // Sends the next telemetry frame; returns the time of the one after.
    Clock::time_point SendFrame(Clock::time_point now) {
        model_.Step(std::chrono::duration<double>(now - lastStep_).count() * options_.speed);
        lastStep_ = now;
        DropUnreadBacklog();
        ecusim::TelemetryFrame frame = ecusim::EncodeTelemetry(nextType_, model_.Values());
        nextType_ = nextType_ == 6 ? 1 : nextType_ + 1;
        if (options_.noise > 0 && chance_(random_) < options_.noise) {
            const auto stray = static_cast<std::uint8_t>(random_() & 0xFF);
            Write(&stray, 1);
        }
        if (options_.corrupt > 0 && chance_(random_) < options_.corrupt) {
            frame[random_() % frame.size()] ^= static_cast<std::uint8_t>(1U << (random_() % 8));
        }
        Write(frame.data(), frame.size());
        return now + std::chrono::microseconds(1000000 / model_.FramesPerSecond());
    }

  private:
    void DropUnreadBacklog() {
        int unread = 0;
        if (::ioctl(pty_.slave.Get(), FIONREAD, &unread) == 0 && unread > kUnreadLimit) {
            ::tcflush(pty_.slave.Get(), TCIFLUSH);
        }
    }

    void Write(const std::uint8_t* bytes, std::size_t count) {
        // A full line drops the frame, as a wire would.
        while (::write(pty_.master.Get(), bytes, count) < 0 && errno == EINTR) {
        }
    }

    const Options& options_;
    Pty& pty_;
    ecusim::EngineModel model_;
    ecusim::CommandDecoder decoder_;
    int nextType_ = 1;
    Clock::time_point lastStep_ = Clock::now();
    std::mt19937 random_{std::random_device{}()};
    std::uniform_real_distribution<double> chance_{0.0, 1.0};
};

int Run(const Options& options) {
    UniqueFd signals = SignalDescriptor();
    auto pty = OpenPty();
    if (!signals || !pty) {
        std::fprintf(stderr, "tarvex-ecusim: cannot create a pseudo-terminal: %s\n",
                     std::strerror(errno));
        return 1;
    }
    const std::string folder = VirtualPortsFolder();
    if (!EnsureVirtualPortsFolder(folder)) {
        std::fprintf(stderr, "tarvex-ecusim: cannot use the folder %s\n", folder.c_str());
        return 1;
    }
    const std::string link = folder + "/" + options.name;
    if (!Publish(link, pty->path)) {
        return 1;
    }
    std::printf("%s -> %s\n", options.name.c_str(), pty->path.c_str());
    std::fflush(stdout);

    Simulator simulator(options, *pty);
    const Clock::time_point start = Clock::now();
    const std::optional<Clock::time_point> hangup =
        options.hangupAfter
            ? std::optional(start + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(*options.hangupAfter)))
            : std::nullopt;
    Clock::time_point nextFrame = start;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (hangup && now >= *hangup) {
            std::printf("hang-up\n");
            std::fflush(stdout);
            break;
        }
        if (now >= nextFrame) {
            nextFrame = simulator.SendFrame(now);
            continue;
        }
        Clock::time_point wake = hangup ? std::min(nextFrame, *hangup) : nextFrame;
        const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
        pollfd fds[2] = {{pty->master.Get(), POLLIN, 0}, {signals.Get(), POLLIN, 0}};
        if (::poll(fds, 2, static_cast<int>(waitMs)) < 0 && errno != EINTR) {
            break;
        }
        if (fds[1].revents != 0) {
            break;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            simulator.ReceiveCommands();
        }
    }
    Unpublish(link, pty->path);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const int parsed = ParseOptions(argc, argv, options);
    if (parsed != 0) {
        return parsed < 0 ? 0 : parsed;
    }
    return Run(options);
}
