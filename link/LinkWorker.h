// The link worker (the thread that opens, configures, polls and reads the
// port and feeds the decoder) and the transmit tick (the UI thread's 20 ms
// write of command frames), written once for any LinkOwner.
//
// Locking: m_hPortLock covers every use of the port, every change of m_hPort,
// every read or change of m_strPortName and of m_controllerGate, and the
// decoding of what was read. The worker's loop test reads m_hPort without it.
// Opening a port, posting and timer calls run without it, and no thread waits
// for another while holding it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "link/LinkOwner.h"
#include "link/LinkPorts.h"
#include "link/LinkStatus.h"
#include "link/SilenceWatch.h"
#include "platform/sys/AdapterIdentity.h"
#include "platform/sys/SystemError.h"
#include "platform/sys/WorkerThread.h"

namespace tarvex {

namespace link_detail {

using std::chrono::milliseconds;

inline constexpr milliseconds kNameWait{100};
inline constexpr milliseconds kOpenRetry{200};
inline constexpr milliseconds kPollPeriod{50};
inline constexpr std::size_t kReceiveBufferSize = 512;

enum class PollEnd { PortClosed, PortGone, Stopped };

// Waits until a port name is chosen. False when the stop came first.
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

// Tells the owner that the commands are held (hold `number`, for `cause`):
// it locks again, then releases that hold.
template <LinkOwner Owner>
void PostHold(Owner& panel, std::uint32_t number, ControllerGate::HoldCause cause) {
    panel.PostMessage(WM_LINK_NEW_CONTROLLER, static_cast<WPARAM>(number),
                      static_cast<LPARAM>(cause));
}

// The open line has been silent for too long (link/SilenceWatch.h): the
// commands are held as for a new controller, and what the controller
// reported no longer counts, so that the component tests and the setting
// arrows wait for fresh reports. The values stay for the greyed readouts.
// False when the port was closed meanwhile.
template <LinkOwner Owner>
[[nodiscard]] bool HoldForSilence(Owner& panel) {
    std::uint32_t number = 0;
    {
        PortLockGuard guard(panel.m_hPortLock);
        if (!panel.m_hPort.IsOpen()) {
            return false;
        }
        number = panel.m_controllerGate.HoldForSilence();
        panel.m_link.ForgetReports();
    }
    PostHold(panel, number, ControllerGate::HoldCause::Silence);
    return true;
}

// What an open attempt gave: the configured port, or why there is none.
struct OpenedPort {
    std::unique_ptr<SerialPort> port;
    std::optional<std::string> identity;  // of its adapter, when it proves one
    OpenError why = OpenError::None;
    int systemError = 0;
};

// The owner may open ports and tell adapters apart its own way (a test's
// slow open, or adapters that prove an identity on pseudo-terminals);
// otherwise the system's listed port is opened and its adapter asked.
template <LinkOwner Owner>
[[nodiscard]] std::unique_ptr<SerialPort> OpenPort(Owner& panel, const std::string& name,
                                                   OpenError& why, int& systemError) {
    if constexpr (OpensItsOwnPorts<Owner>) {
        return panel.OpenPortForLink(name, &why, &systemError);
    } else {
        return OpenListedPort(name, LinkPortSources(), &why, &systemError);
    }
}

template <LinkOwner Owner>
[[nodiscard]] std::optional<std::string> AdapterIdentityOf(Owner& panel, const std::string& name) {
    if constexpr (IdentifiesItsOwnAdapters<Owner>) {
        return panel.IdentifyAdapterForLink(name);
    } else {
        return IdentifyAdapter(name, LinkPortSources());
    }
}

// Opens `name` and sets its line, without the port lock: an open
// can block for seconds (a sleeping modem-class device, a Bluetooth port),
// and the window must never wait for it.
template <LinkOwner Owner>
[[nodiscard]] OpenedPort OpenConfigured(Owner& panel, const std::string& name) {
    OpenedPort opened;
    opened.port = OpenPort(panel, name, opened.why, opened.systemError);
    if (!opened.port) {
        return opened;
    }
    LineSettings settings;
    if (!opened.port->GetLineSettings(settings) ||
        (ConfigureLinkLine(settings), !opened.port->SetLineSettings(settings))) {
        opened.why = OpenError::Other;
        opened.systemError = LastSystemError();
        opened.port.reset();
        return opened;
    }
    opened.identity = AdapterIdentityOf(panel, name);
    return opened;
}

// The chosen name, read under the lock; empty when the stop came first.
template <LinkOwner Owner>
[[nodiscard]] std::string ChosenName(Owner& panel, const StopToken& stop) {
    PortLockGuard guard(panel.m_hPortLock);
    return stop.StopRequested() ? std::string() : panel.m_strPortName.str();
}

// Opens the chosen port outside the lock, then attaches it
// under the lock if its name is still the chosen one (a port opened for a
// name that was left meanwhile is closed unused). After a failure the 200 ms
// pause is taken, without the lock. True when the port is open and in
// m_hPort. A port that leads to a new controller is attached with the
// commands held, and the owner is told (WM_LINK_NEW_CONTROLLER). The outcome
// goes to m_linkStatus while the name it belongs to is still the chosen one.
template <LinkOwner Owner>
[[nodiscard]] bool OpenAndConfigure(Owner& panel, const StopToken& stop) {
    const std::string name = ChosenName(panel, stop);
    if (name.empty()) {
        return false;
    }
    // Declared before the lock's guard: a port not attached is closed after
    // the lock is released.
    OpenedPort opened = OpenConfigured(panel, name);
    bool attached = false;
    bool newController = false;
    std::uint32_t holdNumber = 0;
    bool statusChanged = false;
    {
        PortLockGuard guard(panel.m_hPortLock);
        if (stop.StopRequested()) {
            return false;
        }
        if (panel.m_strPortName.str() != name) {
            return false;  // another name was chosen meanwhile: open that one next
        }
        if (opened.port) {
            panel.m_hPort.Attach(std::move(opened.port));
            newController =
                !panel.m_controllerGate.Opened(opened.identity, link_status::Clock::now());
            if (newController) {
                holdNumber = panel.m_controllerGate.HoldNumber();
                panel.m_link.ForgetTelemetry();
            } else {
                panel.m_link.ForgetPartialFrame();
            }
            statusChanged = panel.m_linkStatus.SetOpen();
            attached = true;
        } else {
            statusChanged = panel.m_linkStatus.SetOpenFailed(opened.why, opened.systemError);
        }
    }
    if (newController) {
        PostHold(panel, holdNumber, ControllerGate::HoldCause::NewController);
    }
    if (statusChanged) {
        PostLinkStatus(panel);
    }
    if (!attached) {
        [[maybe_unused]] const bool paused = stop.SleepFor(kOpenRetry);
    }
    return attached;
}

// The open line is lost: closed, and the loss told to the gate and the
// status, all in one hold of the lock so that what is told belongs to the
// port still chosen. With the lock held.
template <LinkOwner Owner>
void LoseLineLocked(Owner& panel) {
    panel.m_hPort.Close();
    panel.m_controllerGate.LineLost(link_status::Clock::now());
    if (panel.m_linkStatus.SetGone()) {
        PostLinkStatus(panel);
    }
}

// When a read returned, on both clocks: its frames' times are reckoned back
// from it.
struct ReadTime {
    std::chrono::steady_clock::time_point steady = std::chrono::steady_clock::now();
    std::chrono::system_clock::time_point utc = std::chrono::system_clock::now();
};

// Right after the link record accepted a frame: an owner that records the run
// (RecordsFrames, link/LinkOwner.h) gets the link record as it stands now,
// with the type of the frame just accepted and how many bytes of the read
// came after it.
template <LinkOwner Owner>
void TapFrame(Owner& panel, const ReadTime& read, std::size_t bytesAfter) {
    if constexpr (RecordsFrames<Owner>) {
        if (panel.m_frameTap.IsOpen()) {
            panel.m_frameTap.Add(panel.m_link, panel.m_link.AcceptedFrameType(), read.steady,
                                 read.utc, bytesAfter);
        }
    }
}

// Right after the tick wrote its command frames: the recording learns what
// the panel sends from now on.
template <LinkOwner Owner>
void NoteCommandsSent(Owner& panel, const std::uint8_t* frames, std::size_t count) {
    if constexpr (RecordsFrames<Owner>) {
        panel.m_frameTap.NoteSent(std::chrono::steady_clock::now(), frames, count);
    }
}

// The owner may look up the sessions' terminals its own way (a test's slow
// look); otherwise the system is asked.
template <LinkOwner Owner>
[[nodiscard]] bool IsSessionsTerminal(Owner& panel, TerminalNumber device) {
    if constexpr (LooksUpSessionsItsOwnWay<Owner>) {
        return panel.IsSessionsTerminalForLink(device);
    } else {
        return SerialPort::IsSessionsTerminal(device);
    }
}

// A look made without the lock found the polled port's terminal held by a
// session: the port is dropped as a lost line, if it is still the one that
// was polled. Only this worker attaches ports, so while it looked no other
// port can have taken the polled one's place (or its address).
template <LinkOwner Owner>
[[nodiscard]] PollEnd DropSessionsTerminal(Owner& panel, const StopToken& stop,
                                           const SerialPort* polled) {
    PortLockGuard guard(panel.m_hPortLock);
    if (stop.StopRequested()) {
        return PollEnd::Stopped;
    }
    if (panel.m_hPort.Get() != polled) {
        return PollEnd::PortClosed;  // closed meanwhile by the UI thread
    }
    LoseLineLocked(panel);
    return PollEnd::PortGone;
}

// Polls every 50 ms while m_hPort holds a port. Whether a session took the
// port's terminal is looked up between two holds of the lock: the look
// reads every process's status, and the transmit tick must never wait for
// it.
template <LinkOwner Owner>
[[nodiscard]] PollEnd PollPort(Owner& panel, const StopToken& stop,
                               std::uint8_t (&buffer)[kReceiveBufferSize],
                               link_status::Reporter& reporter) {
    SilenceWatch silence(link_status::Clock::now(), ControllerGate::kSilenceLimit);
    while (panel.m_hPort.IsOpen()) {
        if (!stop.SleepFor(kPollPeriod)) {
            return PollEnd::Stopped;
        }
        ReportIfDue(panel, reporter);
        if (silence.SpellBegins(link_status::Clock::now()) && !HoldForSilence(panel)) {
            return PollEnd::PortClosed;
        }
        std::size_t waiting = 0;
        std::optional<TerminalNumber> sessionCheck;
        const SerialPort* polled = nullptr;
        {
            PortLockGuard guard(panel.m_hPortLock);
            SerialPort* port = panel.m_hPort.Get();
            if (port == nullptr) {
                return PollEnd::PortClosed;
            }
            if (!port->PollStatus(waiting)) {
                LoseLineLocked(panel);
                return PollEnd::PortGone;
            }
            sessionCheck = port->SessionCheckDue();
            polled = port;
        }
        if (sessionCheck && IsSessionsTerminal(panel, *sessionCheck)) {
            return DropSessionsTerminal(panel, stop, polled);
        }
        if (waiting == 0) {
            continue;
        }
        const std::size_t wanted = waiting < kReceiveBufferSize ? waiting : kReceiveBufferSize;
        std::uint32_t frames = 0;
        {
            // Read and decoded in one hold of the lock: bytes read from a port
            // are never decoded after the port was left for another, so no
            // telemetry of one controller is shown under another's name.
            PortLockGuard guard(panel.m_hPortLock);
            if (stop.StopRequested()) {
                return PollEnd::Stopped;
            }
            SerialPort* port = panel.m_hPort.Get();
            if (port == nullptr) {
                return PollEnd::PortClosed;
            }
            if (!port->Read(buffer, wanted, panel.m_ovRead)) {
                LoseLineLocked(panel);
                return PollEnd::PortGone;
            }
            const ReadTime read;
            const std::size_t delivered = panel.m_ovRead.transferred;
            for (std::size_t i = 0; i < delivered; ++i) {
                if (panel.m_link.FeedByte(buffer[i]) != 0) {
                    ++frames;
                    TapFrame(panel, read, delivered - 1 - i);
                }
            }
        }
        if (frames != 0) {
            panel.PostMessage(WM_ECU_UPDATE, 0, 0);
            const link_status::Clock::time_point now = link_status::Clock::now();
            silence.FramesArrived(now);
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
// no longer holds, and what opens next is a new controller. True when a port
// was open (it is closed here).
template <LinkOwner Owner>
bool SetPortNameUnderLock(Owner& panel, const CString& name) {
    PortLockGuard guard(panel.m_hPortLock);
    panel.m_strPortName = name;
    panel.m_linkStatus.SetOpening();
    panel.m_controllerGate.NameChosen();
    panel.m_link.ForgetTelemetry();
    return panel.m_hPort.Close();
}

// The chosen port has left the port list: the line is lost as by a hang-up,
// and the name stays chosen, so that nothing is sent anywhere until it comes
// back or the operator picks another.
template <LinkOwner Owner>
void LosePortUnderLock(Owner& panel) {
    PortLockGuard guard(panel.m_hPortLock);
    if (panel.m_hPort.IsOpen()) {
        link_detail::LoseLineLocked(panel);
    } else {
        panel.m_controllerGate.LineLost(link_status::Clock::now());
    }
}

// The owner has locked again for hold `number` (the wParam of its
// WM_LINK_NEW_CONTROLLER): when no later hold came meanwhile, the commands it
// now holds (the locked mode frame) may go to the controller. True when
// released.
template <LinkOwner Owner>
bool ReleaseNewController(Owner& panel, std::uint32_t number) {
    PortLockGuard guard(panel.m_hPortLock);
    return panel.m_controllerGate.Release(number);
}

// The worker thread's procedure. Without a panel it ends at once with 0;
// otherwise it runs until `stop` is requested, and then makes no further call
// on the port, the lock, the link record or the panel.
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

// Starts LinkWorker for `panel` on `thread` and keeps its identifier.
template <LinkOwner Owner>
void StartLinkWorker(Owner& panel, WorkerThread& thread) {
    panel.m_dwWorkerThreadId = thread.Start([&panel](StopToken stop) { LinkWorker(&panel, stop); });
}

// The transmit tick, on the UI thread at every WM_TIMER: build the next
// command frames and write them under the lock. Frames that cannot be
// written (no port open, a failed write) are dropped. Nothing at all is built
// or sent while the port leads to a controller the panel has not locked
// again for; the return to the locked phase then drops what was pending.
template <LinkOwner Owner>
void TransmitTick(Owner& panel) {
    PortLockGuard guard(panel.m_hPortLock);
    if (panel.m_controllerGate.Held()) {
        return;
    }
    const std::uint8_t* start = nullptr;
    const std::uint16_t count = panel.m_link.BuildCommandFrames(&start);
    if (count == 0) {
        return;
    }
    if (SerialPort* port = panel.m_hPort.Get()) {
        if (port->Write(start, count, panel.m_ovWrite)) {
            link_detail::NoteCommandsSent(panel, start, count);
        }
    }
}

}  // namespace tarvex
