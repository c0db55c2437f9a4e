// The link worker (the thread that opens, configures, polls and reads the
// port and feeds the decoder) and the transmit tick (the UI thread's 20 ms
// write of command frames), written once for any LinkOwner.
//
// Locking: m_hPortLock covers every use of the port, every change of m_hPort
// and every read or change of m_strPortName. The worker's loop test reads
// m_hPort without it. Decoding, posting and timer calls run without it, and
// no thread waits for another while holding it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "link/LinkOwner.h"
#include "link/LinkPorts.h"
#include "platform/sys/WorkerThread.h"

namespace link_detail {

using std::chrono::milliseconds;

inline constexpr milliseconds kNameWait{100};
inline constexpr milliseconds kOpenRetry{200};
inline constexpr milliseconds kPollPeriod{50};
inline constexpr std::size_t kReceiveBufferSize = 512;

enum class PollEnd { PortClosed, PortGone, Stopped };

// Step 1: until a port name is chosen. False when the stop came first.
// The name is read under the lock because the UI thread may be replacing it.
template <LinkOwner Owner>
[[nodiscard]] bool WaitForPortName(Owner& panel, const StopToken& stop) {
    for (;;) {
        if (stop.StopRequested()) {
            return false;
        }
        {
            PortLockGuard guard(panel.m_hPortLock);
            if (!panel.m_strPortName.IsEmpty()) {
                return true;
            }
        }
        if (!stop.SleepFor(kNameWait)) {
            return false;
        }
    }
}

// Steps 2 to 6 and 11: open the chosen port and set its line under the
// lock. After a failure the 200 ms pause is taken before the lock is
// released. True when the port is open and in m_hPort.
template <LinkOwner Owner>
[[nodiscard]] bool OpenAndConfigure(Owner& panel, const StopToken& stop) {
    PortLockGuard guard(panel.m_hPortLock);
    if (stop.StopRequested()) {
        return false;
    }
    std::unique_ptr<SerialPort> port = OpenListedPort(panel.m_strPortName.str(), LinkPortSources());
    LineSettings settings;
    if (port && port->GetLineSettings(settings)) {
        ConfigureLinkLine(settings);
        if (port->SetLineSettings(settings)) {
            panel.m_hPort.Attach(std::move(port));
            return true;
        }
    }
    port.reset();
    [[maybe_unused]] const bool paused = stop.SleepFor(kOpenRetry);
    return false;
}

// Step 8: poll every 50 ms while m_hPort holds a port.
template <LinkOwner Owner>
[[nodiscard]] PollEnd PollPort(Owner& panel, const StopToken& stop,
                               std::uint8_t (&buffer)[kReceiveBufferSize]) {
    while (panel.m_hPort.IsOpen()) {
        if (!stop.SleepFor(kPollPeriod)) {
            return PollEnd::Stopped;
        }
        std::size_t waiting = 0;
        {
            PortLockGuard guard(panel.m_hPortLock);
            SerialPort* port = panel.m_hPort.Get();
            if (port == nullptr) {
                return PollEnd::PortClosed;
            }
            if (!port->PollStatus(waiting)) {
                return PollEnd::PortGone;
            }
        }
        if (waiting == 0) {
            continue;
        }
        const std::size_t wanted = waiting < kReceiveBufferSize ? waiting : kReceiveBufferSize;
        bool readOk = false;
        std::size_t delivered = 0;
        {
            PortLockGuard guard(panel.m_hPortLock);
            if (stop.StopRequested()) {
                return PollEnd::Stopped;
            }
            if (SerialPort* port = panel.m_hPort.Get()) {
                readOk = port->Read(buffer, wanted, panel.m_ovRead);
                delivered = panel.m_ovRead.transferred;
            }
        }
        if (!readOk || delivered == 0) {
            continue;
        }
        std::uint16_t frameFlag = 0;
        for (std::size_t i = 0; i < delivered; ++i) {
            frameFlag |= panel.m_link.FeedByte(buffer[i]);
        }
        if (frameFlag != 0) {
            panel.PostMessage(WM_ECU_UPDATE, 0, 0);
        }
    }
    return PollEnd::PortClosed;
}

}  // namespace link_detail

// Closes the open port under the lock and clears m_hPort. True when a port
// was open. For the UI thread (a port change) and the worker (a lost port).
template <LinkOwner Owner>
bool ClosePortUnderLock(Owner& panel) {
    PortLockGuard guard(panel.m_hPortLock);
    return panel.m_hPort.Close();
}

// Replaces the chosen port's name under the lock, so that the worker never
// reads a name that is being replaced.
template <LinkOwner Owner>
void SetPortNameUnderLock(Owner& panel, const CString& name) {
    PortLockGuard guard(panel.m_hPortLock);
    panel.m_strPortName = name;
}

// The worker thread's procedure. Without a panel it ends at once with 0;
// otherwise it runs until `stop` is requested, and then makes no further call
// on the port, the lock, the record or the panel.
template <LinkOwner Owner>
DWORD LinkWorker(Owner* panel, StopToken stop) {
    if (panel == nullptr) {
        return 0;
    }
    std::uint8_t buffer[link_detail::kReceiveBufferSize];
    while (link_detail::WaitForPortName(*panel, stop)) {
        if (!link_detail::OpenAndConfigure(*panel, stop)) {
            continue;
        }
        panel->SetTimer(kTransmitTimerId, kTransmitPeriodMs, nullptr);
        const link_detail::PollEnd end = link_detail::PollPort(*panel, stop, buffer);
        panel->KillTimer(kTransmitTimerId);
        if (end == link_detail::PollEnd::PortGone) {
            ClosePortUnderLock(*panel);
        }
        if (end == link_detail::PollEnd::Stopped) {
            break;
        }
    }
    return 0;
}

// Starts LinkWorker for `panel` on `thread` and records its identifier.
template <LinkOwner Owner>
void StartLinkWorker(Owner& panel, WorkerThread& thread) {
    panel.m_dwWorkerThreadId = thread.Start([&panel](StopToken stop) { LinkWorker(&panel, stop); });
}

// The transmit tick, on the UI thread at every WM_TIMER: build the next
// command frames and write them under the lock. Frames that cannot be
// written (no port open, a failed write) are dropped.
template <LinkOwner Owner>
void TransmitTick(Owner& panel) {
    const std::uint8_t* start = nullptr;
    const std::uint16_t count = panel.m_link.BuildCommandFrames(&start);
    if (count == 0) {
        return;
    }
    PortLockGuard guard(panel.m_hPortLock);
    if (SerialPort* port = panel.m_hPort.Get()) {
        [[maybe_unused]] const bool written = port->Write(start, count, panel.m_ovWrite);
    }
}
