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
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "TarvexVersion.h"
#include "link/LinkPorts.h"
#include "platform/posix/UniqueFd.h"
#include "platform/sys/PortRegistry.h"
#include "platform/sys/posix/ExclusiveLock.h"
#include "platform/sys/posix/TermiosSettings.h"
#include "platform/sys/posix/VirtualPorts.h"
#include "record/RecordRow.h"
#include "tools/ecusim/EngineModel.h"
#include "tools/ecusim/Replay.h"
#include "tools/ecusim/SimProtocol.h"

using namespace tarvex;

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
    "  --print-commands     print every accepted command frame: the time, its\n"
    "                       bytes and what it asks for\n"
    "  --replay FILE        send the telemetry of a record made by tarvex --record\n"
    "                       again, frame by frame at its pace (--speed: that many\n"
    "                       times faster), from the first command frame heard;\n"
    "                       commands are only printed\n"
    "  -h, --help           show this text\n"
    "  --version            show the version\n";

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
    std::optional<std::string> replay;  // the record file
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

// An option with a number for its value: the range it must lie in, what the
// message says when it does not, and where it goes (false: refused).
struct NumberOption {
    const char* flag;
    double low;
    double high;
    const char* requirement;
    bool (*store)(Options&, double);
};

constexpr NumberOption kNumberOptions[] = {
    {"--rate", 20, 100, "must be 20, 50 or 100",
     [](Options& o, double v) {
         o.rate = static_cast<unsigned>(v);
         return v == 20 || v == 50 || v == 100;
     }},
    {"--speed", 0.01, 1000, "must be a number from 0.01 to 1000",
     [](Options& o, double v) {
         o.speed = v;
         return true;
     }},
    {"--noise", 0, 1, "must be a number from 0 to 1",
     [](Options& o, double v) {
         o.noise = v;
         return true;
     }},
    {"--corrupt", 0, 1, "must be a number from 0 to 1",
     [](Options& o, double v) {
         o.corrupt = v;
         return true;
     }},
    {"--hangup-after", 0, 1e9, "must be a number of seconds from 0 to 1000000000",
     [](Options& o, double v) {
         o.hangupAfter = v;
         return true;
     }},
};

constexpr const char* kReplayRequirement = "the name of a record made by tarvex --record";

constexpr const char* kNameRequirement =
    "must be 1 to 249 bytes of UTF-8 without '/' or control characters, not beginning with '.'";

const NumberOption* FindNumberOption(const std::string& flag) {
    for (const NumberOption& option : kNumberOptions) {
        if (flag == option.flag) {
            return &option;
        }
    }
    return nullptr;
}

// Prints "<flag> <value>: <requirement>" and gives the exit code of a bad value.
int BadValue(const std::string& flag, const char* value, const char* requirement) {
    std::fprintf(stderr, "tarvex-ecusim: %s %s: %s\n", flag.c_str(), value, requirement);
    return 2;
}

// Standard output may be a closed pipe or a full disk: then the answer was
// not given, and the exit code says so.
int FinishOutput() {
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

// Returns nothing to go on, otherwise the exit code (after printing the
// answer, or why an option or its value was refused).
std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h" || flag == "--version") {
            std::fputs(flag == "--version" ? "tarvex-ecusim " TARVEX_VERSION "\n" : kUsage, stdout);
            return FinishOutput();
        }
        if (flag == "--print-commands") {
            options.printCommands = true;
            continue;
        }
        if (flag == "--replay") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tarvex-ecusim: --replay needs a value: %s\n",
                             kReplayRequirement);
                return 2;
            }
            options.replay = argv[++i];
            continue;
        }
        const NumberOption* number = FindNumberOption(flag);
        if (number == nullptr && flag != "--name") {
            std::fprintf(stderr, "tarvex-ecusim: unknown option '%s'\n%s", flag.c_str(), kUsage);
            return 2;
        }
        const char* requirement = number != nullptr ? number->requirement : kNameRequirement;
        if (i + 1 >= argc) {
            std::fprintf(stderr, "tarvex-ecusim: %s needs a value: %s\n", flag.c_str(),
                         requirement);
            return 2;
        }
        const char* value = argv[++i];
        if (number == nullptr) {
            options.name = value;
            // Names beginning with '.' are the publishers' own files (lock
            // files, links being made); the lock file's name must fit too.
            if (!IsSafePortName(options.name) || options.name.front() == '.' ||
                options.name.size() > kMaxPublishedNameLength) {
                return BadValue(flag, value, requirement);
            }
            // The panel opens such a name in /dev, never in the ports folder.
            if (IsDevFolderName(options.name, LinkPortSources())) {
                return BadValue(flag, value,
                                "is the name of a device in /dev or of a kernel terminal");
            }
            continue;
        }
        double parsed = 0;
        if (!ParseDouble(value, number->low, number->high, parsed) ||
            !number->store(options, parsed)) {
            return BadValue(flag, value, requirement);
        }
    }
    return std::nullopt;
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
    TerminalSettings settings;
    if (!pty.slave || !ReadLineSettings(pty.slave.Get(), settings)) {
        return std::nullopt;
    }
    MakeByteTransparent(settings);
    if (!ApplyLineSettings(pty.slave.Get(), settings)) {
        return std::nullopt;
    }
    return pty;
}

// The publisher's claim on a port name: an advisory lock on a file beside
// the link, held for as long as the program runs. The kernel drops the lock
// when the process ends, however it ends, so a link whose name nobody holds
// was left by a publisher that was killed.
class NameClaim {
  public:
    // Takes the claim on `lockPath`; false when a live publisher holds it.
    bool Take(const std::string& lockPath) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            UniqueFd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!fd) {
                return false;
            }
            int error = 0;
            if (!ClaimPublisherLock(fd.Get(), error)) {
                return false;
            }
            // A publisher that was ending may have removed the file after we
            // opened it: the claim counts only on the file now in place.
            struct stat held {};
            struct stat named {};
            if (::fstat(fd.Get(), &held) == 0 && ::lstat(lockPath.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                fd_ = std::move(fd);
                path_ = lockPath;
                return true;
            }
        }
        return false;
    }
    NameClaim() = default;
    NameClaim(const NameClaim&) = delete;
    NameClaim& operator=(const NameClaim&) = delete;
    // Removed while still held, so that no one else can take a file that is
    // about to go.
    ~NameClaim() {
        if (fd_) {
            ::unlink(path_.c_str());
        }
    }

  private:
    UniqueFd fd_;
    std::string path_;
};

// Publishes `target` as `link` under the claim on the name: a link already
// there is a stale one left by a killed publisher and is replaced. Anything
// else under the name is left alone. False when the name is taken or the
// folder is unusable.
bool Publish(const std::string& link, const std::string& target) {
    struct stat info {};
    if (::lstat(link.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
        std::fprintf(stderr, "tarvex-ecusim: %s is in use\n", link.c_str());
        return false;
    }
    // A name no port can have: port names never begin with '.'.
    const auto slash = link.rfind('/');
    const std::string temporary = link.substr(0, slash + 1) + "." + link.substr(slash + 1) + ".new";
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
    // With `replay`, the frames are the record's rows, not the model's.
    Simulator(const Options& options, Pty& pty, const std::vector<record::RecordRow>* replay)
        : options_(options), pty_(pty), replay_(replay) {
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
                    if (replay_ == nullptr) {
                        model_.Apply(*command);
                    } else if (!replayStarted_) {
                        // A panel has the port open and listens from now on.
                        replayStarted_ = Clock::now();
                        std::printf("replay starts\n");
                        std::fflush(stdout);
                    }
                    if (options_.printCommands) {
                        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                            Clock::now() - started_);
                        std::printf("%s\n", ecusim::CommandLine(*command, elapsed.count()).c_str());
                        std::fflush(stdout);
                    }
                }
            }
        }
    }

    // Sends the next telemetry frame; returns the time of the one after
    // (none once a record played back has ended).
    std::optional<Clock::time_point> SendFrame(Clock::time_point now) {
        if (replay_ != nullptr) {
            return SendRecordedFrame();
        }
        model_.Step(std::chrono::duration<double>(now - lastStep_).count() * options_.speed);
        lastStep_ = now;
        SendWithFaults(ecusim::EncodeTelemetry(nextType_, model_.Values()));
        nextType_ = nextType_ == 6 ? 1 : nextType_ + 1;
        return now + std::chrono::microseconds(1000000 / model_.FramesPerSecond());
    }

    // A record is played back from the first command frame on, so that the
    // panel that sent it hears the whole run: the time of its first frame
    // once that frame has come, nothing before and after.
    [[nodiscard]] std::optional<Clock::time_point> ReplayBegins() const {
        return nextRow_ == 0 ? replayStarted_ : std::nullopt;
    }

  private:
    // The next row of the record, at its own time from the first row's,
    // divided by the speed.
    std::optional<Clock::time_point> SendRecordedFrame() {
        if (!replayStarted_) {
            return std::nullopt;  // ReplayBegins tells when
        }
        const std::vector<record::RecordRow>& rows = *replay_;
        if (nextRow_ < rows.size()) {
            SendWithFaults(ecusim::ReplayFrame(rows[nextRow_]));
            ++nextRow_;
        }
        if (nextRow_ >= rows.size()) {
            std::printf("end of record\n");
            std::fflush(stdout);
            return std::nullopt;
        }
        const std::chrono::duration<double, std::milli> sinceFirst(
            static_cast<double>(rows[nextRow_].elapsedMs - rows.front().elapsedMs) /
            options_.speed);
        return *replayStarted_ + std::chrono::duration_cast<Clock::duration>(sinceFirst);
    }

    // Sends `frame` with the noise and corruption asked for.
    void SendWithFaults(ecusim::TelemetryFrame frame) {
        DropUnreadBacklog();
        if (options_.noise > 0 && chance_(random_) < options_.noise) {
            const auto stray = static_cast<std::uint8_t>(random_() & 0xFF);
            Write(&stray, 1);
        }
        if (options_.corrupt > 0 && chance_(random_) < options_.corrupt) {
            frame[random_() % frame.size()] ^= static_cast<std::uint8_t>(1U << (random_() % 8));
        }
        Write(frame.data(), frame.size());
    }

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
    const std::vector<record::RecordRow>* replay_;
    std::size_t nextRow_ = 0;
    std::optional<Clock::time_point> replayStarted_;
    const Clock::time_point started_ = Clock::now();
    ecusim::EngineModel model_;
    ecusim::CommandDecoder decoder_;
    int nextType_ = 1;
    Clock::time_point lastStep_ = Clock::now();
    std::mt19937 random_{std::random_device{}()};
    std::uniform_real_distribution<double> chance_{0.0, 1.0};
};

int Run(const Options& options, const std::vector<record::RecordRow>* replay) {
    UniqueFd signals = SignalDescriptor();
    auto pty = OpenPty();
    if (!signals || !pty) {
        std::fprintf(stderr, "tarvex-ecusim: cannot create a pseudo-terminal: %s\n",
                     std::strerror(errno));
        return 1;
    }
    const std::string folder = LinkPortSources().virtualFolder;
    if (!EnsureVirtualPortsFolder(folder)) {
        std::fprintf(stderr, "tarvex-ecusim: cannot use the folder %s\n", folder.c_str());
        return 1;
    }
    const std::string link = folder + "/" + options.name;
    NameClaim claim;
    if (!claim.Take(folder + "/" + PublisherLockName(options.name))) {
        std::fprintf(stderr, "tarvex-ecusim: %s is in use\n", link.c_str());
        return 1;
    }
    if (!Publish(link, pty->path)) {
        return 1;
    }
    std::printf("%s -> %s\n", options.name.c_str(), pty->path.c_str());
    std::fflush(stdout);

    Simulator simulator(options, *pty, replay);
    const Clock::time_point start = Clock::now();
    const std::optional<Clock::time_point> hangup =
        options.hangupAfter
            ? std::optional(start + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(*options.hangupAfter)))
            : std::nullopt;
    // No next frame while a record to play back waits for a panel, and once
    // it has ended: the port stays published until the program is ended.
    std::optional<Clock::time_point> nextFrame = start;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (hangup && now >= *hangup) {
            std::printf("hang-up\n");
            std::fflush(stdout);
            break;
        }
        if (nextFrame && now >= *nextFrame) {
            nextFrame = simulator.SendFrame(now);
            // A panel killed while it held the port leaves the terminal in
            // exclusive mode; with our own open keeping the terminal alive,
            // no later panel could open it.
            ReleaseAbandonedExclusiveMode(pty->slave.Get());
            continue;
        }
        const std::optional<Clock::time_point> wake =
            hangup && nextFrame ? std::min(*nextFrame, *hangup) : (hangup ? hangup : nextFrame);
        const auto waitMs =
            wake ? std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count() : -1;
        pollfd fds[2] = {{pty->master.Get(), POLLIN, 0}, {signals.Get(), POLLIN, 0}};
        if (::poll(fds, 2, static_cast<int>(waitMs)) < 0 && errno != EINTR) {
            break;
        }
        if (fds[1].revents != 0) {
            break;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            simulator.ReceiveCommands();
            if (!nextFrame) {
                nextFrame = simulator.ReplayBegins();
            }
        }
    }
    Unpublish(link, pty->path);
    return 0;
}

// The record to play back, read and checked whole before anything is
// published or sent; nothing, after saying why, when it cannot be played.
std::optional<std::vector<record::RecordRow>> LoadReplay(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.is_open() || in.bad()) {
        std::fprintf(stderr, "tarvex-ecusim: --replay %s: cannot read the file: %s\n", path.c_str(),
                     std::strerror(errno));
        return std::nullopt;
    }
    auto rows = ecusim::ReplayRows(path, text.str());
    if (const auto* error = std::get_if<std::string>(&rows)) {
        std::fprintf(stderr, "tarvex-ecusim: %s\n", error->c_str());
        return std::nullopt;
    }
    return std::move(std::get<std::vector<record::RecordRow>>(rows));
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const std::optional<int> exitCode = ParseOptions(argc, argv, options)) {
        return *exitCode;
    }
    std::optional<std::vector<record::RecordRow>> replay;
    if (options.replay) {
        replay = LoadReplay(*options.replay);
        if (!replay) {
            return 2;
        }
    }
    return Run(options, replay ? &*replay : nullptr);
}
