// The tarvex-ecusim program as the panel meets it: published under its name,
// speaking over the terminal, acting on commands, cleaning up on exit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/LinkPorts.h"
#include "protocol/EcuLink.h"
#include "record/RecordRow.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PtyPeer.h"
#include "tools/ecusim/SimProtocol.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

using namespace std::chrono_literals;

// A limit for what a test waits to see, that only a fault reaches however
// busy the machine is.
constexpr auto kSoon = 30s;

// The simulator with `args`, its output on a pipe, in this process's
// environment (the test's own runtime folder).
class Simulator {
  public:
    explicit Simulator(const std::vector<std::string>& args, ChildOptions options = {})
        : process_(Command(args), std::move(options)) {}

    // The next line of output, without its newline; empty on time-out.
    std::string ReadLine(std::chrono::milliseconds timeout = kSoon) {
        return process_.ReadLine(timeout);
    }
    // How the simulator ended once it had been sent `signal`.
    std::string StopWith(int signal) { return StatusText(process_.StopWith(signal, kSoon)); }
    // How the simulator ended by itself.
    std::string Ended() { return StatusText(process_.WaitFor(kSoon)); }

  private:
    static std::vector<std::string> Command(const std::vector<std::string>& args) {
        std::vector<std::string> command = {ECUSIM_PATH};
        command.insert(command.end(), args.begin(), args.end());
        return command;
    }

    ChildProcess process_;
};

class EcuSimProgramTest : public ::testing::Test {
  protected:
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    static bool Exists(const std::string& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0;
    }

    // Opens the published port as the panel does.
    static std::unique_ptr<SerialPort> OpenAsPanel(const std::string& name) {
        auto port = OpenListedPort(name, LinkPortSources());
        LineSettings settings;
        if (!port || !port->GetLineSettings(settings)) {
            return nullptr;
        }
        ConfigureLinkLine(settings);
        return port->SetLineSettings(settings) ? std::move(port) : nullptr;
    }

    // Feeds what arrives to `link` until `enough` holds for the frames
    // accepted so far, or kSoon passes; returns the frames accepted. A busy
    // machine slows the simulator down, so the test waits for what it needs
    // to see rather than counting in a fixed time.
    template <typename Enough>
    static int ListenUntil(SerialPort& port, EcuLink& link, Enough enough) {
        int frames = 0;
        const auto until = std::chrono::steady_clock::now() + kSoon;
        while (!enough(frames) && std::chrono::steady_clock::now() < until) {
            frames += FeedWhatWaits(port, link);
        }
        return frames;
    }

    // Feeds what waits on the line to `link`, then pauses 10 ms; the frames
    // accepted.
    static int FeedWhatWaits(SerialPort& port, EcuLink& link) {
        int frames = 0;
        std::uint8_t buffer[512];
        IoContext io;
        if (port.Read(buffer, sizeof buffer, io)) {
            for (std::size_t i = 0; i < io.transferred; ++i) {
                frames += link.FeedByte(buffer[i]);
            }
        }
        std::this_thread::sleep_for(10ms);
        return frames;
    }

    // The frames accepted within `duration`: for a check that nothing comes,
    // where waiting the whole time is the point.
    static int Listen(SerialPort& port, EcuLink& link, std::chrono::milliseconds duration) {
        int frames = 0;
        const auto until = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < until) {
            frames += FeedWhatWaits(port, link);
        }
        return frames;
    }

    static void Send(SerialPort& port, std::vector<std::uint8_t> bytes) {
        IoContext io;
        ASSERT_TRUE(port.Write(bytes.data(), bytes.size(), io));
    }

    TempFolder runtime_;
};

TEST_F(EcuSimProgramTest, PublishesItselfSpeaksAndRemovesItsLinkOnSigterm) {
    Simulator sim({});
    const std::string line = sim.ReadLine();
    ASSERT_EQ(line.rfind("SIM0 -> /dev/pts/", 0), 0U) << line;
    const std::string link = LinkPortSources().virtualFolder + "/SIM0";
    ASSERT_TRUE(Exists(link));

    auto port = OpenAsPanel("SIM0");
    ASSERT_TRUE(port);
    EcuLink link_record;
    const int frames = ListenUntil(*port, link_record, [](int n) { return n >= 6; });
    EXPECT_GE(frames, 6);  // every type in turn
    EXPECT_EQ(link_record.protocolVersion, 1);
    EXPECT_EQ(link_record.updateRate, 0);
    EXPECT_EQ(link_record.engineState, 0U);

    // Ready, then the rate request for 100 frames/s: the telemetry says both.
    Send(*port, {0xFF, 0x18, 0x00, 0x9A, 0xFF, 0x10, 0x00, 0xEC, 0xFF, 0x20, 0x09, 0x5D});
    const auto started = std::chrono::steady_clock::now();
    ListenUntil(*port, link_record,
                [&](int) { return link_record.engineState == 1U && link_record.updateRate == 2; });
    EXPECT_EQ(link_record.engineState, 1U);  // Ready
    EXPECT_EQ(link_record.updateRate, 2);    // 100 frames/s
    const int more = ListenUntil(*port, link_record, [](int n) { return n >= 30; });
    EXPECT_GE(more, 30);
    std::printf("[ figures  ] from the rate request to 30 frames at the new rate: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count()));

    EXPECT_EQ(sim.StopWith(SIGTERM), "exit 0");
    EXPECT_FALSE(Exists(link));
    std::size_t waiting = 0;
    EXPECT_FALSE(port->PollStatus(waiting));  // the line is gone
}

TEST_F(EcuSimProgramTest, PrintsCommandsAndIgnoresBadOnes) {
    Simulator sim({"--name", "BENCH", "--print-commands"});
    ASSERT_EQ(sim.ReadLine().rfind("BENCH -> ", 0), 0U);
    auto port = OpenAsPanel("BENCH");
    ASSERT_TRUE(port);
    Send(*port, {0xFF, 0x1D, 0xF4, 0x71, 0xFF, 0x1D, 0xF4, 0x70});
    EXPECT_THAT(sim.ReadLine(),
                ::testing::MatchesRegex("[0-9]+\\.[0-9][0-9][0-9] s  command 1D F4  mode Start  "
                                        "throttle 500"));
    EXPECT_EQ(sim.ReadLine(300ms), "");  // the bad frame printed nothing
    EXPECT_EQ(sim.StopWith(SIGINT), "exit 0");
    EXPECT_FALSE(Exists(LinkPortSources().virtualFolder + "/BENCH"));
}

TEST_F(EcuSimProgramTest, HangsUpAfterTheGivenTime) {
    Simulator sim({"--hangup-after", "0.5"});
    ASSERT_FALSE(sim.ReadLine().empty());
    auto port = OpenAsPanel("SIM0");
    ASSERT_TRUE(port);
    EXPECT_EQ(sim.ReadLine(), "hang-up");
    EXPECT_EQ(sim.Ended(), "exit 0");
    std::size_t waiting = 0;
    EXPECT_FALSE(port->PollStatus(waiting));
    EXPECT_FALSE(Exists(LinkPortSources().virtualFolder + "/SIM0"));
}

// Without --name a second controller (a replay beside run.sh's) takes the
// next free name; a name asked for is that name or none.
TEST_F(EcuSimProgramTest, TakesTheNextFreeNameAndRefusesAGivenNameInUse) {
    Simulator first({});
    ASSERT_EQ(first.ReadLine().rfind("SIM0 -> /dev/pts/", 0), 0U);
    Simulator second({});
    EXPECT_EQ(second.ReadLine().rfind("SIM1 -> /dev/pts/", 0), 0U);
    EXPECT_TRUE(OpenAsPanel("SIM1"));
    Simulator taken({"--name", "SIM0"});
    EXPECT_EQ(taken.Ended(), "exit 1");
    for (const char* bad : {"--rate", "--name"}) {
        Simulator wrong({bad, bad == std::string("--rate") ? "33" : "../x"});
        EXPECT_EQ(wrong.Ended(), "exit 2") << bad;
    }
    EXPECT_TRUE(Exists(LinkPortSources().virtualFolder + "/SIM0"));
}

TEST_F(EcuSimProgramTest, ReplacesTheLinkOfAKilledPublisher) {
    Simulator killed({});
    const std::string first = killed.ReadLine();
    ASSERT_EQ(first.rfind("SIM0 -> ", 0), 0U) << first;
    ASSERT_EQ(killed.StopWith(SIGKILL), "signal 9");
    const std::string link = LinkPortSources().virtualFolder + "/SIM0";
    ASSERT_TRUE(Exists(link));  // left behind

    Simulator next({});
    const std::string line = next.ReadLine();
    ASSERT_EQ(line.rfind("SIM0 -> /dev/pts/", 0), 0U) << line;
    char target[256] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(line, "SIM0 -> " + std::string(target));
    auto port = OpenAsPanel("SIM0");
    ASSERT_TRUE(port);
    EcuLink record;
    EXPECT_GE(ListenUntil(*port, record, [](int n) { return n >= 3; }), 3);
}

TEST_F(EcuSimProgramTest, RefusesNamesThatThePanelOpensInDev) {
    // A name of the dev folder or of the kernel's terminals never leads to
    // a virtual port, so publishing under it would only mislead.
    for (const char* name : {"null", "zero", "ttyUSB0", "ttyV7", "pts", "ptmx"}) {
        Simulator sim({"--name", name});
        EXPECT_EQ(sim.Ended(), "exit 2") << name;
        EXPECT_FALSE(Exists(LinkPortSources().virtualFolder + "/" + name)) << name;
    }
}

TEST_F(EcuSimProgramTest, PublishingLeavesEveryOtherControllersLinkAlone) {
    // "SIM0.new" is a port name like any other; publishing SIM0 must not
    // take it for its own link in the making.
    Simulator other({"--name", "SIM0.new"});
    ASSERT_EQ(other.ReadLine().rfind("SIM0.new -> /dev/pts/", 0), 0U);
    Simulator sim({});
    ASSERT_EQ(sim.ReadLine().rfind("SIM0 -> /dev/pts/", 0), 0U);
    EXPECT_TRUE(Exists(LinkPortSources().virtualFolder + "/SIM0.new"));
    EXPECT_TRUE(OpenAsPanel("SIM0.new"));

    // The longest name whose lock file still fits is published and opens.
    const std::string longest(249, 'L');
    Simulator longName({"--name", longest});
    EXPECT_EQ(longName.ReadLine().rfind(longest + " -> /dev/pts/", 0), 0U);
    EXPECT_TRUE(OpenAsPanel(longest));
}

// A record of `frames`, 20 ms apart, made as the panel makes it: each frame
// fed to a link record, a row of the record after each.
std::vector<record::RecordRow> WriteRecord(const std::string& path,
                                           const std::vector<ecusim::TelemetryFrame>& frames) {
    std::vector<record::RecordRow> rows;
    std::ofstream out(path, std::ios::binary);
    out << record::HeaderLine();
    EcuLink link;
    for (const ecusim::TelemetryFrame& frame : frames) {
        for (const std::uint8_t byte : frame) {
            static_cast<void>(link.FeedByte(byte));
        }
        record::RecordRow row;
        row.sample = record::SampleOf(link, link.AcceptedFrameType(), record::Utc{});
        row.elapsedMs = 1000 + 20 * static_cast<std::int64_t>(rows.size());
        rows.push_back(row);
        out << record::RowLine(row);
    }
    return rows;
}

// `count` frames, each of its own rpm, cycling through every frame type the
// decoder takes (0 to 15).
std::vector<ecusim::TelemetryFrame> CyclingFrames(int count) {
    std::vector<ecusim::TelemetryFrame> frames;
    for (int i = 0; i < count; ++i) {
        ecusim::Telemetry values;
        values.rpmTens = static_cast<std::uint16_t>(1000 + i);
        values.temperature = 20 + i;
        values.pumpVoltage = static_cast<std::uint8_t>(i);
        frames.push_back(ecusim::EncodeTelemetry(i % 16, values));
    }
    return frames;
}

std::vector<record::RecordRow> WriteRecord(const std::string& path, int count) {
    return WriteRecord(path, CyclingFrames(count));
}

// Played back, the record's rows arrive in order with their values, each
// frame taking the panel's record to the row; the panel's commands are
// printed and change nothing.
TEST_F(EcuSimProgramTest, ReplaySendsTheRecordedValuesInOrder) {
    const std::string path = runtime_.Path() + "/run.csv";
    const std::vector<record::RecordRow> rows = WriteRecord(path, 120);
    Simulator sim({"--name", "PLAY", "--replay", path, "--print-commands", "--speed", "2"});
    ASSERT_EQ(sim.ReadLine().rfind("PLAY -> ", 0), 0U);
    auto port = OpenAsPanel("PLAY");
    ASSERT_TRUE(port);
    EcuLink link;
    EXPECT_EQ(Listen(*port, link, 300ms), 0) << "nothing is played before a panel speaks";
    // The panel's first frame starts the replay; Start at 500 changes nothing
    // in what is played.
    Send(*port, {0xFF, 0x1D, 0xF4, 0x70});
    EXPECT_EQ(sim.ReadLine(), "replay starts");
    EXPECT_THAT(sim.ReadLine(), ::testing::HasSubstr("  command 1D F4  mode Start"));

    // Each frame as it arrives: the panel's record after it.
    std::vector<record::TelemetrySample> received;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until &&
           (received.empty() || received.back().rpm != rows.back().sample.rpm)) {
        std::uint8_t buffer[512];
        IoContext io;
        if (port->Read(buffer, sizeof buffer, io)) {
            for (std::size_t i = 0; i < io.transferred; ++i) {
                if (link.FeedByte(buffer[i]) != 0) {
                    received.push_back(
                        record::SampleOf(link, link.AcceptedFrameType(), record::Utc{}));
                }
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(sim.ReadLine(), "end of record");
    ASSERT_EQ(received.size(), rows.size()) << "awaited every row up to the last";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(received[i], rows[i].sample) << "row " << i;
    }
    // The end is said once, whatever the panel sends after it.
    Send(*port, {0xFF, 0x1D, 0xF4, 0x70});
    EXPECT_THAT(sim.ReadLine(), ::testing::HasSubstr("  command 1D F4  mode Start"));
    EXPECT_EQ(sim.ReadLine(500ms), "") << "no line after the end but the commands";
    EXPECT_EQ(sim.StopWith(SIGTERM), "exit 0");
}

// Frames of types 3 and 6, whose 16-bit word and rate code the panel keeps
// though it shows neither, go out again as the very bytes that were
// recorded, among frames of the other types.
TEST_F(EcuSimProgramTest, ReplaySendsTheRecordedFramesByteForByte) {
    std::vector<ecusim::TelemetryFrame> frames;
    for (int i = 0; i < 48; ++i) {
        ecusim::Telemetry values;
        values.rpmTens = static_cast<std::uint16_t>(4000 + 7 * i);
        values.throttlePercent = static_cast<std::uint8_t>(2 * i);
        values.pulseHalfMicros = static_cast<std::uint16_t>(0xFFFF - 1361 * i);
        values.rateCode = static_cast<std::uint8_t>(1 + i % 3);
        values.protocolVersion = static_cast<std::uint8_t>(i);
        const int types[] = {3, 6, 3, 6, 1, 2, 4, 5};
        frames.push_back(ecusim::EncodeTelemetry(types[i % 8], values));
    }
    const std::string path = runtime_.Path() + "/run.csv";
    static_cast<void>(WriteRecord(path, frames));
    Simulator sim({"--name", "PLAY", "--replay", path, "--speed", "4"});
    ASSERT_EQ(sim.ReadLine().rfind("PLAY -> ", 0), 0U);
    auto port = OpenAsPanel("PLAY");
    ASSERT_TRUE(port);
    Send(*port, {0xFF, 0x10, 0x00, 0xEC});
    EXPECT_EQ(sim.ReadLine(), "replay starts");

    std::vector<std::uint8_t> expected;
    for (const ecusim::TelemetryFrame& frame : frames) {
        expected.insert(expected.end(), frame.begin(), frame.end());
    }
    std::vector<std::uint8_t> received;
    const auto until = std::chrono::steady_clock::now() + kSoon;
    while (received.size() < expected.size() && std::chrono::steady_clock::now() < until) {
        std::uint8_t buffer[512];
        IoContext io;
        if (port->Read(buffer, sizeof buffer, io)) {
            received.insert(received.end(), buffer, buffer + io.transferred);
        }
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(sim.ReadLine(), "end of record");
    ASSERT_EQ(received.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); i += 7) {
        ASSERT_TRUE(std::equal(expected.begin() + static_cast<std::ptrdiff_t>(i),
                               expected.begin() + static_cast<std::ptrdiff_t>(i + 7),
                               received.begin() + static_cast<std::ptrdiff_t>(i)))
            << "frame " << i / 7 << " of type " << (expected[i] & 0x0F);
    }
    EXPECT_EQ(sim.StopWith(SIGTERM), "exit 0");
}

// A record cut in its last line (a power loss while recording) plays up to
// the cut, after saying where it is.
TEST_F(EcuSimProgramTest, ReplayOfACutRecordPlaysUpToTheCut) {
    const std::string path = runtime_.Path() + "/run.csv";
    const std::vector<record::RecordRow> rows = WriteRecord(path, 30);
    const std::string whole = record::RowLine(rows.back());
    std::ofstream(path, std::ios::binary | std::ios::app) << whole.substr(0, 50);
    const std::string errors = runtime_.Path() + "/errors.txt";
    std::ofstream(errors).close();
    ChildOptions options;
    options.err = OutputTo::File(errors);
    Simulator sim({"--name", "PLAY", "--replay", path, "--speed", "4"}, options);
    ASSERT_EQ(sim.ReadLine().rfind("PLAY -> ", 0), 0U);
    auto port = OpenAsPanel("PLAY");
    ASSERT_TRUE(port);
    Send(*port, {0xFF, 0x10, 0x00, 0xEC});
    EXPECT_EQ(sim.ReadLine(), "replay starts");
    EXPECT_EQ(sim.ReadLine(), "end of record");
    EcuLink link;
    EXPECT_EQ(ListenUntil(*port, link, [&](int frames) { return frames >= 30; }), 30);
    EXPECT_EQ(link.rpm, static_cast<std::uint32_t>(rows.back().sample.rpm));
    EXPECT_EQ(sim.StopWith(SIGTERM), "exit 0");
    std::ifstream in(errors);
    std::ostringstream said;
    said << in.rdbuf();
    EXPECT_EQ(said.str(),
              "tarvex-ecusim: " + path +
                  " line 32: the last line is cut off (it has no line end); the 30 rows "
                  "before it are played\n");
}

// What cannot be played is refused before anything is published, with a
// text that says why once and shows no byte of the file raw.
TEST_F(EcuSimProgramTest, ReplayRefusesWhatItCannotPlay) {
    const std::string folder = runtime_.Path();
    const std::string headerOnly = folder + "/header.csv";
    std::ofstream(headerOnly, std::ios::binary) << record::HeaderLine();
    const std::string fifo = folder + "/fifo.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string escapes = folder + "/escapes.csv";
    WriteRecord(escapes, 3);
    std::ofstream(escapes, std::ios::binary | std::ios::app)
        << "2026-01-01T00:00:00.000Z,9.000,1,\x1b[2J\x1b]0;owned\x07,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
           "0,0,0\n"
        << record::RowLine(record::RecordRow{});
    const std::string middle = folder + "/middle.csv";
    WriteRecord(middle, 10);
    std::ofstream(middle, std::ios::binary | std::ios::app) << "2026-01-01T00:00:00.000Z,1.000\n"
                                                            << record::RowLine(record::RecordRow{});
    const struct {
        std::string file;
        std::string says;
    } cases[] = {
        {headerOnly, "tarvex-ecusim: " + headerOnly + " holds no rows: nothing to play\n"},
        {"/dev/zero", "tarvex-ecusim: --replay /dev/zero: not a regular file (it is a device)\n"},
        {fifo, "tarvex-ecusim: --replay " + fifo + ": not a regular file (it is a FIFO)\n"},
        {folder, "tarvex-ecusim: --replay " + folder + ": not a regular file (it is a folder)\n"},
        {folder + "/none.csv",
         "tarvex-ecusim: --replay " + folder + "/none.csv: No such file or directory\n"},
        {escapes, "tarvex-ecusim: " + escapes +
                      " line 5: engine_state must be a number with no decimals from 0 to 31, not "
                      "'\\x1B[2J\\x1B]0;owned\\x07'\n"},
        {middle, "tarvex-ecusim: " + middle + " line 12: has 2 fields, not 22\n"},
    };
    for (const auto& c : cases) {
        ChildOptions options;
        options.err = OutputTo::Pipe();
        ChildProcess sim({ECUSIM_PATH, "--replay", c.file}, options);
        const Finished finished = sim.RunToEnd(kSoon);
        EXPECT_EQ(StatusText(finished.status), "exit 2") << c.file;
        EXPECT_EQ(finished.err, c.says);
        EXPECT_EQ(finished.out, "");
        EXPECT_FALSE(Exists(LinkPortSources().virtualFolder + "/SIM0"));
    }
}

}  // namespace
