// CRC-8/MAXIM-DOW through its 256-entry table, built once at compile time.
#include <array>

#include "protocol/EcuLink.h"

namespace {

constexpr std::array<std::uint8_t, 256> MakeCrc8Table() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) ? (crc >> 1) ^ 0x8CU : crc >> 1;
        }
        table[i] = static_cast<std::uint8_t>(crc);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kCrc8Table = MakeCrc8Table();

}  // namespace

std::uint8_t Crc8(const std::uint8_t* bytes, std::size_t count) noexcept {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc = kCrc8Table[crc ^ bytes[i]];
    }
    return crc;
}
