#include "tools/ecusim/EngineModel.h"

#include <algorithm>

#include "protocol/WireCodes.h"

namespace tarvex {

namespace ecusim {

namespace {

constexpr std::uint8_t kTestStates[] = {kExhaustAir,   kTestGlowPlug, kTestFuelValve,
                                        kTestGasValve, kTestPump,     kTestStarter};

bool IsTest(std::uint8_t state) {
    return state >= kTestGlowPlug && state <= kExhaustAir;
}

bool IsBurning(std::uint8_t state) {
    return state == kIgnition || state == kFuelramp || state == kRunning || state == kPreheat;
}

}  // namespace

unsigned EngineModel::FramesPerSecond() const noexcept {
    switch (values_.rateCode) {
        case 1:
            return 50;
        case 2:
            return 100;
        default:
            return 20;
    }
}

void EngineModel::Enter(std::uint8_t state) {
    values_.engineState = state;
    stateSeconds_ = 0;
}

void EngineModel::Apply(const Command& command) {
    const bool armed = settingArmed_;
    settingArmed_ = false;
    if (command.code >= wire::kModeCommand && command.code <= wire::kModeCommandLast) {
        ApplyMode((command.code >> 2) & 3U, ((command.code & 3U) << 8) | command.value);
    } else if (command.code == wire::kActionCommand) {
        ApplyAction(command.value);
    } else if (command.code == wire::kSettingLead && command.value == 0) {
        settingArmed_ = true;
    } else if (command.code == wire::kIgnPumpCommand && armed && command.value != 0) {
        values_.ignPumpFiftieths = command.value;
    } else if (command.code == wire::kRpmAccCommand && armed) {
        values_.rpmAcc = std::clamp<std::uint8_t>(command.value, 10, 70);
    }
    Publish();
}

void EngineModel::ApplyMode(unsigned mode, unsigned throttle) {
    throttle_ = std::min(throttle, 1000U);
    if (mode != 0) {
        values_.switchState = static_cast<std::uint8_t>(mode - 1);
    }
    const std::uint8_t state = values_.engineState;
    switch (mode) {
        case wire::kModeStop:
            if (IsBurning(state) || state == kIgnStickDown) {
                Enter(state == kIgnStickDown ? kStop : kCooling);
            } else if (state == kReady) {
                Enter(kStop);
            }
            break;
        case wire::kModeReady:
            if (state == kStop) {
                Enter(kReady);
            }
            break;
        case wire::kModeStart:
            if (state == kReady) {
                Enter(kIgnStickDown);
            }
            break;
        default:
            break;
    }
}

void EngineModel::ApplyAction(std::uint8_t value) {
    if (value >= wire::kRate20HzRequest && value <= wire::kRate100HzRequest) {
        values_.rateCode = static_cast<std::uint8_t>(value - wire::kRate20HzRequest);
    } else if (value >= wire::kTestExhaustAir && value <= wire::kTestStarter &&
               values_.engineState == kStop) {
        Enter(kTestStates[value - wire::kTestExhaustAir]);
    }
}

void EngineModel::Approach(double& value, double target, double ratePerSecond, double seconds) {
    const double step = ratePerSecond * seconds;
    value = value < target ? std::min(target, value + step) : std::max(target, value - step);
}

void EngineModel::Step(double seconds) {
    stateSeconds_ += seconds;
    const double throttle = throttle_ / 1000.0;
    const double rpmRate = 1000.0 * values_.rpmAcc;  // rpm per second
    switch (values_.engineState) {
        case kIgnStickDown:
            if (throttle_ <= 50 && stateSeconds_ >= kStickCheckSeconds) {
                Enter(kPreheat);
            }
            break;
        case kPreheat:
            Approach(temperature_, 60, 20, seconds);
            if (stateSeconds_ >= kPreheatSeconds) {
                Enter(kIgnition);
            }
            break;
        case kIgnition:
            Approach(rpm_, 5000, 5000, seconds);
            Approach(temperature_, 300, 150, seconds);
            Approach(pumpTenths_, values_.ignPumpFiftieths / 5.0, 20, seconds);
            if (stateSeconds_ >= kIgnitionSeconds) {
                Enter(kFuelramp);
            }
            break;
        case kFuelramp:
            Approach(rpm_, kIdleRpm, (kIdleRpm - 5000) / kFuelrampSeconds, seconds);
            Approach(temperature_, 550, 60, seconds);
            Approach(pumpTenths_, 10, 5, seconds);
            if (stateSeconds_ >= kFuelrampSeconds) {
                Enter(kRunning);
            }
            break;
        case kRunning:
            Approach(rpm_, kIdleRpm + (kMaxRpm - kIdleRpm) * throttle, rpmRate, seconds);
            Approach(temperature_, 550 + 200 * throttle, 100, seconds);
            Approach(pumpTenths_, 10 + 100 * ((rpm_ - kIdleRpm) / (kMaxRpm - kIdleRpm)), 50,
                     seconds);
            break;
        case kCooling:
            Approach(rpm_, 3000, 20000, seconds);
            Approach(temperature_, kAmbient, 60, seconds);
            Approach(pumpTenths_, 0, 50, seconds);
            if (temperature_ < kCoolDoneTemperature) {
                Enter(kStop);
            }
            break;
        default:
            Approach(rpm_, 0, 20000, seconds);
            Approach(temperature_, kAmbient, 5, seconds);
            Approach(pumpTenths_, 0, 50, seconds);
            if (IsTest(values_.engineState) && stateSeconds_ >= kTestSeconds) {
                Enter(kStop);
            }
            break;
    }
    Publish();
}

void EngineModel::Publish() {
    values_.rpmTens = static_cast<std::uint16_t>(rpm_ / 10);
    values_.temperature = static_cast<int>(temperature_);
    values_.pumpVoltage = static_cast<std::uint8_t>(std::clamp(pumpTenths_, 0.0, 255.0));
    values_.throttlePercent = static_cast<std::uint8_t>(throttle_ / 10);
    values_.pulseHalfMicros = static_cast<std::uint16_t>((1000 + throttle_) / 2);
    values_.currentTenths = static_cast<std::uint16_t>(values_.pumpVoltage * 3 / 2);
    values_.powerVoltage = static_cast<std::uint8_t>(120 - values_.currentTenths / 20);
}

}  // namespace ecusim

}  // namespace tarvex
