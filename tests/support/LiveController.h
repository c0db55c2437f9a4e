// A live controller for the tests: the far end of a pseudo-terminal,
// published as a virtual port, that streams telemetry as a real controller
// does and decodes the command frames it gets. Apart from the window harness
// because it needs no window: only the line and the controller's protocol.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/SerialPort.h"
#include "tests/support/PtyPeer.h"
#include "tools/ecusim/SimProtocol.h"

namespace tarvex::test {

// A port that is listed but cannot be opened: a pseudo-terminal published as
// a virtual port whose line another program holds exclusively. A panel that
// chooses it retries it every 200 ms, pausing with the port lock held.
class BusyPort {
  public:
    BusyPort(const std::string& folder, const std::string& name)
        : holder_((peer_.Publish(folder, name), SerialPort::Open(peer_.TerminalPath()))) {}

    [[nodiscard]] bool Held() const { return holder_ != nullptr; }

  private:
    PtyPeer peer_;
    std::unique_ptr<SerialPort> holder_;
};

// A controller on the far end of a pseudo-terminal, published as a virtual
// port: it streams a telemetry frame every 10 ms (dropped when the line is
// full, as a wire would) and decodes the command frames the panel sends.
class LiveController {
  public:
    LiveController(const std::string& folder, const std::string& name)
        : folder_(folder), name_(name) {
        peer_.Publish(folder, name);
        feeder_ = std::thread([this] { Feed(); });
    }
    LiveController(const LiveController&) = delete;
    LiveController& operator=(const LiveController&) = delete;
    ~LiveController() { StopFeeding(); }

    [[nodiscard]] const std::string& Name() const { return name_; }
    // The folder it is published in.
    [[nodiscard]] const std::string& Folder() const { return folder_; }

    // Command frames received since the last call; never waits.
    [[nodiscard]] std::vector<ecusim::Command> TakeCommands() {
        std::vector<ecusim::Command> commands;
        std::uint8_t buffer[512];
        ssize_t got = 0;
        while ((got = ::read(peer_.Master(), buffer, sizeof buffer)) > 0) {
            for (ssize_t i = 0; i < got; ++i) {
                if (const auto command = decoder_.Feed(buffer[i])) {
                    commands.push_back(*command);
                }
            }
        }
        return commands;
    }

    // The engine state the telemetry reports from the next frame on.
    void ReportEngineState(std::uint8_t state) { engineState_.store(state); }

    // Unplugged: the link goes and the panel's side sees a hang-up.
    void HangUp() {
        StopFeeding();
        peer_.HangUp();
    }
    void Unpublish() { peer_.Unpublish(); }
    // A controller that stops sending (and starts again) with its line up.
    void PauseSending(bool paused) { paused_.store(paused); }

  private:
    void Feed() {
        ecusim::Telemetry values;
        int type = 1;
        while (!stop_.load()) {
            if (paused_.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            values.engineState = engineState_.load();
            const ecusim::TelemetryFrame frame = ecusim::EncodeTelemetry(type, values);
            type = type == 6 ? 1 : type + 1;
            [[maybe_unused]] const ssize_t put =
                ::write(peer_.Master(), frame.data(), frame.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void StopFeeding() {
        stop_.store(true);
        if (feeder_.joinable()) {
            feeder_.join();
        }
    }

    std::string folder_;
    std::string name_;
    PtyPeer peer_;
    ecusim::CommandDecoder decoder_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint8_t> engineState_{0};
    std::atomic<bool> paused_{false};
    std::thread feeder_;
};

}  // namespace tarvex::test
