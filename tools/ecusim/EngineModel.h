// A small engine and its controller: the operating states from Stop through
// the start sequence to Running and back through Cooling, the component
// tests, the two settings and the telemetry rate, stepped by model time.
#pragma once

#include <cstdint>

#include "tools/ecusim/SimProtocol.h"

namespace tarvex {

namespace ecusim {

enum EngineState : std::uint8_t {
    kStop = 0,
    kReady = 1,
    kIgnStickDown = 2,
    kIgnition = 3,
    kPreheat = 4,
    kFuelramp = 5,
    kRunning = 11,
    kCooling = 12,
    kTestGlowPlug = 14,
    kTestFuelValve = 15,
    kTestGasValve = 16,
    kTestPump = 17,
    kTestStarter = 18,
    kExhaustAir = 19,
};

class EngineModel {
  public:
    // Durations of the timed states, in seconds of model time.
    static constexpr double kStickCheckSeconds = 0.5;  // Ign(StickDown) at least this long
    static constexpr double kPreheatSeconds = 3.0;
    static constexpr double kIgnitionSeconds = 3.0;
    static constexpr double kFuelrampSeconds = 6.0;
    static constexpr double kTestSeconds = 2.0;
    static constexpr unsigned kIdleRpm = 35000;
    static constexpr unsigned kMaxRpm = 120000;
    static constexpr int kAmbient = 20;
    static constexpr int kCoolDoneTemperature = 100;

    // Acts on one command frame from the panel.
    void Apply(const Command& command);
    // Advances the engine by `seconds` of model time.
    void Step(double seconds);

    [[nodiscard]] const Telemetry& Values() const noexcept { return values_; }
    [[nodiscard]] std::uint8_t State() const noexcept { return values_.engineState; }
    // Telemetry frames per second at the current rate code.
    [[nodiscard]] unsigned FramesPerSecond() const noexcept;

  private:
    void Enter(std::uint8_t state);
    void ApplyMode(unsigned mode, unsigned throttle);
    void ApplyAction(std::uint8_t value);
    void Approach(double& value, double target, double ratePerSecond, double seconds);
    void Publish();

    Telemetry values_;
    unsigned throttle_ = 0;  // 0..1000
    double stateSeconds_ = 0;
    double rpm_ = 0;
    double temperature_ = kAmbient;
    double pumpTenths_ = 0;
    bool settingArmed_ = false;  // a 0x30 frame announces a setting
};

}  // namespace ecusim

}  // namespace tarvex
