// The open port of a link, or none. It owns the port; its presence can be
// read whole from any thread without the port lock (a loop test), while
// every use, open and close happens under the port lock, which the caller
// holds.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "platform/sys/SerialPort.h"

namespace tarvex {

class PortHandle {
  public:
    PortHandle() noexcept = default;
    PortHandle(const PortHandle&) = delete;
    PortHandle& operator=(const PortHandle&) = delete;

    // Lock-free: true while a port is held.
    [[nodiscard]] bool IsOpen() const noexcept {
        return current_.load(std::memory_order_acquire) != nullptr;
    }
    friend bool operator==(const PortHandle& handle, std::nullptr_t) noexcept {
        return !handle.IsOpen();
    }

    // Under the port lock: the port, or nullptr.
    [[nodiscard]] SerialPort* Get() const noexcept { return owned_.get(); }

    // Under the port lock: takes over `port`, closing any port held before.
    void Attach(std::unique_ptr<SerialPort> port) noexcept {
        current_.store(port.get(), std::memory_order_release);
        owned_ = std::move(port);
    }

    // Under the port lock: closes the port. True when one was open.
    bool Close() noexcept {
        current_.store(nullptr, std::memory_order_release);
        const bool wasOpen = owned_ != nullptr;
        owned_.reset();
        return wasOpen;
    }

  private:
    std::unique_ptr<SerialPort> owned_;
    std::atomic<SerialPort*> current_{nullptr};
};

}  // namespace tarvex
