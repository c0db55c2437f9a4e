#include "tools/ecusim/SimProtocol.h"

#include "protocol/Crc8.h"
#include "protocol/WireCodes.h"

namespace tarvex {

namespace ecusim {

namespace {

std::uint8_t Low(unsigned v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint8_t High(unsigned v) {
    return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

}  // namespace

TelemetryFrame EncodeTelemetry(int type, const Telemetry& v) {
    TelemetryFrame f{};
    f[0] = static_cast<std::uint8_t>(0xF0 | (type & 0x0F));
    f[1] = Low(v.rpmTens);
    f[2] = High(v.rpmTens);
    switch (type) {
        case 1: {
            const unsigned temperature = static_cast<unsigned>(v.temperature + 50) & 0x7FF;
            f[3] = static_cast<std::uint8_t>((v.engineState & 0x1F) | ((v.errorCode & 0x07) << 5));
            f[4] =
                static_cast<std::uint8_t>(((v.errorCode >> 3) & 0x03) | ((temperature >> 8) << 2) |
                                          ((v.switchState & 0x03) << 5));
            f[5] = Low(temperature);
            break;
        }
        case 2:
            f[3] = v.rcVoltage;
            f[4] = v.powerVoltage;
            f[5] = v.pumpVoltage;
            break;
        case 3:
            f[3] = v.throttlePercent;
            f[4] = Low(v.pulseHalfMicros);
            f[5] = High(v.pulseHalfMicros);
            break;
        case 4:
            f[3] = Low(v.currentTenths & 0x1FF);
            f[4] = High(v.currentTenths & 0x1FF);
            break;
        case 5:
            f[3] = v.ignPumpFiftieths;
            f[4] = v.rpmAcc;
            break;
        case 6:
            f[3] = v.maxRpmThousands;
            f[4] = v.maxPumpVoltage;
            f[5] = static_cast<std::uint8_t>((v.protocolVersion << 2) | (v.rateCode & 0x03));
            break;
        default:
            break;
    }
    f[6] = Crc8(f.data(), 6);
    return f;
}

std::optional<Command> CommandDecoder::Feed(std::uint8_t byte) {
    if (count_ < 4) {
        window_[count_++] = byte;
    } else {
        window_ = {window_[1], window_[2], window_[3], byte};
    }
    if (count_ < 4) {
        return std::nullopt;
    }
    if (window_[0] == wire::kStartMark && Crc8(window_.data() + 1, 2) == window_[3]) {
        count_ = 0;
        return Command{window_[1], window_[2]};
    }
    if (window_[0] == 0xFF) {
        ++rejected_;
    }
    return std::nullopt;
}

}  // namespace ecusim

}  // namespace tarvex
