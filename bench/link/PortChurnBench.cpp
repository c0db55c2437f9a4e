// What another local user's pseudo-terminal churn costs the panel: a child
// process (as the ordinary test user when run as root) creates and closes
// pseudo-terminals at a fixed rate, each one an entry coming and going in
// /dev/pts, while this process watches the device folders as the panel does
// and reads the whole port list at every notice. Prints the CPU time this
// process spent per second of wall time, with the watch's merging of
// notices and without it. Prints figures and checks nothing.
//
//   port_churn_bench [seconds per run] [rate...]   (default: 5 s, 200 8200)
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "link/LinkPorts.h"
#include "platform/sys/DeviceWatch.h"
#include "platform/sys/PortRegistry.h"
#include "tests/support/TestUser.h"

using namespace tarvex;
using Clock = std::chrono::steady_clock;

namespace {

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Creates and closes one pseudo-terminal every 1/rate s until killed,
// counting them in `made` (memory shared with the parent).
[[noreturn]] void Churn(double rate, std::atomic<long>& made) {
    const auto period = std::chrono::duration<double>(1.0 / rate);
    auto next = Clock::now();
    for (;;) {
        // Opening the multiplexer is what makes the entry in /dev/pts.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master >= 0) {
            ++made;
            ::close(master);
        }
        next += std::chrono::duration_cast<Clock::duration>(period);
        const auto now = Clock::now();
        if (next > now + std::chrono::milliseconds(1)) {
            std::this_thread::sleep_until(next);
        }
    }
}

struct Figures {
    double cpuPercent = 0;
    double createdPerSecond = 0;
    long notices = 0;
};

Figures Measure(double rate, std::chrono::milliseconds quietPeriod, double seconds) {
    const PortSources sources = LinkPortSources();
    std::atomic<long> notices{0};
    DeviceWatch watch(
        {sources.devFolder, sources.devFolder + "/pts"},
        [&] {
            // What the panel does at a notice: the list anew.
            PortRegistry registry;
            [[maybe_unused]] const bool opened = registry.Open(sources);
            ++notices;
        },
        quietPeriod);
    void* shared = ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        return {};
    }
    auto* made = new (shared) std::atomic<long>(0);
    const std::optional<test::TestUser> other = test::EnsureTestUser();
    // One process makes a few thousand a second at most: higher rates are
    // shared among several.
    const int processes = static_cast<int>((rate + 1999) / 2000);
    std::vector<pid_t> children;
    for (int i = 0; i < processes; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (other && !test::BecomeUser(*other)) {
                ::_exit(1);
            }
            Churn(rate / processes, *made);
        }
        children.push_back(child);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the churn under way
    const double cpuStart = CpuSeconds();
    const long noticesStart = notices.load();
    const auto wallStart = Clock::now();
    const long madeStart = made->load();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long madeEnd = made->load();
    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    Figures figures;
    figures.cpuPercent = 100.0 * (CpuSeconds() - cpuStart) / wall;
    figures.notices = notices.load() - noticesStart;
    figures.createdPerSecond = static_cast<double>(madeEnd - madeStart) / wall;
    for (const pid_t child : children) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    ::munmap(shared, sizeof(std::atomic<long>));
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    std::vector<double> rates;
    for (int i = 2; i < argc; ++i) {
        rates.push_back(std::atof(argv[i]));
    }
    if (rates.empty()) {
        rates = {200, 8200};
    }
    std::printf("churn by %s; %.0f s per run\n",
                test::EnsureTestUser() ? "another user (tarvextest)" : "this user", seconds);
    std::printf("%14s %14s %12s %12s %10s\n", "asked/s", "made/s", "merging", "notices/s", "CPU %");
    for (const double rate : rates) {
        for (const auto quiet : {std::chrono::milliseconds(0), DeviceWatch::kDefaultQuietPeriod}) {
            const Figures f = Measure(rate, quiet, seconds);
            std::printf("%14.0f %14.0f %9lld ms %12.1f %10.1f\n", rate, f.createdPerSecond,
                        static_cast<long long>(quiet.count()),
                        static_cast<double>(f.notices) / seconds, f.cpuPercent);
            std::fflush(stdout);
        }
    }
    return 0;
}
