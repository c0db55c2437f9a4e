// The worker thread's stop on Windows: a worker inside a blocking system call
// (here a read of a pipe that nobody writes, standing for an open of a port
// that takes seconds) is cancelled out of it, so that the stop does not wait
// for the call to end by itself.
#include <gtest/gtest.h>
#include "platform/WindowsHeaders.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/sys/WorkerThread.h"

using namespace tarvex;

namespace {

using namespace std::chrono_literals;

// The read end of a pipe that stays empty, unless its rescue writes a byte
// after `rescueAfter`: then a read that was never cancelled still ends, and
// the test can report instead of hanging.
class EmptyPipe {
  public:
    explicit EmptyPipe(DWORD rescueAfterMs) {
        if (!::CreatePipe(&read_, &write_, nullptr, 0)) {
            read_ = write_ = nullptr;
            return;
        }
        done_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        rescue_ = std::thread([this, rescueAfterMs] {
            if (::WaitForSingleObject(done_, rescueAfterMs) == WAIT_TIMEOUT) {
                rescued_ = true;
                DWORD put = 0;
                ::WriteFile(write_, "x", 1, &put, nullptr);
            }
        });
    }
    EmptyPipe(const EmptyPipe&) = delete;
    EmptyPipe& operator=(const EmptyPipe&) = delete;
    ~EmptyPipe() {
        if (rescue_.joinable()) {
            ::SetEvent(done_);
            rescue_.join();
        }
        for (HANDLE handle : {read_, write_, done_}) {
            if (handle != nullptr) {
                ::CloseHandle(handle);
            }
        }
    }

    [[nodiscard]] bool Valid() const { return read_ != nullptr && done_ != nullptr; }
    [[nodiscard]] HANDLE ReadEnd() const { return read_; }
    [[nodiscard]] bool Rescued() const { return rescued_; }

  private:
    HANDLE read_ = nullptr;
    HANDLE write_ = nullptr;
    HANDLE done_ = nullptr;
    std::atomic<bool> rescued_{false};
    std::thread rescue_;
};

TEST(WorkerThreadWin32Test, StopCancelsABlockingCallOfTheWorker) {
    EmptyPipe pipe(10000);
    ASSERT_TRUE(pipe.Valid());
    std::atomic<bool> entered{false};
    std::atomic<DWORD> readEnd{ERROR_SUCCESS};
    WorkerThread worker;
    worker.Start([&](StopToken) {
        entered = true;
        char byte = 0;
        DWORD got = 0;
        readEnd =
            ::ReadFile(pipe.ReadEnd(), &byte, 1, &got, nullptr) ? ERROR_SUCCESS : ::GetLastError();
    });
    while (!entered) {
        std::this_thread::sleep_for(1ms);
    }
    // Inside the read by now, or soon: a cancel that comes first is repeated.
    std::this_thread::sleep_for(100ms);
    worker.Stop();
    EXPECT_FALSE(worker.Joinable());
    EXPECT_FALSE(pipe.Rescued()) << "the stop waited until the read ended by itself";
    EXPECT_EQ(readEnd.load(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
}

// The cancel may come before the worker is inside its call: the stop keeps
// cancelling until the worker has ended.
TEST(WorkerThreadWin32Test, AStopThatComesBeforeTheBlockingCallStillEndsIt) {
    EmptyPipe pipe(10000);
    ASSERT_TRUE(pipe.Valid());
    std::atomic<DWORD> readEnd{ERROR_SUCCESS};
    WorkerThread worker;
    worker.Start([&](StopToken) {
        std::this_thread::sleep_for(200ms);  // the stop is requested meanwhile
        char byte = 0;
        DWORD got = 0;
        readEnd =
            ::ReadFile(pipe.ReadEnd(), &byte, 1, &got, nullptr) ? ERROR_SUCCESS : ::GetLastError();
    });
    worker.Stop();
    EXPECT_FALSE(pipe.Rescued()) << "the stop waited until the read ended by itself";
    EXPECT_EQ(readEnd.load(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
}

}  // namespace
