// The record's writer thread against a file that can fill up, fail, hold its
// writes back or fail to sync: whole lines only, every row written or counted
// as dropped, the queue's bound, and rows reaching the file while recording
// goes on. One test uses the real file of the system interface.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/sys/RecordFile.h"
#include "record/RecordWriter.h"
#include "tests/support/FakeRecordFile.h"

using namespace tarvex;
using namespace tarvex::record;
using tarvex::test::FakeDisk;
using tarvex::test::FakeFile;
using tarvex::test::kNoSpace;

namespace {

constexpr auto kPatience = std::chrono::seconds(20);
std::string Row(int i) {
    return "row " + std::to_string(i) + "\n";
}

TEST(RecordWriter, WritesHeaderAndRowsInOrderAndSyncsAtTheEnd) {
    FakeDisk disk;
    RecordWriter writer(std::make_unique<FakeFile>(disk), "head\n");
    std::string expected = "head\n";
    for (int i = 0; i < 1000; ++i) {
        EXPECT_TRUE(writer.Push(Row(i)));
        expected += Row(i);
    }
    const WriterReport report = writer.Finish();
    EXPECT_EQ(report.fault, WriterFault::None);
    EXPECT_EQ(report.rowsWritten, 1000U);
    EXPECT_EQ(report.rowsDropped, 0U);
    std::lock_guard lock(disk.mutex);
    EXPECT_EQ(disk.content, expected);
    EXPECT_EQ(disk.syncs, 1);
    // Rows are gathered: far fewer appends than rows.
    EXPECT_LT(disk.appends, 100);
}

// Rows reach the file while recording goes on, without a stop.
TEST(RecordWriter, RowsReachTheFileWhileRecording) {
    FakeDisk disk;
    RecordWriter writer(std::make_unique<FakeFile>(disk), "head\n");
    ASSERT_TRUE(writer.Push(Row(1)));
    std::unique_lock lock(disk.mutex);
    const bool arrived =
        disk.changed.wait_for(lock, kPatience, [&] { return disk.content == "head\n" + Row(1); });
    EXPECT_TRUE(arrived) << "awaited the row in the file, saw '" << disk.content << "'";
    EXPECT_EQ(disk.syncs, 0);
}

TEST(RecordWriter, FullDiskStopsTheRecordingWithWholeLinesAndCountsTheLoss) {
    FakeDisk disk;
    disk.room = 5 + 3 * Row(0).size();  // the header and three rows fit
    disk.holdWrites = true;             // gather everything into one batch
    RecordWriter writer(std::make_unique<FakeFile>(disk), "head\n");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(writer.Push(Row(i)));
    }
    {
        std::lock_guard lock(disk.mutex);
        disk.holdWrites = false;
    }
    disk.changed.notify_all();
    {
        std::unique_lock lock(disk.mutex);
        ASSERT_TRUE(disk.changed.wait_for(lock, kPatience,
                                          [&] { return disk.content.size() == disk.room; }))
            << "awaited the three rows, saw '" << disk.content << "'";
    }
    ASSERT_TRUE(writer.Push(Row(3)));  // the disk is full now, but the writer cannot know yet
    for (int waited = 0; writer.Report().fault == WriterFault::None; ++waited) {
        ASSERT_LT(waited, 20'000) << "awaited the write failure";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(writer.Push(Row(4)));
    const WriterReport report = writer.Finish();
    EXPECT_EQ(report.fault, WriterFault::WriteFailed);
    EXPECT_EQ(report.systemError, kNoSpace);
    EXPECT_EQ(report.rowsWritten, 3U);
    EXPECT_EQ(report.rowsDropped, 2U);
    std::lock_guard lock(disk.mutex);
    EXPECT_EQ(disk.content, "head\n" + Row(0) + Row(1) + Row(2));
    EXPECT_EQ(disk.syncs, 0) << "a failed file is not synced";
}

// A disk that does not keep up: the queue fills, the recording stops, and
// what was queued is still written.
TEST(RecordWriter, QueueOverflowStopsTheRecordingButKeepsWhatWasQueued) {
    FakeDisk disk;
    disk.holdWrites = true;
    RecordWriter writer(std::make_unique<FakeFile>(disk), "head\n",
                        WriterOptions{4, std::chrono::milliseconds(250)});
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(writer.Push(Row(i))) << i;
    }
    EXPECT_FALSE(writer.Push(Row(4)));
    EXPECT_FALSE(writer.Push(Row(5)));
    EXPECT_EQ(writer.Report().fault, WriterFault::QueueFull);
    {
        std::lock_guard lock(disk.mutex);
        disk.holdWrites = false;
    }
    disk.changed.notify_all();
    const WriterReport report = writer.Finish();
    EXPECT_EQ(report.fault, WriterFault::QueueFull);
    EXPECT_EQ(report.rowsWritten, 4U);
    EXPECT_EQ(report.rowsDropped, 2U);
    std::lock_guard lock(disk.mutex);
    EXPECT_EQ(disk.content, "head\n" + Row(0) + Row(1) + Row(2) + Row(3));
    EXPECT_EQ(disk.syncs, 1);
}

TEST(RecordWriter, FailedSyncIsReportedAndFinishTwiceGivesTheSame) {
    FakeDisk disk;
    disk.syncFails = true;
    RecordWriter writer(std::make_unique<FakeFile>(disk), "head\n");
    ASSERT_TRUE(writer.Push(Row(0)));
    const WriterReport first = writer.Finish();
    EXPECT_EQ(first.fault, WriterFault::SyncFailed);
    EXPECT_EQ(first.systemError, 5);
    EXPECT_EQ(first.rowsWritten, 1U);
    const WriterReport second = writer.Finish();
    EXPECT_EQ(second.fault, first.fault);
    EXPECT_EQ(second.rowsWritten, first.rowsWritten);
    EXPECT_FALSE(writer.Push(Row(1))) << "nothing is taken after the end";
}

// Counts the writer's end notices, which come on its thread.
struct EndNotices {
    std::mutex mutex;
    std::condition_variable came;
    int count = 0;

    RecordWriter::EndNotice Notice() {
        return [this] {
            {
                std::lock_guard lock(mutex);
                ++count;
            }
            came.notify_all();
        };
    }
    [[nodiscard]] bool AwaitOne() {
        std::unique_lock lock(mutex);
        return came.wait_for(lock, kPatience, [this] { return count >= 1; });
    }
    [[nodiscard]] int Count() {
        std::lock_guard lock(mutex);
        return count;
    }
};

void Release(FakeDisk& disk) {
    {
        std::lock_guard lock(disk.mutex);
        disk.holdWrites = false;
    }
    disk.changed.notify_all();
}

// A disk whose writes block: the stop returns while the write still hangs,
// and the end is told once, after the write returned.
TEST(RecordWriter, StopReturnsAtOnceAndTheEndIsToldWhenTheDiskAnswers) {
    FakeDisk disk;
    disk.holdWrites = true;
    EndNotices ends;
    RecordWriter writer(std::make_unique<FakeFile>(disk), "head\n", {}, ends.Notice());
    ASSERT_TRUE(writer.Push(Row(0)));
    auto stop = std::async(std::launch::async, [&] { writer.Stop(); });
    const bool returned = stop.wait_for(kPatience) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the stop waited for the disk";
    EXPECT_EQ(ends.Count(), 0) << "told of an end before the disk answered";
    EXPECT_FALSE(writer.Report().ended);
    EXPECT_FALSE(writer.Push(Row(1))) << "nothing is taken after a stop";
    Release(disk);
    ASSERT_TRUE(ends.AwaitOne());
    const WriterReport report = writer.Report();
    EXPECT_TRUE(report.ended);
    EXPECT_EQ(report.fault, WriterFault::None);
    EXPECT_EQ(report.rowsWritten, 1U);
    EXPECT_EQ(report.rowsDropped, 1U);
    EXPECT_EQ(writer.Finish().rowsWritten, 1U);
    EXPECT_EQ(ends.Count(), 1);
    std::lock_guard lock(disk.mutex);
    EXPECT_EQ(disk.content, "head\n" + Row(0));
    EXPECT_EQ(disk.syncs, 1);
}

// An overflow ends the recording on the writer's thread, unasked: the one
// who pushed returns at once, and the end is told after the write returned.
TEST(RecordWriter, AnOverflowEndsTheRecordingOnItsOwnThread) {
    FakeDisk disk;
    disk.holdWrites = true;
    EndNotices ends;
    RecordWriter writer(std::make_unique<FakeFile>(disk), "head\n",
                        WriterOptions{3, std::chrono::milliseconds(250)}, ends.Notice());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(writer.Push(Row(i)));
    }
    EXPECT_FALSE(writer.Push(Row(3)));
    EXPECT_EQ(writer.Report().fault, WriterFault::QueueFull);
    EXPECT_EQ(ends.Count(), 0);
    Release(disk);
    ASSERT_TRUE(ends.AwaitOne()) << "the writer did not end by itself";
    const WriterReport report = writer.Report();
    EXPECT_TRUE(report.ended);
    EXPECT_EQ(report.fault, WriterFault::QueueFull);
    EXPECT_EQ(report.rowsWritten, 3U);
    EXPECT_EQ(report.rowsDropped, 1U);
    std::lock_guard lock(disk.mutex);
    EXPECT_EQ(disk.syncs, 1);
}

// A file that fails at once, or leaves its name while written: the recording
// ends by itself with the reason, and the rows are counted as they stand.
TEST(RecordWriter, EveryEndByItselfNamesItsReason) {
    struct Case {
        const char* name;
        std::size_t room;
        FilePlace place;
        WriterFault fault;
        int systemError;
        std::uint64_t written;
        std::uint64_t dropped;
        int syncs;
    } cases[] = {
        {"header fails", 0, FilePlace::UnderItsName, WriterFault::HeaderFailed, kNoSpace, 0, 2, 0},
        {"deleted", std::string::npos, FilePlace::Deleted, WriterFault::FileDeleted, 0, 0, 2, 0},
        {"renamed", std::string::npos, FilePlace::Renamed, WriterFault::FileRenamed, 0, 2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDisk disk;
        disk.room = c.room;
        disk.holdWrites = true;
        EndNotices ends;
        RecordWriter writer(std::make_unique<FakeFile>(disk), "head\n", {}, ends.Notice());
        ASSERT_TRUE(writer.Push(Row(0)));
        ASSERT_TRUE(writer.Push(Row(1)));
        {
            std::lock_guard lock(disk.mutex);
            disk.place = c.place;
        }
        Release(disk);
        ASSERT_TRUE(ends.AwaitOne());
        const WriterReport report = writer.Report();
        EXPECT_EQ(report.fault, c.fault);
        EXPECT_EQ(report.systemError, c.systemError);
        EXPECT_EQ(report.rowsWritten, c.written);
        EXPECT_EQ(report.rowsDropped, c.dropped);
        std::lock_guard lock(disk.mutex);
        EXPECT_EQ(disk.syncs, c.syncs);
    }
}

// The system's file: created new, never over an existing one.
TEST(RecordFileOnDisk, CreatesNewAndRefusesAnExistingName) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("tarvex-record-test-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "run.csv").string();
    int error = 0;
    {
        std::unique_ptr<RecordFile> file = CreateRecordFile(path, &error);
        ASSERT_NE(file, nullptr) << "error " << error;
        RecordWriter writer(std::move(file), "head\n");
        ASSERT_TRUE(writer.Push(Row(7)));
        EXPECT_EQ(writer.Finish().fault, WriterFault::None);
    }
    EXPECT_EQ(CreateRecordFile(path, &error), nullptr);
    EXPECT_TRUE(IsAlreadyExistsError(error)) << "error " << error;
    {
        // Closed before the folder goes: Windows removes no open file.
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        EXPECT_EQ(content.str(), "head\n" + Row(7)) << "the existing file was left as it was";
    }
    std::filesystem::remove_all(folder);
}

#ifndef _WIN32
// The system's file deleted or renamed while written is noticed; on Windows
// the system refuses both while the file is open.
TEST(RecordFileOnDisk, ADeletedOrRenamedFileStopsTheRecording) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("tarvex-record-gone-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    for (const bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "deleted" : "renamed");
        const std::string path = (folder / (deleted ? "gone.csv" : "moved.csv")).string();
        int error = 0;
        std::unique_ptr<RecordFile> file = CreateRecordFile(path, &error);
        ASSERT_NE(file, nullptr) << "error " << error;
        EndNotices ends;
        RecordWriter writer(std::move(file), "head\n",
                            WriterOptions{16, std::chrono::milliseconds(10)}, ends.Notice());
        ASSERT_TRUE(writer.Push(Row(0)));
        if (deleted) {
            std::filesystem::remove(path);
        } else {
            std::filesystem::rename(path, path + ".old");
        }
        ASSERT_TRUE(ends.AwaitOne()) << "the writer did not notice";
        EXPECT_EQ(writer.Report().fault,
                  deleted ? WriterFault::FileDeleted : WriterFault::FileRenamed);
    }
    std::filesystem::remove_all(folder);
}
#endif

}  // namespace
