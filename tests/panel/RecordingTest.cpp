// The panel's recording without a window: frames handed over by the worker
// become rows with the commands being sent, a hand-over that overflows or a
// disk that fills up ends it with the loss counted, and the texts that tell
// the operator.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "panel/Recording.h"
#include "protocol/EcuLink.h"
#include "record/FrameTap.h"
#include "record/RecordRow.h"
#include "tests/support/FakeRecordFile.h"
#include "tests/support/FrameHelpers.h"

using namespace tarvex;
using namespace tarvex::panel;
using tarvex::test::FakeDisk;
using tarvex::test::FakeFile;

namespace {

using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Frames that came in one read made at `readAt` (and `readUtc`): fed to the
// record and handed over as the worker does, each with the bytes of the read
// that followed it.
void ReceiveRead(EcuLink& link, record::FrameTap& tap, const std::vector<test::Frame>& frames,
                 Steady::time_point readAt = Steady::now(),
                 std::chrono::system_clock::time_point readUtc = std::chrono::system_clock::now()) {
    std::vector<std::uint8_t> bytes;
    for (const test::Frame& frame : frames) {
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (link.FeedByte(bytes[i]) != 0) {
            tap.Add(link, link.AcceptedFrameType(), readAt, readUtc, bytes.size() - 1 - i);
        }
    }
}

void Receive(EcuLink& link, record::FrameTap& tap, const test::Frame& frame) {
    ReceiveRead(link, tap, {frame});
}

// The transmit tick's mode frame for `mode` and `throttle`, noted as sent at `at`.
void Send(record::FrameTap& tap, std::uint8_t mode, std::uint16_t throttle, Steady::time_point at) {
    EcuLink panel;
    panel.modeCmd = mode;
    panel.throttleCmd = throttle;
    const std::uint8_t* frames = nullptr;
    const std::uint16_t count = panel.BuildCommandFrames(&frames);
    tap.NoteSent(at, frames, count);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Two updates, each after several frames: a row per frame, each with the
// commands last sent before its frame came, t_s never going back, and a
// field empty until a frame of its type has come.
TEST(PanelRecording, EveryFrameBetweenUpdatesGetsItsRow) {
    FakeDisk disk;
    record::FrameTap tap;
    EcuLink link;
    Receive(link, tap, test::MakeFrame(2, 100, 51, 118, 95));  // before: not recorded
    {
        Recording recording(std::make_unique<FakeFile>(disk), "/tmp/run.csv", tap);
        ASSERT_TRUE(tap.IsOpen());
        Send(tap, 1, 0, Steady::now());
        Receive(link, tap, test::MakeFrame(2, 200, 51, 118, 95));
        Receive(link, tap, test::MakeFrame(3, 210, 40, 0x34, 0x12));
        EXPECT_TRUE(recording.RecordFrames());
        Send(tap, 3, 500, Steady::now());
        Receive(link, tap, test::MakeFrame(4, 220, 0x2C, 0x01, 0));
        Receive(link, tap, test::MakeFrame(5, 230, 3, 45, 0));
        Receive(link, tap, test::MakeFrame(6, 240, 120, 125, (1 << 2) | 2));
        EXPECT_TRUE(recording.RecordFrames());
        EXPECT_EQ(recording.RowsRecorded(), 5U);
        const record::WriterReport report = recording.Finish();
        EXPECT_EQ(report.rowsWritten, 5U);
        EXPECT_EQ(report.rowsDropped, 0U);
        EXPECT_EQ(report.fault, record::WriterFault::None);
        EXPECT_EQ(recording.Path(), "/tmp/run.csv");
    }
    EXPECT_FALSE(tap.IsOpen()) << "the tap closes with the recording";

    std::lock_guard lock(disk.mutex);
    const std::vector<std::string> lines = Lines(disk.content);
    ASSERT_EQ(lines.size(), 6U) << disk.content;
    EXPECT_EQ(lines[0] + "\n", record::HeaderLine());
    // After the utc and t_s: the frame's type ... the commands, the type-3
    // word (0x1234 kept times 2) and the type-6 rate; the fields of a type
    // that has not come yet are empty.
    const char* tails[] = {
        "2,,,2000,,9.5,11.8,5.1,,,,,,,,,1,0,,",
        "3,,,2100,,9.5,11.8,5.1,40,,,,,,,,1,0,9320,",
        "4,,,2200,,9.5,11.8,5.1,40,,,,,,30.0,,3,500,9320,",
        "5,,,2300,,9.5,11.8,5.1,40,,,,0.06,45,30.0,,3,500,9320,",
        "6,,,2400,,9.5,11.8,5.1,40,,12.5,120000,0.06,45,30.0,1,3,500,9320,2",
    };
    double previous = 0;
    for (std::size_t i = 0; i < std::size(tails); ++i) {
        const std::string& line = lines[i + 1];
        const std::size_t second = line.find(',', line.find(',') + 1);
        EXPECT_EQ(line.substr(second + 1), tails[i]) << line;
        const double t = std::stod(line.substr(line.find(',') + 1));
        EXPECT_GE(t, previous) << line;
        previous = t;
    }
}

// Two frames of one read: each is stamped when its last byte arrived,
// reckoned back from the read by the line time of the bytes after it, and
// carries the commands of the last mode frame sent before that moment.
TEST(PanelRecording, EachFrameHasTheTimeOfItsLastByteAndTheCommandsSentBeforeIt) {
    FakeDisk disk;
    record::FrameTap tap;
    EcuLink link;
    Recording recording(std::make_unique<FakeFile>(disk), "run.csv", tap);
    const Steady::time_point start = Steady::now();
    const Steady::time_point readAt = start + milliseconds(1000);
    const std::chrono::system_clock::time_point readUtc =
        std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + std::chrono::hours{12};
    // The first frame ended 7 byte times (8.02 ms) before the read; Ready
    // went out between the two frames.
    Send(tap, 1, 0, readAt - milliseconds(30));
    Send(tap, 2, 300, readAt - milliseconds(4));
    ReceiveRead(link, tap, {test::MakeFrame(1, 100, 0, 0, 70), test::MakeFrame(2, 100, 1, 2, 3)},
                readAt, readUtc);
    EXPECT_TRUE(recording.RecordFrames());
    recording.Finish();
    std::lock_guard lock(disk.mutex);
    const std::vector<std::string> lines = Lines(disk.content);
    ASSERT_EQ(lines.size(), 3U) << disk.content;
    // The recording started just before `start`: t_s is 1 s less 8.02 ms,
    // give or take the moment between the two.
    const auto field = [](const std::string& line, int index) {
        std::istringstream in(line);
        std::string value;
        for (int i = 0; i <= index; ++i) {
            std::getline(in, value, ',');
        }
        return value;
    };
    EXPECT_EQ(field(lines[1], 0), "2026-12-15T11:59:59.991Z");
    EXPECT_EQ(field(lines[2], 0), "2026-12-15T12:00:00.000Z");
    const double first = std::stod(field(lines[1], 1));
    const double second = std::stod(field(lines[2], 1));
    EXPECT_NEAR(second - first, 0.008, 0.0011) << lines[1] << " / " << lines[2];
    EXPECT_NEAR(second, 1.0, 0.05);
    EXPECT_EQ(field(lines[1], 18) + "," + field(lines[1], 19), "1,0") << lines[1];
    EXPECT_EQ(field(lines[2], 18) + "," + field(lines[2], 19), "2,300") << lines[2];
}

TEST(PanelRecording, AHandOverThatOverflowsEndsTheRecordingWithTheReasonAndTheLossCounted) {
    FakeDisk disk;
    record::FrameTap tap(2);
    EcuLink link;
    Recording recording(std::make_unique<FakeFile>(disk), "run.csv", tap);
    std::vector<test::Frame> frames;
    for (int i = 0; i < 5; ++i) {
        frames.push_back(test::MakeFrame(2, static_cast<std::uint16_t>(i), 1, 2, 3));
    }
    ReceiveRead(link, tap, frames);
    EXPECT_FALSE(recording.RecordFrames());
    EXPECT_FALSE(tap.IsOpen()) << "the recording stopped";
    const record::WriterReport report = recording.Finish();
    EXPECT_EQ(report.fault, record::WriterFault::HandOverFull);
    EXPECT_EQ(report.rowsWritten, 2U);
    EXPECT_EQ(report.rowsDropped, 3U);
}

// The writer's queue overflows in the middle of a batch of frames: every
// frame of the batch after it is counted lost, not only the first.
TEST(PanelRecording, AQueueOverflowMidBatchCountsEveryFrameLost) {
    FakeDisk disk;
    disk.holdWrites = true;
    record::FrameTap tap;
    EcuLink link;
    Recording recording(std::make_unique<FakeFile>(disk), "run.csv", tap,
                        record::WriterOptions{2, milliseconds(250)});
    std::vector<test::Frame> frames;
    for (int i = 0; i < 7; ++i) {
        frames.push_back(test::MakeFrame(2, static_cast<std::uint16_t>(i), 1, 2, 3));
    }
    ReceiveRead(link, tap, frames);
    EXPECT_FALSE(recording.RecordFrames());
    {
        std::lock_guard lock(disk.mutex);
        disk.holdWrites = false;
    }
    disk.changed.notify_all();
    const record::WriterReport report = recording.Finish();
    EXPECT_EQ(report.fault, record::WriterFault::QueueFull);
    EXPECT_EQ(report.rowsWritten, 2U);
    EXPECT_EQ(report.rowsDropped, 5U);
}

// A stop returns while the disk hangs; the end notice comes once the write
// returned, with every row saved.
TEST(PanelRecording, AStopNeverWaitsForTheDisk) {
    FakeDisk disk;
    disk.holdWrites = true;
    record::FrameTap tap;
    EcuLink link;
    std::mutex mutex;
    std::condition_variable came;
    int ends = 0;
    Recording recording(std::make_unique<FakeFile>(disk), "run.csv", tap, {}, [&] {
        std::lock_guard lock(mutex);
        ++ends;
        came.notify_all();
    });
    Receive(link, tap, test::MakeFrame(2, 1, 1, 2, 3));
    EXPECT_TRUE(recording.RecordFrames());
    Receive(link, tap, test::MakeFrame(3, 2, 1, 2, 3));  // taken by the stop
    auto stop = std::async(std::launch::async, [&] { recording.Stop(); });
    EXPECT_EQ(stop.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the stop waited for the disk";
    EXPECT_FALSE(recording.Report().ended);
    {
        std::lock_guard lock(disk.mutex);
        disk.holdWrites = false;
    }
    disk.changed.notify_all();
    std::unique_lock lock(mutex);
    ASSERT_TRUE(came.wait_for(lock, std::chrono::seconds(20), [&] { return ends == 1; }));
    const record::WriterReport report = recording.Report();
    EXPECT_TRUE(report.ended);
    EXPECT_EQ(report.rowsWritten, 2U);
    EXPECT_EQ(report.rowsDropped, 0U);
}

TEST(PanelRecording, AFullDiskEndsTheRecording) {
    FakeDisk disk;
    disk.room = record::HeaderLine().size();  // the header alone fits
    record::FrameTap tap;
    EcuLink link;
    Recording recording(std::make_unique<FakeFile>(disk), "run.csv", tap);
    bool going = true;
    for (int update = 0; going && update < 20'000; ++update) {
        Receive(link, tap, test::MakeFrame(1, 7, 0, 0, 70));
        going = recording.RecordFrames();
        if (going) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_FALSE(going) << "awaited the end of the recording";
    const record::WriterReport report = recording.Finish();
    EXPECT_EQ(report.fault, record::WriterFault::WriteFailed);
    EXPECT_EQ(report.rowsWritten, 0U);
    EXPECT_GT(report.rowsDropped, 0U);
    std::lock_guard lock(disk.mutex);
    EXPECT_EQ(disk.content, record::HeaderLine());
}

TEST(PanelRecording, TextsForTheOperator) {
    EXPECT_EQ(FileNameOf("/home/op/runs/run.csv"), "run.csv");
    EXPECT_EQ(FileNameOf("C:\\runs\\hot start.csv"), "hot start.csv");
    EXPECT_EQ(FileNameOf("run.csv"), "run.csv");
    EXPECT_EQ(RecordingTitle("Tarvex V1", "/tmp/run.csv"), "Tarvex V1 - recording run.csv");
    EXPECT_EQ(RecordingMark(1234), "REC 1234");

    const auto report = [](record::WriterFault fault, std::uint64_t written,
                           std::uint64_t dropped) {
        record::WriterReport r;
        r.fault = fault;
        r.rowsWritten = written;
        r.rowsDropped = dropped;
        return r;
    };
    using F = record::WriterFault;
    const struct {
        record::WriterReport report;
        const char* error;
        const char* text;
    } cases[] = {
        {report(F::None, 10, 0), "", "10 rows saved to /tmp/run.csv"},
        {report(F::None, 1, 0), "", "1 row saved to /tmp/run.csv"},
        {report(F::None, 10, 2), "", "Recording stopped: 10 rows saved to /tmp/run.csv, 2 lost"},
        {report(F::WriteFailed, 10, 3), "No space left on device",
         "Recording stopped (cannot write: No space left on device): 10 rows saved to "
         "/tmp/run.csv, 3 lost"},
        {report(F::QueueFull, 10, 1), "",
         "Recording stopped (the disk did not keep up): 10 rows saved to /tmp/run.csv, 1 lost"},
        {report(F::HandOverFull, 10, 4), "",
         "Recording stopped (the panel did not keep up with the frames): 10 rows saved to "
         "/tmp/run.csv, 4 lost"},
        {report(F::SyncFailed, 10, 0), "Input/output error",
         "Recording stopped (cannot save the last rows: Input/output error): 10 rows saved to "
         "/tmp/run.csv, 0 lost"},
        {report(F::HeaderFailed, 0, 0), "Input/output error",
         "Recording stopped (cannot write the header: Input/output error): 0 rows saved to "
         "/tmp/run.csv, 0 lost"},
        {report(F::FileDeleted, 0, 12), "",
         "Recording stopped (the file was deleted): 0 rows saved, 12 lost"},
        {report(F::FileRenamed, 12, 1), "",
         "Recording stopped (the file was renamed or replaced; its rows are under its new "
         "name): 12 rows saved, 1 lost"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordingEndText("/tmp/run.csv", c.report, c.error), c.text);
    }

    EXPECT_EQ(CannotRecordText("run.csv", true, "File exists"),
              "Cannot record to run.csv: the file exists already. Tarvex never writes over a "
              "file; choose a new name.");
    EXPECT_EQ(CannotRecordText("/x/run.csv", false, "No such file or directory"),
              "Cannot record to /x/run.csv: No such file or directory");
}

}  // namespace
