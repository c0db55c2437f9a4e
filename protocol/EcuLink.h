// The link record shared by the link worker and the panel: the latest
// telemetry, the operator's commands waiting to go out, the decoder's receive
// window and the encoder's transmit buffer.
//
// Threads: the worker alone writes the telemetry fields (1 to 17), rxCount
// and rxWindow; the panel's thread alone writes the command fields (18 to
// 23) and txFrame. Telemetry fields are read by the panel's thread while the
// worker writes them, so each is a relaxed atomic of its width.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "protocol/Crc8.h"
#include "protocol/RelaxedAtomic.h"

namespace tarvex {

struct EcuLink {
    // Of a telemetry frame's first byte: its type.
    static constexpr std::uint8_t kFrameTypeMask = 0x0F;

    EcuLink() noexcept = default;
    EcuLink(const EcuLink&) = delete;
    EcuLink& operator=(const EcuLink&) = delete;

    // Telemetry, written by the decoder.
    RelaxedAtomic<std::uint8_t> protocolVersion;  // 1: 0..63
    RelaxedAtomic<std::uint32_t> errorCode;       // 2: 0..31
    RelaxedAtomic<std::uint32_t> engineState;     // 3: 0..31
    RelaxedAtomic<std::int16_t> temperature;      // 4: -50..1997
    RelaxedAtomic<std::uint32_t> rpm;             // 5: 0..655350
    RelaxedAtomic<std::uint32_t> maxRpm;          // 6: 0..255000
    RelaxedAtomic<std::uint16_t> current;         // 7: tenths, 0..511
    RelaxedAtomic<std::uint8_t> rcVoltage;        // 8: tenths
    RelaxedAtomic<std::uint8_t> powerVoltage;     // 9: tenths
    RelaxedAtomic<std::uint8_t> pumpVoltage;      // 10: tenths
    RelaxedAtomic<std::uint8_t> maxPumpVoltage;   // 11: tenths
    RelaxedAtomic<std::uint16_t> ignPumpVoltage;  // 12: hundredths, 0..510
    RelaxedAtomic<std::uint8_t> rpmAcc;           // 13: 10..70 (0 before the first type-5 frame)
    RelaxedAtomic<std::uint8_t> throttlePercent;  // 14: 0..100
    RelaxedAtomic<std::uint8_t> switchState;      // 15: 0..3
    RelaxedAtomic<std::uint32_t> type3Word;       // 16: 0..131070
    RelaxedAtomic<std::uint8_t> updateRate;       // 17: 0..3

    // The telemetry frame types accepted since the link record last forgot
    // its controller: bit n for type n (0..15). A field is the controller's
    // word only once a frame of its type has come.
    //
    // Unlike the fields, this word orders memory: the decoder publishes a bit
    // with release after the fields of its frame, and HasReported reads it
    // with acquire. A reader that sees a type as reported therefore sees that
    // frame's fields too, never the zeros left by ForgetTelemetry (which
    // would read as "engine stopped" and enable the component tests, or let
    // a setting arrow step from 0).
    std::atomic<std::uint16_t> reportedTypes{0};

    // Commands, written by the panel's thread; the encoder reads them and
    // clears the one-shot ones (testCmd, ignPumpCmd, rpmAccCmd).
    std::uint8_t modeCmd = 0;        // 18: 0 none, 1 Stop, 2 Ready, 3 Start
    std::uint16_t throttleCmd = 0;   // 19: 0..1000
    std::uint8_t testCmd = 0;        // 20: 0 none, 1..6
    std::uint8_t ignPumpCmd = 0;     // 21: 0 none, 5..250 (fiftieths)
    std::uint8_t rpmAccCmd = 0;      // 22: 0 none, 10..70
    std::uint8_t rateSelection = 0;  // 23: 0..2

    // Decoder state (worker only) and transmit buffer (panel's thread only).
    std::uint8_t rxCount = 0;       // 24: 0..6
    std::uint8_t rxWindow[6] = {};  // 25
    std::uint8_t txFrame[8] = {};   // 26

    // Takes one received byte; returns 1 when it completed an accepted frame
    // (whose fields are then stored), 0 otherwise.
    [[nodiscard]] std::uint16_t FeedByte(std::uint8_t byte) noexcept;

    // The type (0..15) of the frame that FeedByte just accepted, read from the
    // window's first byte, which the window holds until the next byte comes.
    [[nodiscard]] std::uint8_t AcceptedFrameType() const noexcept {
        return static_cast<std::uint8_t>(rxWindow[0] & kFrameTypeMask);
    }

    // True once a frame of `type` (0..15) has been accepted since the link
    // record last forgot its controller. Read before the fields it guards.
    [[nodiscard]] bool HasReported(std::uint8_t type) const noexcept {
        return ((reportedTypes.load(std::memory_order_acquire) >> (type & 0x0FU)) & 1U) != 0;
    }

    // Marks `type` as reported, after its fields were stored (worker only).
    void MarkReported(std::uint8_t type) noexcept {
        const auto bit = static_cast<std::uint16_t>(1U << (type & 0x0FU));
        reportedTypes.fetch_or(bit, std::memory_order_release);
    }

    // Forgets everything the controller reported and the bytes of a frame
    // not yet complete: for a line that now leads to another controller, or
    // to a line reopened (a frame begun on the old line is never finished by
    // bytes of the new one). Called by whichever thread holds the port lock.
    void ForgetTelemetry() noexcept;
    void ForgetPartialFrame() noexcept { rxCount = 0; }

    // Forgets which types were reported, keeping the values: for a line that
    // fell silent, whose controller may have changed, so that nothing waits
    // on an old report while the old values can still be shown as such.
    void ForgetReports() noexcept { reportedTypes.store(0, std::memory_order_release); }

    // Stores the four status fields from bytes 3 to 5 of the window.
    void UnpackStatus() noexcept;

    // Fills txFrame with one or two command frames and returns the number of
    // bytes to send, 4 or 8; *start (when given) receives txFrame.
    [[nodiscard]] std::uint16_t BuildCommandFrames(const std::uint8_t** start = nullptr) noexcept;
};

}  // namespace tarvex
