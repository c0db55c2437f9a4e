// A request from outside to end the program (SIGINT from Ctrl+C in a
// terminal, SIGTERM from a session manager or kill, SIGHUP when the
// terminal goes) ends it the way closing its window does. Kept apart as the
// one piece that changes the process's signal dispositions: the handler only
// writes the signal's number to a pipe, and the UI thread, woken by a socket
// notifier, does the work where every window call is allowed.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

class TerminationSignals {
  public:
    // From here on SIGINT, SIGTERM and SIGHUP call `onSignal` (with the
    // signal's number) on the UI thread's loop. A signal that was ignored
    // when the program started stays ignored (nohup keeps its meaning).
    // One instance at a time.
    explicit TerminationSignals(std::function<void(int)> onSignal);
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;
    // Puts the previous dispositions back.
    ~TerminationSignals();

    [[nodiscard]] bool Active() const noexcept { return notifier_ != nullptr; }

  private:
    void Drain();

    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Ends every running modal dialog as a Cancel would (see
// EndAllModalDialogs), or the application's own loop when none runs: each
// window is then destroyed the normal way, with no question asked.
void EndProgramOnSignal(int signal);
