// The telemetry frame decoder and the command frame encoder of the link
// record. Both keep all their state in the link record itself, so that the link
// worker and the transmit tick need nothing else.
#include "protocol/EcuLink.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "protocol/WireCodes.h"

namespace tarvex {

namespace {

// Telemetry frame: byte 0 carries the sync nibble and the frame type, bytes
// 1 and 2 the speed, bytes 3 to 5 the type's data; the checksum byte that
// follows is never stored.
constexpr std::uint8_t kWindowSize = 6;
constexpr std::uint8_t kSyncMask = 0xF0;
constexpr std::uint8_t kSyncMark = 0xF0;

using wire::kCurrentFrame;
using wire::kLimitsFrame;
using wire::kSettingsFrame;
using wire::kStatusFrame;
using wire::kThrottleFrame;
using wire::kVoltageFrame;

constexpr std::uint8_t kThrottlePercentMax = 100;
constexpr std::uint8_t kRpmAccMin = 10;
constexpr std::uint8_t kRpmAccMax = 70;
constexpr std::int16_t kTemperatureOffset = 50;

using namespace tarvex::wire;
constexpr std::uint16_t kOneFrame = 4;
constexpr std::uint16_t kTwoFrames = 8;

[[nodiscard]] std::uint16_t LittleEndian16(std::uint8_t low, std::uint8_t high) noexcept {
    return static_cast<std::uint16_t>(low | (high << 8));
}

[[nodiscard]] bool CandidateAccepted(const std::uint8_t (&window)[kWindowSize],
                                     std::uint8_t checksum) noexcept {
    // The sync test is cheap and rejects most noise before any checksum work.
    return (window[0] & kSyncMask) == kSyncMark && Crc8(window, kWindowSize) == checksum;
}

void SlideWindow(std::uint8_t (&window)[kWindowSize], std::uint8_t newest) noexcept {
    // While out of step every byte slides the window, so each call reads what
    // the previous one wrote. Moving it as the same 4-byte and 2-byte pieces
    // that were stored lets the processor forward the stores to the loads
    // instead of stalling on a load that straddles two stores.
    static_assert(std::endian::native == std::endian::little);
    std::uint32_t low = 0;   // bytes 0 to 3
    std::uint16_t high = 0;  // bytes 4 and 5
    std::memcpy(&low, window, sizeof low);
    std::memcpy(&high, window + sizeof low, sizeof high);
    low = (low >> 8) | (std::uint32_t{static_cast<std::uint8_t>(high)} << 24);
    high = static_cast<std::uint16_t>((high >> 8) | (newest << 8));
    std::memcpy(window, &low, sizeof low);
    std::memcpy(window + sizeof low, &high, sizeof high);
}

void StoreFields(EcuLink& link, std::uint8_t type, const std::uint8_t (&w)[kWindowSize]) noexcept {
    switch (type) {
        case kStatusFrame:
            link.UnpackStatus();
            break;
        case kVoltageFrame:
            link.rcVoltage = w[3];
            link.powerVoltage = w[4];
            link.pumpVoltage = w[5];
            break;
        case kThrottleFrame:
            link.throttlePercent = std::min(w[3], kThrottlePercentMax);
            link.type3Word = std::uint32_t{LittleEndian16(w[4], w[5])} * 2U;
            break;
        case kCurrentFrame:
            link.current = static_cast<std::uint16_t>(LittleEndian16(w[3], w[4]) & 0x1FFU);
            break;
        case kSettingsFrame:
            link.ignPumpVoltage = static_cast<std::uint16_t>(w[3] * 2U);
            link.rpmAcc = std::clamp(w[4], kRpmAccMin, kRpmAccMax);
            break;
        case kLimitsFrame:
            link.maxRpm = std::uint32_t{w[3]} * 1000U;
            link.maxPumpVoltage = w[4];
            link.protocolVersion = static_cast<std::uint8_t>(w[5] >> 2);
            link.updateRate = static_cast<std::uint8_t>(w[5] & 0x03U);
            break;
        default:
            // Other types carry only the speed.
            break;
    }
}

void WriteCommandFrame(std::uint8_t* frame, std::uint8_t command, std::uint8_t value) noexcept {
    frame[1] = command;
    frame[2] = value;
    frame[3] = Crc8(frame + 1, 2);
}

[[nodiscard]] std::uint8_t ModeCommandByte(std::uint8_t mode, std::uint16_t throttle) noexcept {
    return static_cast<std::uint8_t>(kModeCommand | ((mode & 0x03U) << 2) |
                                     ((throttle >> 8) & 0x03U));
}

[[nodiscard]] std::uint8_t RateRequestValue(std::uint8_t selection) noexcept {
    switch (selection) {
        case 0:
            return kRate20HzRequest;
        case 1:
            return kRate50HzRequest;
        default:
            // Any selection past the list's last entry asks for the fastest rate.
            return kRate100HzRequest;
    }
}

}  // namespace

std::uint16_t EcuLink::FeedByte(std::uint8_t byte) noexcept {
    if (rxCount < kWindowSize) {
        // Filling: the window is not a candidate until it holds six bytes.
        rxWindow[rxCount] = byte;
        ++rxCount;
        return 0;
    }
    if (!CandidateAccepted(rxWindow, byte)) {
        // The rejected byte is kept: it may be part of the next candidate.
        SlideWindow(rxWindow, byte);
        return 0;
    }
    rxCount = 0;
    rpm = std::uint32_t{LittleEndian16(rxWindow[1], rxWindow[2])} * 10U;
    const std::uint8_t type = AcceptedFrameType();
    StoreFields(*this, type, rxWindow);
    MarkReported(type);
    return 1;
}

void EcuLink::ForgetTelemetry() noexcept {
    // Cleared before the fields, so that no type is reported while its
    // fields are being reset. The gate holds every command to the new
    // controller until the panel has locked again, so a refresh that read
    // the old bit just before this reset sends nothing.
    reportedTypes.store(0, std::memory_order_release);
    protocolVersion = 0;
    errorCode = 0;
    engineState = 0;
    temperature = 0;
    rpm = 0;
    maxRpm = 0;
    current = 0;
    rcVoltage = 0;
    powerVoltage = 0;
    pumpVoltage = 0;
    maxPumpVoltage = 0;
    ignPumpVoltage = 0;
    rpmAcc = 0;
    throttlePercent = 0;
    switchState = 0;
    type3Word = 0;
    updateRate = 0;
    ForgetPartialFrame();
}

void EcuLink::UnpackStatus() noexcept {
    const std::uint8_t b3 = rxWindow[3];
    const std::uint8_t b4 = rxWindow[4];
    const std::uint8_t b5 = rxWindow[5];
    engineState = b3 & 0x1FU;
    errorCode = ((b4 & 0x03U) << 3) | (b3 >> 5);
    const unsigned temperatureNumber = (((b4 >> 2) & 0x07U) << 8) | b5;
    temperature =
        static_cast<std::int16_t>(static_cast<int>(temperatureNumber) - kTemperatureOffset);
    switchState = static_cast<std::uint8_t>((b4 >> 5) & 0x03U);
}

std::uint16_t EcuLink::BuildCommandFrames(const std::uint8_t** start) noexcept {
    if (start != nullptr) {
        *start = txFrame;
    }
    std::uint8_t* const first = txFrame;
    std::uint8_t* const second = txFrame + kOneFrame;
    first[0] = kStartMark;
    second[0] = kStartMark;

    // A setting replaces the mode frame for this one tick.
    if (ignPumpCmd != 0) {
        WriteCommandFrame(first, kSettingLead, 0);
        WriteCommandFrame(second, kIgnPumpCommand, ignPumpCmd);
        ignPumpCmd = 0;
        return kTwoFrames;
    }
    if (rpmAccCmd != 0) {
        WriteCommandFrame(first, kSettingLead, 0);
        WriteCommandFrame(second, kRpmAccCommand, rpmAccCmd);
        rpmAccCmd = 0;
        return kTwoFrames;
    }

    WriteCommandFrame(first, ModeCommandByte(modeCmd, throttleCmd),
                      static_cast<std::uint8_t>(throttleCmd & 0xFFU));
    if (rateSelection != updateRate.load() && protocolVersion.load() >= 1) {
        // The rate request takes the action's place, and the action is dropped.
        WriteCommandFrame(second, kActionCommand, RateRequestValue(rateSelection));
        testCmd = 0;
        return kTwoFrames;
    }
    if (testCmd != 0) {
        WriteCommandFrame(second, kActionCommand, testCmd);
        testCmd = 0;
        return kTwoFrames;
    }
    return kOneFrame;
}

}  // namespace tarvex
