// A built program run by a test as a child process. The test owns the child
// and every descriptor it reads from it: each end of each pipe is closed
// once, a time limit bounds every wait, and a child still running when its
// owner ends is killed and reaped, so no test leaves a zombie or a stray
// program behind. Kept apart so that every test that starts a program starts,
// reads and ends it alike.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/UniqueFd.h"

namespace tarvex::test {

// Where one of the child's output streams goes.
struct OutputTo {
    enum class Kind { Parent, Pipe, File };
    Kind kind = Kind::Parent;
    std::string path;  // for Kind::File: opened write-only, not created

    [[nodiscard]] static OutputTo Parent() { return {}; }
    [[nodiscard]] static OutputTo Pipe() { return {Kind::Pipe, {}}; }
    [[nodiscard]] static OutputTo File(std::string path) { return {Kind::File, std::move(path)}; }
};

struct ChildOptions {
    // Nothing: the child inherits this process's environment.
    std::optional<std::vector<std::string>> environment;
    OutputTo out = OutputTo::Pipe();
    OutputTo err = OutputTo::Parent();
};

// What a program that ran to its end left: its wait status (nothing when it
// had to be killed at the time limit) and its piped output.
struct Finished {
    std::optional<int> status;
    std::string out;
    std::string err;
};

// A wait status as a test reads it: "exit N", "signal N", or "running" for
// a child that had not ended in time.
[[nodiscard]] std::string StatusText(const std::optional<int>& status);

class ChildProcess {
  public:
    // Starts `command` (its first word the program's path, not searched in
    // PATH). Throws std::runtime_error when it cannot be started.
    explicit ChildProcess(const std::vector<std::string>& command, ChildOptions options = {});
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // The child's process id; -1 once it has been reaped.
    [[nodiscard]] pid_t Pid() const { return pid_; }

    // Sends `signal`; nothing when the child has already been reaped.
    void Signal(int signal) const;

    // The wait status once the child has ended, or nothing when it still
    // runs after `timeout`.
    [[nodiscard]] std::optional<int> WaitFor(std::chrono::milliseconds timeout);
    // Sends `signal` and waits for the end; nothing when the child still runs
    // after `timeout`.
    [[nodiscard]] std::optional<int> StopWith(int signal, std::chrono::milliseconds timeout);

    // The next line of standard output, without its newline; empty on
    // time-out or at the end of the output.
    [[nodiscard]] std::string ReadLine(std::chrono::milliseconds timeout);
    // Reads lines until one starts with `prefix`; false on time-out.
    [[nodiscard]] bool WaitForLine(const std::string& prefix, std::chrono::milliseconds timeout);
    // Reads lines until none comes for `quiet`; false when that takes longer
    // than `limit`.
    [[nodiscard]] bool WaitForQuiet(std::chrono::milliseconds quiet,
                                    std::chrono::milliseconds limit);

    // Reads both piped streams to their end while the child runs, then
    // reaps it. A child still running after `timeout` is killed and its
    // status is nothing.
    [[nodiscard]] Finished RunToEnd(std::chrono::milliseconds timeout);

  private:
    // Appends what one read of `fd` gives; false at its end or on an error.
    static bool ReadSome(const UniqueFd& fd, std::string& into);
    // Kills the child and waits for it, when it is still ours.
    void KillAndReap();

    pid_t pid_ = -1;
    UniqueFd out_;
    UniqueFd err_;
    std::string outBuffered_;
};

}  // namespace tarvex::test
