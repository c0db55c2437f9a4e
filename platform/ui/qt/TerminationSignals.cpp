#include "platform/ui/qt/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <array>
#include <cerrno>

#include "platform/posix/UniqueFd.h"
#include "platform/ui/Dialog.h"

namespace {

constexpr std::array<int, 3> kTerminationSignals = {SIGINT, SIGTERM, SIGHUP};

// The pipe's ends and the replaced dispositions; the write end is read by
// the handler, so it is a plain global of a type that is always lock-free.
volatile sig_atomic_t g_writeEnd = -1;
UniqueFd g_readEnd;
UniqueFd g_writeEndOwner;
std::array<struct sigaction, kTerminationSignals.size()> g_previous{};
std::array<bool, kTerminationSignals.size()> g_installed{};

extern "C" void OnTerminationSignal(int signal) {
    const int savedErrno = errno;
    const auto number = static_cast<unsigned char>(signal);
    // A full pipe already holds a request to end: nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &number, 1);
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal)
    : onSignal_(std::move(onSignal)) {
    int fds[2];
    if (g_writeEnd >= 0 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    g_readEnd.Reset(fds[0]);
    g_writeEndOwner.Reset(fds[1]);
    g_writeEnd = fds[1];
    notifier_ = std::make_unique<QSocketNotifier>(g_readEnd.Get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });

    for (std::size_t i = 0; i < kTerminationSignals.size(); ++i) {
        struct sigaction current {};
        if (::sigaction(kTerminationSignals[i], nullptr, &current) != 0 ||
            current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction handler {};
        handler.sa_handler = OnTerminationSignal;
        sigemptyset(&handler.sa_mask);
        handler.sa_flags = SA_RESTART;
        g_installed[i] = ::sigaction(kTerminationSignals[i], &handler, &g_previous[i]) == 0;
    }
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_) {
        return;
    }
    for (std::size_t i = 0; i < kTerminationSignals.size(); ++i) {
        if (g_installed[i]) {
            ::sigaction(kTerminationSignals[i], &g_previous[i], nullptr);
            g_installed[i] = false;
        }
    }
    notifier_.reset();
    g_writeEnd = -1;
    g_writeEndOwner.Reset();
    g_readEnd.Reset();
}

void TerminationSignals::Drain() {
    int last = 0;
    unsigned char number = 0;
    for (;;) {
        const ssize_t got = ::read(g_readEnd.Get(), &number, 1);
        if (got == 1) {
            last = number;
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    if (last != 0 && onSignal_) {
        onSignal_(last);
    }
}

void EndProgramOnSignal(int) {
    if (!EndAllModalDialogs(IDCANCEL)) {
        QCoreApplication::quit();
    }
}
