// Telemetry for the trend benchmarks: smooth curves with periods of seconds,
// so that every bucket and every pixel column of a chart has its own values.
#pragma once

#include <cmath>
#include <cstdint>

#include "controls/TrendLogic.h"

namespace tarvex::bench {

inline controls::TrendFrame SyntheticFrame(double t, std::uint32_t engineState) {
    controls::TrendFrame frame;
    frame.rpm = 60000 + 40000 * std::sin(t / 7);
    frame.temperatureC = 600 + 50 * std::sin(t / 3);
    frame.throttlePercent = 50 + 40 * std::sin(t / 5);
    frame.commandedPercent = 50;
    frame.pumpVolts = 2 + std::sin(t);
    frame.engineState = engineState;
    return frame;
}

}  // namespace tarvex::bench
