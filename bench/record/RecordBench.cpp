// Reading a record for a replay: a million rows (about 5.5 hours at 50
// frames a second), read from a file as tarvex-ecusim --replay reads it,
// row by row through one block. Prints the rows and megabytes read per
// second and the process's peak resident size, which must not grow with
// the record's length: compare --benchmark_filter with 1000 and 1000000 rows.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "record/RecordRow.h"
#include "tools/ecusim/Replay.h"
#include "tools/ecusim/ReplayFile.h"

using namespace tarvex;

namespace {

// A record of `rows` rows written as the panel writes them, every frame
// type in turn, into a file that is removed when the benchmark ends.
class RecordFile {
  public:
    explicit RecordFile(int rows) {
        char name[] = "/tmp/tarvex-record-bench-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0) {
            ::close(fd);
        }
        path_ = name;
        std::ofstream out(path_, std::ios::binary);
        out << record::HeaderLine();
        record::RecordRow row;
        row.sample.utc = record::Utc{std::chrono::milliseconds{1'797'000'000'000}};
        row.modeCmd = 3;
        row.throttleCmd = 500;
        for (int i = 0; i < rows; ++i) {
            row.sample.frame = i % 16;
            row.sample.rpm = 10 * (i % 65'535);
            row.sample.temperature = i % 900;
            row.sample.pumpVoltage = i % 256;
            row.elapsedMs = 20LL * i;
            row.sample.utc += std::chrono::milliseconds{20};
            out << record::RowLine(row);
        }
        out.flush();
        bytes_ = static_cast<std::size_t>(out.tellp());
    }
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile() { ::unlink(path_.c_str()); }

    [[nodiscard]] const std::string& Path() const { return path_; }
    [[nodiscard]] std::size_t Bytes() const { return bytes_; }

  private:
    std::string path_;
    std::size_t bytes_ = 0;
};

double PeakResidentMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

void BM_ReplayReadsRecord(benchmark::State& state) {
    const RecordFile file(static_cast<int>(state.range(0)));
    std::size_t rows = 0;
    for (auto _ : state) {
        std::string why;
        std::optional<ecusim::ReplayFile> opened = ecusim::ReplayFile::Open(file.Path(), why);
        if (!opened) {
            state.SkipWithError(why.c_str());
            return;
        }
        ecusim::RowStream stream(file.Path(), [&opened](char* buffer, std::size_t size) {
            return opened->Read(buffer, size);
        });
        rows = 0;
        while (const auto row = stream.Next()) {
            benchmark::DoNotOptimize(row->sample.rpm);
            ++rows;
        }
        if (stream.End() != ecusim::RowStream::Ending::Whole) {
            state.SkipWithError(stream.EndText().c_str());
            return;
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(file.Bytes()) * state.iterations());
    state.counters["file_MB"] = static_cast<double>(file.Bytes()) / 1e6;
    state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}

}  // namespace

// The small record first: the peak resident size is the process's high-water
// mark, so the million-row figure can only show growth beyond it.
BENCHMARK(BM_ReplayReadsRecord)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
