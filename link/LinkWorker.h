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
#include "link/LinkStatus.h"
#include "platform/sys/SystemError.h"
#include "platform/sys/WorkerThread.h"

namespace tarvex {

namespace link_detail {

using std::chrono::milliseconds;

inline constexpr milliseconds kNameWait{100};
inline constexpr milliseconds kOpenRetry{200};
inline constexpr milliseconds kPollPeriod{50};
inline constexpr std::size_t kReceiveBufferSize = 512;
inline constexpr std::uint8_t kFrameTypeMask = 0x0F;  // of a telemetry frame's first byte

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

// Tells the owner that the link's state changed or that a second has passed;
// the UI thread reads the rest from m_linkStatus.
template <LinkOwner Owner>
void PostLinkStatus(Owner& panel) {
    panel.PostMessage(WM_LINK_STATUS, 0, 0);
}

// Once a second, and when telemetry has just gone stale: the frame rate is
// handed over and the owner told.
template <LinkOwner Owner>
void ReportIfDue(Owner& panel, link_status::Reporter& reporter) {
    const link_status::Clock::time_point now = link_status::Clock::now();
    if (reporter.Due(now)) {
        panel.m_linkStatus.SetFramesLastSecond(reporter.FramesInLastSecond(now));
        reporter.Reported(now);
        PostLinkStatus(panel);
    }
}

// Steps 2 to 6 and 11: open the chosen port and set its line under the
// lock. After a failure the 200 ms pause is taken before the lock is
// released. True when the port is open and in m_hPort. The outcome goes to
// m_linkStatus while the name it belongs to is still the chosen one.
template <LinkOwner Owner>
[[nodiscard]] bool OpenAndConfigure(Owner& panel, const StopToken& stop) {
    PortLockGuard guard(panel.m_hPortLock);
    if (stop.StopRequested()) {
        return false;
    }
    OpenError why = OpenError::None;
    int systemError = 0;
    std::unique_ptr<SerialPort> port =
        OpenListedPort(panel.m_strPortName.str(), LinkPortSources(), &why, &systemError);
    LineSettings settings;
    if (port && port->GetLineSettings(settings)) {
        ConfigureLinkLine(settings);
        if (port->SetLineSettings(settings)) {
            panel.m_hPort.Attach(std::move(port));
            if (panel.m_linkStatus.SetOpen()) {
                PostLinkStatus(panel);
            }
            return true;
        }
        why = OpenError::Other;
        systemError = LastSystemError();
    } else if (port) {
        why = OpenError::Other;
        systemError = LastSystemError();
    }
    port.reset();
    if (panel.m_linkStatus.SetOpenFailed(why, systemError)) {
        PostLinkStatus(panel);
    }
    [[maybe_unused]] const bool paused = stop.SleepFor(kOpenRetry);
    return false;
}

// Right after the record accepted a frame: an owner that records the run
// (one with a frame tap, record/FrameTap.h) gets the record as it stands now,
// with the frame's type, which the window still holds.
template <LinkOwner Owner>
void TapFrame(Owner& panel) {
    if constexpr (requires { panel.m_frameTap.Add(panel.m_link, std::uint8_t{}); }) {
        if (panel.m_frameTap.IsOpen()) {
            panel.m_frameTap.Add(
                panel.m_link, static_cast<std::uint8_t>(panel.m_link.rxWindow[0] & kFrameTypeMask));
        }
    }
}

// Step 8: poll every 50 ms while m_hPort holds a port.
template <LinkOwner Owner>
[[nodiscard]] PollEnd PollPort(Owner& panel, const StopToken& stop,
                               std::uint8_t (&buffer)[kReceiveBufferSize],
                               link_status::Reporter& reporter) {
    while (panel.m_hPort.IsOpen()) {
        if (!stop.SleepFor(kPollPeriod)) {
            return PollEnd::Stopped;
        }
        ReportIfDue(panel, reporter);
        std::size_t waiting = 0;
        {
            PortLockGuard guard(panel.m_hPortLock);
            SerialPort* port = panel.m_hPort.Get();
            if (port == nullptr) {
                return PollEnd::PortClosed;
            }
            if (!port->PollStatus(waiting)) {
                // Closed in the same hold of the lock, so that the state
                // told is that of the port still chosen.
                panel.m_hPort.Close();
                if (panel.m_linkStatus.SetGone()) {
                    PostLinkStatus(panel);
                }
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
        std::uint32_t frames = 0;
        for (std::size_t i = 0; i < delivered; ++i) {
            if (panel.m_link.FeedByte(buffer[i]) != 0) {
                ++frames;
                TapFrame(panel);
            }
        }
        if (frames != 0) {
            panel.PostMessage(WM_ECU_UPDATE, 0, 0);
            const link_status::Clock::time_point now = link_status::Clock::now();
            const bool firstOnThisPort = panel.m_linkStatus.FramesArrived(now);
            const bool endsStaleSpell = reporter.AddFrames(frames, now);
            if (firstOnThisPort || endsStaleSpell) {
                panel.m_linkStatus.SetFramesLastSecond(reporter.FramesInLastSecond(now));
                PostLinkStatus(panel);
            }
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
// reads a name that is being replaced; what the link told of the port before
// no longer holds.
template <LinkOwner Owner>
void SetPortNameUnderLock(Owner& panel, const CString& name) {
    PortLockGuard guard(panel.m_hPortLock);
    panel.m_strPortName = name;
    panel.m_linkStatus.SetOpening();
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
    link_status::Reporter reporter(link_status::Clock::now());
    while (link_detail::WaitForPortName(*panel, stop)) {
        if (!link_detail::OpenAndConfigure(*panel, stop)) {
            link_detail::ReportIfDue(*panel, reporter);
            continue;
        }
        reporter.ForgetFrames();
        panel->SetTimer(kTransmitTimerId, kTransmitPeriodMs, nullptr);
        const link_detail::PollEnd end = link_detail::PollPort(*panel, stop, buffer, reporter);
        panel->KillTimer(kTransmitTimerId);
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

}  // namespace tarvex
