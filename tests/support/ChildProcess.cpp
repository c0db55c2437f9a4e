#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace tarvex::test {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::chrono::milliseconds Left(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    return left.count() > 0 ? left : 0ms;
}

// waitpid retried on EINTR: the pid, 0 (still running, with WNOHANG) or -1.
pid_t WaitPid(pid_t pid, int& status, int flags) {
    for (;;) {
        const pid_t got = ::waitpid(pid, &status, flags);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// poll retried on EINTR with the time that is left: > 0 ready, 0 time-out.
int PollUntil(pollfd* fds, nfds_t count, Clock::time_point until) {
    for (;;) {
        const int ready = ::poll(fds, count, static_cast<int>(Left(until).count()));
        if (ready >= 0 || errno != EINTR) {
            return ready;
        }
    }
}

// The pointers an exec call takes, into strings that outlive it.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// The spawn's file actions, destroyed once.
class FileActions {
  public:
    FileActions() {
        if (::posix_spawn_file_actions_init(&actions_) != 0) {
            throw std::runtime_error("posix_spawn_file_actions_init");
        }
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }

    [[nodiscard]] posix_spawn_file_actions_t* Get() { return &actions_; }

    // Sends the child's `target` stream where `to` says. For a pipe, the
    // read end is returned and the write end is kept in `writeEnd` until the
    // child has been started (both close on exec: only the child's
    // duplicate stays open in it).
    UniqueFd Route(int target, const OutputTo& to, UniqueFd& writeEnd) {
        int rc = 0;
        UniqueFd readEnd;
        switch (to.kind) {
            case OutputTo::Kind::Parent:
                return readEnd;
            case OutputTo::Kind::File:
                rc = ::posix_spawn_file_actions_addopen(&actions_, target, to.path.c_str(),
                                                        O_WRONLY, 0);
                break;
            case OutputTo::Kind::Pipe: {
                int fds[2];
                if (::pipe2(fds, O_CLOEXEC) != 0) {
                    throw std::runtime_error("pipe2");
                }
                readEnd.Reset(fds[0]);
                writeEnd.Reset(fds[1]);
                rc = ::posix_spawn_file_actions_adddup2(&actions_, writeEnd.Get(), target);
                break;
            }
        }
        if (rc != 0) {
            throw std::runtime_error("cannot redirect the child's output");
        }
        return readEnd;
    }

  private:
    posix_spawn_file_actions_t actions_{};
};

}  // namespace

std::string StatusText(const std::optional<int>& status) {
    if (!status) {
        return "running";
    }
    if (WIFEXITED(*status)) {
        return "exit " + std::to_string(WEXITSTATUS(*status));
    }
    if (WIFSIGNALED(*status)) {
        return "signal " + std::to_string(WTERMSIG(*status));
    }
    return "status " + std::to_string(*status);
}

ChildProcess::ChildProcess(const std::vector<std::string>& command, ChildOptions options) {
    if (command.empty()) {
        throw std::invalid_argument("no program to start");
    }
    std::vector<std::string> args = command;
    std::vector<char*> argv = PointersTo(args);
    std::vector<char*> envp;
    if (options.environment) {
        envp = PointersTo(*options.environment);
    }

    FileActions actions;
    UniqueFd outWrite;
    UniqueFd errWrite;
    out_ = actions.Route(STDOUT_FILENO, options.out, outWrite);
    err_ = actions.Route(STDERR_FILENO, options.err, errWrite);
    const int rc = ::posix_spawn(&pid_, argv[0], actions.Get(), nullptr, argv.data(),
                                 options.environment ? envp.data() : environ);
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + command.front());
    }
    // The write ends close here: the child holds the only ones left, so its
    // end is the end of the output.
}

ChildProcess::~ChildProcess() {
    KillAndReap();
}

void ChildProcess::Signal(int signal) const {
    if (pid_ > 0) {
        ::kill(pid_, signal);
    }
}

std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) {
        throw std::logic_error("the child has already been reaped");
    }
    const auto until = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t got = WaitPid(pid_, status, WNOHANG);
        if (got == pid_) {
            pid_ = -1;
            return status;
        }
        if (got < 0) {
            throw std::runtime_error("waitpid failed");
        }
        if (Clock::now() >= until) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(5ms, Left(until)));
    }
}

std::optional<int> ChildProcess::StopWith(int signal, std::chrono::milliseconds timeout) {
    Signal(signal);
    return WaitFor(timeout);
}

bool ChildProcess::ReadSome(const UniqueFd& fd, std::string& into) {
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
        if (n > 0) {
            into.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // EAGAIN cannot come from the blocking pipe after poll said it was
        // readable; anything else is its end.
        return n < 0 && errno == EAGAIN;
    }
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    if (!out_) {
        throw std::logic_error("the child's output is not on a pipe");
    }
    const auto until = Clock::now() + timeout;
    for (;;) {
        const auto end = outBuffered_.find('\n');
        if (end != std::string::npos) {
            std::string line = outBuffered_.substr(0, end);
            outBuffered_.erase(0, end + 1);
            return line;
        }
        pollfd ready{out_.Get(), POLLIN, 0};
        if (PollUntil(&ready, 1, until) <= 0) {
            return {};
        }
        if (!ReadSome(out_, outBuffered_)) {
            // The end of the output: a last line without its newline.
            return std::exchange(outBuffered_, {});
        }
    }
}

bool ChildProcess::WaitForLine(const std::string& prefix, std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
        if (ReadLine(Left(until)).rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

bool ChildProcess::WaitForQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        if (ReadLine(quiet).empty()) {
            return true;
        }
    }
    return false;
}

Finished ChildProcess::RunToEnd(std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    Finished finished;
    finished.out = std::exchange(outBuffered_, {});
    // Both streams are read as they come, so a child that fills one pipe
    // while the other is being waited on cannot stall.
    std::vector<std::pair<UniqueFd*, std::string*>> open;
    if (out_) {
        open.emplace_back(&out_, &finished.out);
    }
    if (err_) {
        open.emplace_back(&err_, &finished.err);
    }
    while (!open.empty() && Clock::now() < until) {
        std::vector<pollfd> ready;
        for (const auto& [fd, text] : open) {
            ready.push_back({fd->Get(), POLLIN, 0});
        }
        if (PollUntil(ready.data(), ready.size(), until) <= 0) {
            break;
        }
        for (std::size_t i = ready.size(); i-- > 0;) {
            if (ready[i].revents != 0 && !ReadSome(*open[i].first, *open[i].second)) {
                open[i].first->Reset();
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    finished.status = WaitFor(Left(until));
    if (!finished.status) {
        KillAndReap();
    }
    return finished;
}

void ChildProcess::KillAndReap() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        WaitPid(pid_, status, 0);
        pid_ = -1;
    }
}

}  // namespace tarvex::test
