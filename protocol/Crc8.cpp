// CRC-8/MAXIM-DOW, the checksum that closes every telemetry and command frame.
// The 256-entry table is computed by the compiler from the reflected
// polynomial, so that the running code is one table look-up per byte.
#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/Crc8.h"

namespace tarvex {

namespace {

constexpr std::uint8_t kReflectedPolynomial = 0x8C;

constexpr std::uint8_t TableEntry(std::uint8_t index) noexcept {
    std::uint8_t value = index;
    for (int bit = 0; bit < 8; ++bit) {
        const bool lowBitSet = (value & 1U) != 0;
        value = static_cast<std::uint8_t>(value >> 1);
        if (lowBitSet) {
            value = static_cast<std::uint8_t>(value ^ kReflectedPolynomial);
        }
    }
    return value;
}

constexpr std::array<std::uint8_t, 256> MakeTable() noexcept {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = TableEntry(static_cast<std::uint8_t>(i));
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kCrc8Table = MakeTable();

// The well-known opening and closing entries of the standard table.
static_assert(kCrc8Table[0] == 0x00 && kCrc8Table[1] == 0x5E && kCrc8Table[2] == 0xBC &&
              kCrc8Table[3] == 0xE2 && kCrc8Table[4] == 0x61 && kCrc8Table[5] == 0x3F &&
              kCrc8Table[6] == 0xDD && kCrc8Table[7] == 0x83);
static_assert(kCrc8Table[255] == 0x35);

}  // namespace

std::uint8_t Crc8(const std::uint8_t* bytes, std::size_t count) noexcept {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc = kCrc8Table[crc ^ bytes[i]];
    }
    return crc;
}

}  // namespace tarvex
