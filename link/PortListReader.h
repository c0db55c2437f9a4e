// The port list, read on a thread of its own. Reading it looks through the
// kernel's process table (a session's terminal is never listed), which takes
// tens of milliseconds on a machine with thousands of processes, and any
// local user can make it be read again four times a second by creating
// pseudo-terminals. The window's thread sends the engine's commands every
// 20 ms, so it never reads the list itself: it asks here and fills its list
// from the reading it is handed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarvex {

// The names the system lists, in its own order; nothing when there is no
// source of ports at all.
using PortNames = std::optional<std::vector<std::string>>;
using PortLister = std::function<PortNames()>;

class PortListReader {
  public:
    // A reading and the last request it answers: it was begun after every
    // request up to that number.
    struct Reading {
        PortNames names;
        std::uint64_t answers = 0;
    };

    // Starts the thread. `lister` reads the list; `ready` runs on the
    // reader's thread after each reading and must not wait (it posts a
    // message to the window, which then calls Take).
    PortListReader(PortLister lister, std::function<void()> ready);
    PortListReader(const PortListReader&) = delete;
    PortListReader& operator=(const PortListReader&) = delete;
    ~PortListReader();

    // Asks for a reading and returns at once with the request's number.
    // Requests made while a reading is under way are merged into one more
    // reading after it (that one may already have missed the change).
    std::uint64_t Request();

    // The latest reading not taken yet; earlier ones it replaced are
    // dropped, since it answers their requests too.
    [[nodiscard]] std::optional<Reading> Take();

    // Ends the thread and returns once it has: a reading under way is
    // finished first (the kernel's tables always answer) and dropped.
    // `ready` never runs after this returns. Never call it from `ready`.
    void Stop() noexcept;

  private:
    void Run();

    PortLister lister_;
    std::function<void()> ready_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t requested_ = 0;  // the number of the latest request
    std::uint64_t begun_ = 0;      // the latest request a reading was begun for
    std::optional<Reading> latest_;
    bool stopping_ = false;
    std::thread thread_;  // last: started once everything it uses exists
};

}  // namespace tarvex
