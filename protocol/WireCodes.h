// The codes of the command frames and the types of the telemetry frames,
// named once for both ends of the wire: the panel's encoder and decoder and
// the virtual controller.
#pragma once

#include <cstdint>

namespace tarvex {

namespace wire {

// Command frame: start mark, command, value, checksum of command and value.
inline constexpr std::uint8_t kStartMark = 0xFF;

// Command bytes. A mode command carries the mode in bits 2-3 and the
// throttle's two high bits in bits 0-1, so it spans 0x10..0x1F.
inline constexpr std::uint8_t kModeCommand = 0x10;
inline constexpr std::uint8_t kModeCommandLast = 0x1F;
inline constexpr std::uint8_t kActionCommand = 0x20;
inline constexpr std::uint8_t kSettingLead = 0x30;  // announces the setting in the next frame
inline constexpr std::uint8_t kIgnPumpCommand = 0x40;
inline constexpr std::uint8_t kRpmAccCommand = 0x50;

// Modes (modeCmd).
inline constexpr std::uint8_t kModeNone = 0;
inline constexpr std::uint8_t kModeStop = 1;
inline constexpr std::uint8_t kModeReady = 2;
inline constexpr std::uint8_t kModeStart = 3;

// Actions (the value of an action command): the component tests (testCmd)
// and the telemetry rate requests.
inline constexpr std::uint8_t kTestExhaustAir = 1;
inline constexpr std::uint8_t kTestGlowPlug = 2;
inline constexpr std::uint8_t kTestFuelValve = 3;
inline constexpr std::uint8_t kTestIgniValve = 4;
inline constexpr std::uint8_t kTestPump = 5;
inline constexpr std::uint8_t kTestStarter = 6;
inline constexpr std::uint8_t kRate20HzRequest = 7;
inline constexpr std::uint8_t kRate50HzRequest = 8;
inline constexpr std::uint8_t kRate100HzRequest = 9;

// Telemetry frame types (the low nibble of a frame's first byte) and what
// each carries besides the speed.
inline constexpr std::uint8_t kStatusFrame = 1;    // state, error, temperature, switch
inline constexpr std::uint8_t kVoltageFrame = 2;   // RC, power and pump voltages
inline constexpr std::uint8_t kThrottleFrame = 3;  // throttle
inline constexpr std::uint8_t kCurrentFrame = 4;   // current
inline constexpr std::uint8_t kSettingsFrame = 5;  // ignition pump voltage, rpm acceleration
inline constexpr std::uint8_t kLimitsFrame = 6;    // limits, protocol version, rate

}  // namespace wire

}  // namespace tarvex
