// A record file on a disk that the test controls: it can fill up, hold its
// writes back, fail to sync or be deleted or moved. Shared by the tests of the record's writer and
// of the panel's recording.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

#include "platform/sys/RecordFile.h"

namespace tarvex::test {

inline constexpr int kNoSpace = 28;  // the number is only carried through

// What the fake file holds and how it behaves, shared with the test under a
// lock because the writer's thread writes it.
struct FakeDisk {
    std::mutex mutex;
    std::condition_variable changed;
    std::string content;
    std::size_t room = std::string::npos;  // bytes that fit
    bool holdWrites = false;               // appends wait while set
    bool syncFails = false;
    tarvex::FilePlace place = tarvex::FilePlace::UnderItsName;
    int appends = 0;
    int syncs = 0;
};

class FakeFile final : public tarvex::RecordFile {
  public:
    explicit FakeFile(FakeDisk& disk) : disk_(disk) {}

    bool Append(const char* data, std::size_t size, int* error) override {
        std::unique_lock lock(disk_.mutex);
        disk_.changed.wait(lock, [this] { return !disk_.holdWrites; });
        ++disk_.appends;
        if (disk_.content.size() + size > disk_.room) {
            // A full disk as the contract has it: nothing of this piece stays.
            *error = kNoSpace;
            return false;
        }
        disk_.content.append(data, size);
        disk_.changed.notify_all();
        return true;
    }

    bool Sync(int* error) override {
        std::lock_guard lock(disk_.mutex);
        ++disk_.syncs;
        if (disk_.syncFails) {
            *error = 5;
            return false;
        }
        return true;
    }

    tarvex::FilePlace Place() override {
        std::lock_guard lock(disk_.mutex);
        return disk_.place;
    }

  private:
    FakeDisk& disk_;
};

}  // namespace tarvex::test
