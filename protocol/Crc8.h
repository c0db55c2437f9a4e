// The checksum of both frame kinds: CRC-8/MAXIM-DOW (reflected polynomial
// 0x8C, initial 0, no final XOR), table-driven, one byte at a time. Apart from
// the link record because the controller's side of the wire uses it too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvex {

[[nodiscard]] std::uint8_t Crc8(const std::uint8_t* bytes, std::size_t count) noexcept;

}  // namespace tarvex
