// Cost of the link protocol's per-byte and per-tick work. The serial line
// carries at most 9600 / 11 = 873 bytes per second (8 data bits, one start
// and two stop bits), and the transmit tick runs 50 times per second.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "protocol/EcuLink.h"

using namespace tarvex;

namespace {

constexpr std::size_t kStreamBytes = 1 << 16;

std::vector<std::uint8_t> ValidFrames() {
    std::mt19937 random(1);
    std::uniform_int_distribution<int> byteValue(0, 255);
    std::vector<std::uint8_t> bytes;
    while (bytes.size() + 7 <= kStreamBytes) {
        std::uint8_t frame[7];
        frame[0] = static_cast<std::uint8_t>(0xF0 | (bytes.size() / 7 % 7));  // types 0 to 6
        for (int i = 1; i < 6; ++i) {
            frame[i] = static_cast<std::uint8_t>(byteValue(random));
        }
        frame[6] = Crc8(frame, 6);
        bytes.insert(bytes.end(), frame, frame + 7);
    }
    return bytes;
}

// `syncMask` 0xF0 puts the sync nibble on every byte, so that every byte
// costs a full checksum of the window: the decoder's worst case.
std::vector<std::uint8_t> Noise(std::uint8_t syncMask) {
    std::mt19937 random(2);
    std::uniform_int_distribution<int> byteValue(0, 255);
    std::vector<std::uint8_t> bytes(kStreamBytes);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(byteValue(random) | syncMask);
    }
    return bytes;
}

void FeedStream(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    EcuLink link;
    std::uint64_t accepted = 0;
    for (auto _ : state) {
        for (std::uint8_t byte : bytes) {
            accepted += link.FeedByte(byte);
        }
        benchmark::DoNotOptimize(accepted);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(accepted), benchmark::Counter::kIsRate);
}

void BM_FeedByte_ValidFrames(benchmark::State& state) {
    FeedStream(state, ValidFrames());
}
void BM_FeedByte_RandomNoise(benchmark::State& state) {
    FeedStream(state, Noise(0x00));
}
void BM_FeedByte_SyncNibbleNoise(benchmark::State& state) {
    FeedStream(state, Noise(0xF0));
}

BENCHMARK(BM_FeedByte_ValidFrames);
BENCHMARK(BM_FeedByte_RandomNoise);
BENCHMARK(BM_FeedByte_SyncNibbleNoise);

// One transmit tick per iteration; a one-shot command is set again before
// each tick so that every tick takes the same branch.
enum class Branch { ModeOnly, Action, RateRequest, IgnPumpSetting, RpmAccSetting };

void BM_BuildCommandFrames(benchmark::State& state, Branch branch) {
    EcuLink link;
    link.modeCmd = 3;
    link.throttleCmd = 500;
    if (branch == Branch::RateRequest) {
        link.protocolVersion = 1;
        link.rateSelection = 2;
    }
    const std::uint8_t* start = nullptr;
    for (auto _ : state) {
        switch (branch) {
            case Branch::Action:
                link.testCmd = 2;
                break;
            case Branch::IgnPumpSetting:
                link.ignPumpCmd = 150;
                break;
            case Branch::RpmAccSetting:
                link.rpmAccCmd = 30;
                break;
            default:
                break;
        }
        benchmark::DoNotOptimize(link.BuildCommandFrames(&start));
        benchmark::DoNotOptimize(start);
        benchmark::ClobberMemory();
    }
}

BENCHMARK_CAPTURE(BM_BuildCommandFrames, ModeOnly, Branch::ModeOnly);
BENCHMARK_CAPTURE(BM_BuildCommandFrames, Action, Branch::Action);
BENCHMARK_CAPTURE(BM_BuildCommandFrames, RateRequest, Branch::RateRequest);
BENCHMARK_CAPTURE(BM_BuildCommandFrames, IgnPumpSetting, Branch::IgnPumpSetting);
BENCHMARK_CAPTURE(BM_BuildCommandFrames, RpmAccSetting, Branch::RpmAccSetting);

}  // namespace
