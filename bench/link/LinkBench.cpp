// Figures for the link: the worker's CPU while it waits and while it polls a
// busy port, the delay from a frame's last byte to the posted update, the
// transmit tick's period and jitter under load, and the time a stop takes in
// each state of the worker, and one look at the sessions' terminals. Real
// pseudo-terminals throughout.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

#include "link/LinkWorker.h"
#include "platform/sys/posix/VirtualPorts.h"
#include "tests/link/LinkTestOwner.h"
#include "tests/support/PtyPeer.h"
#include "tools/ecusim/SimProtocol.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

// CPU time the thread `tid` of this process has used, in nanoseconds.
double ThreadCpuNs(DWORD tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns;
}

std::vector<std::uint8_t> StatusFrame(unsigned rpmTens) {
    ecusim::Telemetry values;
    values.rpmTens = static_cast<std::uint16_t>(rpmTens);
    const auto frame = ecusim::EncodeTelemetry(1, values);
    return {frame.begin(), frame.end()};
}

// A private runtime folder with one published pseudo-terminal, SIM0.
struct Line {
    Line() {
        ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
        if (!EnsureVirtualPortsFolder(LinkPortSources().virtualFolder)) {
            throw std::runtime_error("no ports folder");
        }
        peer.Publish(LinkPortSources().virtualFolder, "SIM0");
    }
    TempFolder runtime;
    PtyPeer peer;
};

// Chooses the published line and waits until the worker polls it (its
// transmit timer is armed).
void StartPolling(LinkTestOwner& owner) {
    owner.SetPortName("SIM0");
    owner.StartWorker();
    owner.WaitForArmings(1, 2s);
}

// Sends `perSecond` frames per second and drains what the panel writes,
// until stopped.
class Feeder {
  public:
    Feeder(PtyPeer& peer, unsigned perSecond)
        : thread_([this, &peer, perSecond] {
              auto next = Clock::now();
              unsigned n = 0;
              while (!stop_.load()) {
                  peer.Send(StatusFrame(n++));
                  peer.Discard();
                  next += std::chrono::microseconds(1000000 / perSecond);
                  std::this_thread::sleep_until(next);
              }
          }) {}
    ~Feeder() {
        stop_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_WorkerCpuWaitingForName(benchmark::State& state) {
    for (auto _ : state) {
        LinkTestOwner owner;
        owner.StartWorker();
        const double before = ThreadCpuNs(owner.m_dwWorkerThreadId);
        const auto start = Clock::now();
        std::this_thread::sleep_for(3s);
        const double used = ThreadCpuNs(owner.m_dwWorkerThreadId) - before;
        state.SetIterationTime(Ms(Clock::now() - start) / 1000);
        state.counters["cpu_percent"] = 100.0 * used / (Ms(Clock::now() - start) * 1e6);
    }
}
BENCHMARK(BM_WorkerCpuWaitingForName)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_WorkerCpuPolling100FramesPerSecond(benchmark::State& state) {
    for (auto _ : state) {
        Line line;
        LinkTestOwner owner;
        StartPolling(owner);
        Feeder feeder(line.peer, 100);
        std::this_thread::sleep_for(300ms);
        const double before = ThreadCpuNs(owner.m_dwWorkerThreadId);
        const std::size_t updatesBefore = owner.Updates().size();
        const auto start = Clock::now();
        std::this_thread::sleep_for(3s);
        const double used = ThreadCpuNs(owner.m_dwWorkerThreadId) - before;
        const double elapsedMs = Ms(Clock::now() - start);
        state.SetIterationTime(elapsedMs / 1000);
        state.counters["cpu_percent"] = 100.0 * used / (elapsedMs * 1e6);
        state.counters["updates_per_s"] =
            static_cast<double>(owner.Updates().size() - updatesBefore) / (elapsedMs / 1000);
    }
}
BENCHMARK(BM_WorkerCpuPolling100FramesPerSecond)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FrameToUpdateDelay(benchmark::State& state) {
    for (auto _ : state) {
        Line line;
        LinkTestOwner owner;
        StartPolling(owner);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pause(0, 60);
        std::vector<double> delays;
        for (unsigned i = 1; i <= 150; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            line.peer.Discard();
            const auto sent = Clock::now();
            line.peer.Send(StatusFrame(i));
            if (!owner.WaitForUpdates(i, 2s)) {
                state.SkipWithError("no update");
                return;
            }
            delays.push_back(Ms(owner.Updates().back().at - sent));
        }
        state.SetIterationTime(0.001);
        state.counters["p50_ms"] = Percentile(delays, 0.50);
        state.counters["p99_ms"] = Percentile(delays, 0.99);
        state.counters["max_ms"] = Percentile(delays, 1.0);
    }
}
BENCHMARK(BM_FrameToUpdateDelay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Two threads that keep both cores busy while the tick runs.
class CpuLoad {
  public:
    explicit CpuLoad(int threads) {
        for (int i = 0; i < threads; ++i) {
            threads_.emplace_back([this] {
                volatile std::uint64_t sink = 0;
                while (!stop_.load(std::memory_order_relaxed)) {
                    sink = sink + 1;
                }
            });
        }
    }
    ~CpuLoad() {
        stop_ = true;
        for (std::thread& t : threads_) {
            t.join();
        }
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

void BM_TickPeriodUnderLoad(benchmark::State& state) {
    for (auto _ : state) {
        Line line;
        LinkTestOwner owner;
        StartPolling(owner);
        Feeder feeder(line.peer, 100);
        CpuLoad load(static_cast<int>(state.range(0)));
        const std::size_t first = owner.Ticks().size();
        std::this_thread::sleep_for(4s);
        const auto ticks = owner.Ticks();
        std::vector<double> periods;
        std::vector<double> jitter;
        for (std::size_t i = first + 1; i < ticks.size(); ++i) {
            periods.push_back(Ms(ticks[i] - ticks[i - 1]));
            jitter.push_back(std::abs(periods.back() - 20.0));
        }
        state.SetIterationTime(0.001);
        state.counters["ticks"] = static_cast<double>(periods.size());
        state.counters["period_p50_ms"] = Percentile(periods, 0.5);
        state.counters["jitter_p99_ms"] = Percentile(jitter, 0.99);
        state.counters["jitter_max_ms"] = Percentile(jitter, 1.0);
    }
}
BENCHMARK(BM_TickPeriodUnderLoad)
    ->Arg(0)
    ->Arg(2)
    ->ArgName("busy_threads")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// state.range(0): 0 waiting for a name, 1 backing off (port held
// elsewhere), 2 polling.
void BM_StopLatency(benchmark::State& state) {
    for (auto _ : state) {
        Line line;
        std::vector<double> stops;
        std::mt19937 random(11);
        std::uniform_int_distribution<int> settle(60, 260);
        for (int round = 0; round < 20; ++round) {
            std::unique_ptr<SerialPort> holder;
            LinkTestOwner owner;
            if (state.range(0) == 1) {
                holder = OpenListedPort("SIM0", LinkPortSources());
            }
            if (state.range(0) != 0) {
                owner.SetPortName("SIM0");
            }
            owner.StartWorker();
            if (state.range(0) == 2) {
                owner.WaitForArmings(1, 2s);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(settle(random)));
            const auto begin = Clock::now();
            owner.StopWorker();
            stops.push_back(Ms(Clock::now() - begin));
        }
        state.SetIterationTime(0.001);
        state.counters["p50_ms"] = Percentile(stops, 0.5);
        state.counters["max_ms"] = Percentile(stops, 1.0);
    }
}
BENCHMARK(BM_StopLatency)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("state")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One look whether some session holds a terminal as its controlling
// terminal, over this machine's process table as it is (the figure grows with
// the number of processes; the counter says how many there were). The worker
// makes it once a second, without the port lock.
void BM_SessionTerminalLook(benchmark::State& state) {
    PtyPeer peer;
    struct stat line {};
    if (::stat(peer.TerminalPath().c_str(), &line) != 0) {
        state.SkipWithError("no terminal");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(SerialPort::IsSessionsTerminal(line.st_rdev));
    }
    std::size_t processes = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        processes +=
            std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(BM_SessionTerminalLook)->Unit(benchmark::kMillisecond);

}  // namespace
