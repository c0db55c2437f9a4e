// The panel's recording without a window: frames handed over by the worker
// become rows with the commands being sent, a hand-over that overflows or a
// disk that fills up ends it with the loss counted, and the texts that tell
// the operator.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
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

// Feeds a frame to the record and hands it over as the worker does.
void Receive(EcuLink& link, record::FrameTap& tap, const test::Frame& frame) {
    for (const std::uint8_t byte : frame) {
        if (link.FeedByte(byte) != 0) {
            tap.Add(link, static_cast<std::uint8_t>(link.rxWindow[0] & 0x0F));
        }
    }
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
// commands sent at its update, and t_s never going back.
TEST(PanelRecording, EveryFrameBetweenUpdatesGetsItsRow) {
    FakeDisk disk;
    record::FrameTap tap;
    EcuLink link;
    Receive(link, tap, test::MakeFrame(2, 100, 51, 118, 95));  // before: not recorded
    {
        Recording recording(std::make_unique<FakeFile>(disk), "/tmp/run.csv", tap);
        ASSERT_TRUE(tap.IsOpen());
        Receive(link, tap, test::MakeFrame(2, 200, 51, 118, 95));
        Receive(link, tap, test::MakeFrame(3, 210, 40, 0, 0));
        EXPECT_TRUE(recording.RecordFrames(1, 0));
        Receive(link, tap, test::MakeFrame(4, 220, 0x2C, 0x01, 0));
        Receive(link, tap, test::MakeFrame(5, 230, 3, 45, 0));
        Receive(link, tap, test::MakeFrame(6, 240, 120, 125, 1 << 2));
        EXPECT_TRUE(recording.RecordFrames(3, 500));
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
    // After the utc and t_s: the frame's type ... the commands; the fields
    // of a type that has not come yet are empty.
    const char* tails[] = {
        "2,,,2000,,9.5,11.8,5.1,,,,,,,,,1,0",
        "3,,,2100,,9.5,11.8,5.1,40,,,,,,,,1,0",
        "4,,,2200,,9.5,11.8,5.1,40,,,,,,30.0,,3,500",
        "5,,,2300,,9.5,11.8,5.1,40,,,,0.06,45,30.0,,3,500",
        "6,,,2400,,9.5,11.8,5.1,40,,12.5,120000,0.06,45,30.0,1,3,500",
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

TEST(PanelRecording, AHandOverThatOverflowsEndsTheRecordingWithTheLossCounted) {
    FakeDisk disk;
    record::FrameTap tap(2);
    EcuLink link;
    Recording recording(std::make_unique<FakeFile>(disk), "run.csv", tap);
    for (int i = 0; i < 5; ++i) {
        Receive(link, tap, test::MakeFrame(2, static_cast<std::uint16_t>(i), 1, 2, 3));
    }
    EXPECT_FALSE(recording.RecordFrames(0, 0));
    const record::WriterReport report = recording.Finish();
    EXPECT_EQ(report.rowsWritten, 2U);
    EXPECT_EQ(report.rowsDropped, 3U);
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
        going = recording.RecordFrames(2, 0);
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

    record::WriterReport fine;
    fine.rowsWritten = 10;
    EXPECT_EQ(RecordingEndText("/tmp/run.csv", fine, ""), "") << "a normal end says nothing";
    record::WriterReport full = fine;
    full.fault = record::WriterFault::WriteFailed;
    full.rowsDropped = 3;
    EXPECT_EQ(RecordingEndText("/tmp/run.csv", full, "No space left on device"),
              "Recording to run.csv stopped (cannot write: No space left on device): 10 rows "
              "written, 3 lost");
    record::WriterReport slow = fine;
    slow.fault = record::WriterFault::QueueFull;
    slow.rowsDropped = 1;
    EXPECT_EQ(RecordingEndText("run.csv", slow, ""),
              "Recording to run.csv stopped (the disk did not keep up): 10 rows written, 1 lost");
    record::WriterReport unsynced = fine;
    unsynced.fault = record::WriterFault::SyncFailed;
    EXPECT_EQ(RecordingEndText("run.csv", unsynced, "Input/output error"),
              "Recording to run.csv stopped (cannot save the last rows: Input/output error): 10 "
              "rows written, 0 lost");
    record::WriterReport lostOnly = fine;
    lostOnly.rowsDropped = 2;
    EXPECT_EQ(RecordingEndText("run.csv", lostOnly, ""),
              "Recording to run.csv stopped: 10 rows written, 2 lost");

    EXPECT_EQ(CannotRecordText("run.csv", true, "File exists"),
              "Cannot record to run.csv: the file exists already. Tarvex never writes over a "
              "file; choose a new name.");
    EXPECT_EQ(CannotRecordText("/x/run.csv", false, "No such file or directory"),
              "Cannot record to /x/run.csv: No such file or directory");
}

}  // namespace
