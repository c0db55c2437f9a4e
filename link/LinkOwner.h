// What the link worker and the transmit tick need from the window that owns
// the link: its link members, posting a message to it, and its timers. The
// panel provides exactly this; tests provide a small owner of their own.
#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "link/ControllerGate.h"
#include "link/LinkStatus.h"
#include "platform/sys/PortHandle.h"
#include "platform/sys/PortLock.h"
#include "platform/sys/SerialPort.h"
#include "platform/ui/CString.h"
#include "platform/ui/WinTypes.h"
#include "protocol/EcuLink.h"

namespace tarvex {

// Posted to the owner after a read that completed at least one telemetry
// frame; wParam and lParam are 0 and the handler reads m_link.
inline constexpr UINT WM_ECU_UPDATE = WM_USER + 1;

// Posted to the owner when the commands are held (see link/ControllerGate.h):
// the port just opened leads to a controller that the commands were not meant
// for, or the open line has been silent for too long. wParam is the hold's
// number, lParam its ControllerGate::HoldCause. The owner returns to its
// locked phase, then calls ReleaseNewController with that number. Until the
// latest hold is released the transmit tick sends nothing.
inline constexpr UINT WM_LINK_NEW_CONTROLLER = WM_USER + 3;

// The transmit timer: identifier 0, one tick every 20 ms.
inline constexpr UINT_PTR kTransmitTimerId = 0;
inline constexpr UINT kTransmitPeriodMs = 20;

template <typename T>
concept LinkOwner = requires(T& owner, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                             UINT elapse) {
    // Queues a message for the owner's UI thread; never waits.
    { owner.PostMessage(message, wParam, lParam) } -> std::same_as<BOOL>;
    // Arms (or re-arms) timer `id`; callable from any thread, the ticks
    // arrive as WM_TIMER on the owner's UI thread.
    { owner.SetTimer(id, elapse, nullptr) } -> std::same_as<UINT_PTR>;
    { owner.KillTimer(id) } -> std::same_as<BOOL>;

    requires std::same_as<decltype(owner.m_dwWorkerThreadId), DWORD>;
    requires std::same_as<decltype(owner.m_hPort), PortHandle>;
    requires std::same_as<decltype(owner.m_hPortLock), PortLock>;
    requires std::same_as<decltype(owner.m_ovRead), IoContext>;
    requires std::same_as<decltype(owner.m_ovWrite), IoContext>;
    requires std::same_as<decltype(owner.m_strPortName), CString>;
    requires std::same_as<decltype(owner.m_link), EcuLink>;
    // What the link is doing, for the status line (link/LinkStatus.h).
    requires std::same_as<decltype(owner.m_linkStatus), LinkStatus>;
    // Which controller the commands are meant for (link/ControllerGate.h).
    requires std::same_as<decltype(owner.m_controllerGate), ControllerGate>;
};

// The owner's optional hooks. The link worker uses each one an owner has
// and its own default otherwise, so an owner that means to provide one
// states it with a static_assert: a renamed member then fails to compile
// instead of silently falling back to the default.

// Opens ports its own way (a test's slow open; adapters that prove an
// identity on pseudo-terminals) instead of the system's listed port.
template <typename T>
concept OpensItsOwnPorts = requires(T& owner, const std::string& name, OpenError* why,
                                    int* systemError) {
    { owner.OpenPortForLink(name, why, systemError) } -> std::same_as<std::unique_ptr<SerialPort>>;
};

// Looks up whether a session uses a terminal as its controlling terminal its
// own way (a test's slow look) instead of asking the system.
template <typename T>
concept LooksUpSessionsItsOwnWay = requires(T& owner, TerminalNumber device) {
    { owner.IsSessionsTerminalForLink(device) } -> std::same_as<bool>;
};

// Tells adapters apart its own way instead of asking the system.
template <typename T>
concept IdentifiesItsOwnAdapters = requires(T& owner, const std::string& name) {
    { owner.IdentifyAdapterForLink(name) } -> std::same_as<std::optional<std::string>>;
};

// Records the run: each accepted frame is handed, with its type and the time
// of its read, to the owner's frame tap (record/FrameTap.h) while the tap is
// open, and every command frame written is noted there.
template <typename T>
concept RecordsFrames = requires(T& owner, std::uint8_t type, std::size_t bytesAfter,
                                 const std::uint8_t* frames) {
    { owner.m_frameTap.IsOpen() } -> std::same_as<bool>;
    owner.m_frameTap.Add(owner.m_link, type, std::chrono::steady_clock::now(),
                         std::chrono::system_clock::now(), bytesAfter);
    owner.m_frameTap.NoteSent(std::chrono::steady_clock::now(), frames, bytesAfter);
};

}  // namespace tarvex
