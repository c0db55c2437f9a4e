// Drives one link record with arbitrary input: received bytes, command
// fields set as the panel would (or with any value at all), and transmit
// ticks, in any interleaving. After every step the record must still hold
// only values the decoder can produce, and every frame the encoder writes
// must be well formed.
//
// Input, read as a sequence of steps; each step starts with a control byte
// whose top three bits choose the kind and whose low five bits are its
// argument:
//   0..3  feed the next (argument + 1) bytes to the decoder
//   4     set command field (argument % 6) from the next byte(s)
//   5     one transmit tick; argument bit 0 chooses whether start is given
//   6, 7  feed the control byte itself
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "protocol/EcuLink.h"
#include "tests/support/ReferenceCrc8.h"

using namespace tarvex;

namespace {

using tarvex::test::ReferenceCrc8;

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    [[nodiscard]] bool Empty() const { return position_ >= size_; }
    std::uint8_t Next() { return Empty() ? 0 : data_[position_++]; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// The last seven bytes fed, oldest first once full.
class History {
  public:
    void Add(std::uint8_t byte) {
        for (std::size_t i = 0; i + 1 < kSize; ++i) {
            bytes_[i] = bytes_[i + 1];
        }
        bytes_[kSize - 1] = byte;
        if (count_ < kSize) {
            ++count_;
        }
    }
    [[nodiscard]] bool Full() const { return count_ == kSize; }
    [[nodiscard]] const std::uint8_t* Bytes() const { return bytes_; }

  private:
    static constexpr std::size_t kSize = 7;
    std::uint8_t bytes_[kSize] = {};
    std::size_t count_ = 0;
};

void CheckTelemetryRanges(const EcuLink& link) {
    Check(link.protocolVersion <= 63, "protocolVersion <= 63");
    Check(link.errorCode <= 31, "errorCode <= 31");
    Check(link.engineState <= 31, "engineState <= 31");
    Check(link.temperature >= -50 && link.temperature <= 1997, "temperature in -50..1997");
    Check(link.rpm <= 655350 && link.rpm % 10 == 0, "rpm a multiple of 10 up to 655350");
    Check(link.maxRpm <= 255000 && link.maxRpm % 1000 == 0, "maxRpm a multiple of 1000");
    Check(link.current <= 511, "current <= 511");
    Check(link.ignPumpVoltage <= 510 && link.ignPumpVoltage % 2 == 0, "ignPumpVoltage even");
    Check(link.rpmAcc == 0 || (link.rpmAcc >= 10 && link.rpmAcc <= 70), "rpmAcc 0 or 10..70");
    Check(link.throttlePercent <= 100, "throttlePercent <= 100");
    Check(link.switchState <= 3, "switchState <= 3");
    Check(link.type3Word <= 131070 && link.type3Word % 2 == 0, "type3Word even up to 131070");
    Check(link.updateRate <= 3, "updateRate <= 3");
}

void Feed(EcuLink& link, History& history, std::uint8_t byte) {
    const std::uint8_t countBefore = link.rxCount;
    const std::uint16_t result = link.FeedByte(byte);
    history.Add(byte);
    Check(result <= 1, "FeedByte returns 0 or 1");
    Check(link.rxCount <= 6, "rxCount <= 6");
    if (result == 1) {
        const std::uint8_t* frame = history.Bytes();
        Check(countBefore == 6 && history.Full(), "accepted only with a full window");
        Check((frame[0] & 0xF0) == 0xF0, "accepted frame has the sync nibble");
        Check(ReferenceCrc8(frame, 6) == frame[6], "accepted frame has a valid checksum");
        Check(link.rxCount == 0, "accepted frame empties the window");
    } else {
        Check(link.rxCount == (countBefore < 6 ? countBefore + 1 : 6), "window fills or slides");
    }
    CheckTelemetryRanges(link);
}

void SetCommand(EcuLink& link, Input& input, unsigned field) {
    switch (field % 6) {
        case 0:
            link.modeCmd = input.Next();
            break;
        case 1:
            link.throttleCmd = static_cast<std::uint16_t>(input.Next() | (input.Next() << 8));
            break;
        case 2:
            link.testCmd = input.Next();
            break;
        case 3:
            link.ignPumpCmd = input.Next();
            break;
        case 4:
            link.rpmAccCmd = input.Next();
            break;
        default:
            link.rateSelection = input.Next();
            break;
    }
}

void CheckCommandFrame(const std::uint8_t* frame) {
    Check(frame[0] == 0xFF, "command frame starts with 0xFF");
    Check(ReferenceCrc8(frame + 1, 2) == frame[3], "command frame checksum");
}

void Tick(EcuLink& link, bool giveStart) {
    const std::uint8_t mode = link.modeCmd;
    const std::uint16_t throttle = link.throttleCmd;
    const std::uint8_t selection = link.rateSelection;
    const std::uint8_t test = link.testCmd;
    const std::uint8_t ignPump = link.ignPumpCmd;
    const std::uint8_t rpmAcc = link.rpmAccCmd;

    const std::uint8_t* start = nullptr;
    const std::uint16_t count =
        giveStart ? link.BuildCommandFrames(&start) : link.BuildCommandFrames();
    Check(count == 4 || count == 8, "BuildCommandFrames returns 4 or 8");
    Check(!giveStart || start == link.txFrame, "start points at txFrame");
    CheckCommandFrame(link.txFrame);
    if (count == 8) {
        CheckCommandFrame(link.txFrame + 4);
    }
    Check(link.modeCmd == mode && link.throttleCmd == throttle && link.rateSelection == selection,
          "standing commands unchanged");
    // At most one one-shot command is cleared, and only a pending one.
    const int cleared = (ignPump != 0 && link.ignPumpCmd == 0) +
                        (rpmAcc != 0 && link.rpmAccCmd == 0) + (test != 0 && link.testCmd == 0);
    Check(cleared <= 1, "at most one one-shot command cleared per tick");
    Check((link.ignPumpCmd == ignPump || link.ignPumpCmd == 0) &&
              (link.rpmAccCmd == rpmAcc || link.rpmAccCmd == 0) &&
              (link.testCmd == test || link.testCmd == 0),
          "one-shot commands only cleared");
    Check(count == 8 || (ignPump == 0 && rpmAcc == 0 && test == 0 && link.testCmd == 0),
          "a pending command always goes out with a second frame");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    EcuLink link;
    History history;
    Input input(data, size);
    while (!input.Empty()) {
        const std::uint8_t control = input.Next();
        const unsigned kind = control >> 5;
        const unsigned argument = control & 0x1FU;
        if (kind <= 3) {
            for (unsigned i = 0; i <= argument && !input.Empty(); ++i) {
                Feed(link, history, input.Next());
            }
        } else if (kind == 4) {
            SetCommand(link, input, argument);
        } else if (kind == 5) {
            Tick(link, (argument & 1U) != 0);
        } else {
            Feed(link, history, control);
        }
    }
    return 0;
}
