// The telemetry decoder (a sliding 6-byte window closed by a checksum byte)
// and the command encoder (one or two 4-byte frames per transmit tick).
#include "protocol/EcuLink.h"

namespace {

constexpr std::uint8_t kFrameStart = 0xFF;

void PutCommandFrame(std::uint8_t* frame, std::uint8_t command, std::uint8_t value) noexcept {
    frame[1] = command;
    frame[2] = value;
    frame[3] = Crc8(frame + 1, 2);
}

std::uint16_t Le16(std::uint8_t low, std::uint8_t high) noexcept {
    return static_cast<std::uint16_t>((high << 8) | low);
}

}  // namespace

std::uint16_t EcuLink::FeedByte(std::uint8_t byte) noexcept {
    if (rxCount < 6) {
        rxWindow[rxCount++] = byte;
        return 0;
    }
    const bool accepted = (rxWindow[0] & 0xF0) == 0xF0 && Crc8(rxWindow, 6) == byte;
    if (!accepted) {
        for (int i = 0; i < 5; ++i) {
            rxWindow[i] = rxWindow[i + 1];
        }
        rxWindow[5] = byte;
        return 0;
    }
    rxCount = 0;
    rpm = static_cast<std::uint32_t>(Le16(rxWindow[1], rxWindow[2])) * 10U;
    const std::uint8_t b3 = rxWindow[3];
    const std::uint8_t b4 = rxWindow[4];
    const std::uint8_t b5 = rxWindow[5];
    switch (rxWindow[0] & 0x0F) {
        case 1:
            UnpackStatus();
            break;
        case 2:
            rcVoltage = b3;
            powerVoltage = b4;
            pumpVoltage = b5;
            break;
        case 3:
            throttlePercent = b3 > 100 ? std::uint8_t{100} : b3;
            type3Word = static_cast<std::uint32_t>(Le16(b4, b5)) * 2U;
            break;
        case 4:
            current = static_cast<std::uint16_t>(Le16(b3, b4) & 0x1FF);
            break;
        case 5:
            ignPumpVoltage = static_cast<std::uint16_t>(b3 * 2);
            rpmAcc = b4 < 10 ? std::uint8_t{10} : (b4 > 70 ? std::uint8_t{70} : b4);
            break;
        case 6:
            maxRpm = static_cast<std::uint32_t>(b3) * 1000U;
            maxPumpVoltage = b4;
            protocolVersion = static_cast<std::uint8_t>(b5 >> 2);
            updateRate = static_cast<std::uint8_t>(b5 & 0x03);
            break;
        default:
            break;
    }
    return 1;
}

void EcuLink::UnpackStatus() noexcept {
    const std::uint8_t b3 = rxWindow[3];
    const std::uint8_t b4 = rxWindow[4];
    const std::uint8_t b5 = rxWindow[5];
    engineState = static_cast<std::uint32_t>(b3 & 0x1F);
    errorCode = static_cast<std::uint32_t>(((b4 & 0x03) << 3) | (b3 >> 5));
    const int temperatureNumber = (((b4 >> 2) & 0x07) << 8) | b5;
    temperature = static_cast<std::int16_t>(temperatureNumber - 50);
    switchState = static_cast<std::uint8_t>((b4 >> 5) & 0x03);
}

std::uint16_t EcuLink::BuildCommandFrames(const std::uint8_t** start) noexcept {
    if (start != nullptr) {
        *start = txFrame;
    }
    txFrame[0] = kFrameStart;
    txFrame[4] = kFrameStart;
    if (ignPumpCmd != 0) {
        PutCommandFrame(txFrame, 0x30, 0);
        PutCommandFrame(txFrame + 4, 0x40, ignPumpCmd);
        ignPumpCmd = 0;
        return 8;
    }
    if (rpmAccCmd != 0) {
        PutCommandFrame(txFrame, 0x30, 0);
        PutCommandFrame(txFrame + 4, 0x50, rpmAccCmd);
        rpmAccCmd = 0;
        return 8;
    }
    const auto modeCommand =
        static_cast<std::uint8_t>(0x10 | ((modeCmd & 3) << 2) | ((throttleCmd >> 8) & 3));
    PutCommandFrame(txFrame, modeCommand, static_cast<std::uint8_t>(throttleCmd & 0xFF));
    if (rateSelection != updateRate && protocolVersion >= 1) {
        const std::uint8_t request = rateSelection == 0 ? 7 : (rateSelection == 1 ? 8 : 9);
        PutCommandFrame(txFrame + 4, 0x20, request);
        testCmd = 0;
        return 8;
    }
    if (testCmd != 0) {
        PutCommandFrame(txFrame + 4, 0x20, testCmd);
        testCmd = 0;
        return 8;
    }
    return 4;
}
