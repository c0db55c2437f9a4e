// A stand-in for the panel in link tests and benchmarks: it holds the link
// members, runs its own UI thread with a message queue, delivers the 20 ms
// timer's ticks there as WM_TIMER (running the transmit tick), releases the
// commands for a new controller at once (it has no locked phase of its own)
// and records what the link did: updates posted, timer armed and disarmed,
// ticks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "link/LinkWorker.h"

namespace tarvex::test {

class LinkTestOwner {
  public:
    using Clock = std::chrono::steady_clock;

    struct UpdateSeen {
        Clock::time_point at;
        std::uint32_t rpm;
        std::uint32_t engineState;
    };
    struct TimerEvent {
        bool armed;
        UINT elapse;
        Clock::time_point at;
    };

    // Link members, as the panel holds them.
    DWORD m_dwWorkerThreadId = 0;
    PortHandle m_hPort;
    PortLock m_hPortLock;
    IoContext m_ovRead;
    IoContext m_ovWrite;
    CString m_strPortName;
    EcuLink m_link;
    LinkStatus m_linkStatus;
    ControllerGate m_controllerGate;
    WorkerThread m_linkThread;

    // The look whether a session holds the open port's terminal: the
    // system's, unless a test puts its own in place before the worker
    // starts. Runs on the worker.
    std::function<bool(TerminalNumber)> sessionLook;
    bool IsSessionsTerminalForLink(TerminalNumber device) {
        return sessionLook ? sessionLook(device) : SerialPort::IsSessionsTerminal(device);
    }

    LinkTestOwner() : ui_([this] { RunUi(); }) {}
    LinkTestOwner(const LinkTestOwner&) = delete;
    LinkTestOwner& operator=(const LinkTestOwner&) = delete;
    ~LinkTestOwner() {
        StopWorker();
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        ui_.join();
    }

    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({message, wParam, lParam, nullptr});
        }
        wake_.notify_all();
        return TRUE;
    }

    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void* /*callback*/ = nullptr) {
        {
            std::lock_guard lock(mutex_);
            timerArmed_ = true;
            timerPeriod_ = std::chrono::milliseconds(elapseMs);
            timerDue_ = Clock::now() + timerPeriod_;
            timerEvents_.push_back({true, elapseMs, Clock::now()});
        }
        wake_.notify_all();
        return id + 1;
    }

    BOOL KillTimer(UINT_PTR /*id*/) {
        std::lock_guard lock(mutex_);
        const bool was = timerArmed_;
        timerArmed_ = false;
        timerEvents_.push_back({false, 0, Clock::now()});
        return was ? TRUE : FALSE;
    }

    void StartWorker() { StartLinkWorker(*this, m_linkThread); }

    // Whether a new controller is released at once (the default), or only
    // when the test calls ReleaseNewController itself.
    void ReleaseNewControllersAtOnce(bool release) {
        RunOnUi([&] { releasesNewControllers_ = release; });
    }
    void StopWorker() { m_linkThread.Stop(); }

    // Runs `action` on the UI thread and waits for it, like a handler.
    void RunOnUi(std::function<void()> action) {
        std::promise<void> done;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({0, 0, 0, [&] {
                                  action();
                                  done.set_value();
                              }});
        }
        wake_.notify_all();
        done.get_future().wait();
    }

    void SetPortName(const CString& name) {
        RunOnUi([&] { SetPortNameUnderLock(*this, name); });
    }

    // Waits until `count` updates have been handled; false on time-out.
    bool WaitForUpdates(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return seen_.wait_for(lock, timeout, [&] { return updates_.size() >= count; });
    }
    // Waits until the timer has been armed `count` times in all.
    bool WaitForArmings(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return seen_.wait_for(lock, timeout, [&] { return Armings() >= count; });
    }
    bool WaitForMessage(UINT message, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return seen_.wait_for(lock, timeout, [&] { return Count(message) > 0; });
    }

    std::vector<UpdateSeen> Updates() const {
        std::lock_guard lock(mutex_);
        return updates_;
    }
    std::vector<TimerEvent> TimerEvents() const {
        std::lock_guard lock(mutex_);
        return timerEvents_;
    }
    std::vector<Clock::time_point> Ticks() const {
        std::lock_guard lock(mutex_);
        return ticks_;
    }
    bool TimerArmed() const {
        std::lock_guard lock(mutex_);
        return timerArmed_;
    }
    std::size_t MessageCount(UINT message) const {
        std::lock_guard lock(mutex_);
        return Count(message);
    }

    // The holds told with WM_LINK_NEW_CONTROLLER, in order.
    struct HoldSeen {
        std::uint32_t number;
        ControllerGate::HoldCause cause;
    };
    std::vector<HoldSeen> Holds() const {
        std::lock_guard lock(mutex_);
        return holds_;
    }

  private:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::function<void()> call;
    };

    std::size_t Armings() const {
        std::size_t n = 0;
        for (const TimerEvent& e : timerEvents_) {
            n += e.armed ? 1 : 0;
        }
        return n;
    }
    std::size_t Count(UINT message) const {
        std::size_t n = 0;
        for (UINT m : handled_) {
            n += m == message ? 1 : 0;
        }
        return n;
    }

    void RunUi() {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (!queue_.empty()) {
                Message message = std::move(queue_.front());
                queue_.pop_front();
                lock.unlock();
                Dispatch(message);
                lock.lock();
                continue;
            }
            if (!timerArmed_) {
                wake_.wait(lock);
                continue;
            }
            const Clock::time_point now = Clock::now();
            if (now < timerDue_) {
                wake_.wait_until(lock, timerDue_);
                continue;
            }
            // Like a window timer: a late tick is not made up for.
            timerDue_ += timerPeriod_;
            if (timerDue_ <= now) {
                timerDue_ = now + timerPeriod_;
            }
            lock.unlock();
            Dispatch({WM_TIMER, kTransmitTimerId, 0, nullptr});
            lock.lock();
        }
    }

    void Dispatch(const Message& message) {
        if (message.call) {
            message.call();
            return;
        }
        if (message.message == WM_TIMER) {
            TransmitTick(*this);
        } else if (message.message == WM_LINK_NEW_CONTROLLER && releasesNewControllers_) {
            // As the panel does once it has locked again: the commands it
            // holds now (the test's own) may go to the new controller.
            [[maybe_unused]] const bool released =
                ReleaseNewController(*this, static_cast<std::uint32_t>(message.wParam));
        }
        std::lock_guard lock(mutex_);
        handled_.push_back(message.message);
        if (message.message == WM_LINK_NEW_CONTROLLER) {
            holds_.push_back({static_cast<std::uint32_t>(message.wParam),
                              static_cast<ControllerGate::HoldCause>(message.lParam)});
        }
        if (message.message == WM_TIMER) {
            ticks_.push_back(Clock::now());
        } else if (message.message == WM_ECU_UPDATE) {
            updates_.push_back({Clock::now(), m_link.rpm, m_link.engineState});
        }
        seen_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable seen_;
    std::deque<Message> queue_;
    bool quit_ = false;
    bool releasesNewControllers_ = true;  // UI thread only
    bool timerArmed_ = false;
    std::chrono::milliseconds timerPeriod_{0};
    Clock::time_point timerDue_;
    std::vector<TimerEvent> timerEvents_;
    std::vector<Clock::time_point> ticks_;
    std::vector<HoldSeen> holds_;
    std::vector<UpdateSeen> updates_;
    std::vector<UINT> handled_;
    std::thread ui_;  // last: starts after every member above exists
};

// A renamed hook would silently leave the tests on the system's own look.
static_assert(LooksUpSessionsItsOwnWay<LinkTestOwner>);

}  // namespace tarvex::test
