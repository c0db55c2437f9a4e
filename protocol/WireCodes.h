// The codes of the command frames, named once for both ends of the wire: the
// panel's encoder and the virtual controller's decoder.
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

}  // namespace wire

}  // namespace tarvex
