// The frames' checksum (CRC-8/MAXIM-DOW) computed bit by bit, without a
// table, so that the tests and the fuzz target check the protocol's checksum
// against code that shares nothing with it. Plain C++ with no test framework,
// for the fuzz target's sake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvex::test {

[[nodiscard]] inline std::uint8_t ReferenceCrc8(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint8_t>((crc & 1U) ? (crc >> 1) ^ 0x8CU : crc >> 1);
        }
    }
    return crc;
}

[[nodiscard]] inline std::uint8_t ReferenceCrc8(const std::vector<std::uint8_t>& bytes) {
    return ReferenceCrc8(bytes.data(), bytes.size());
}

}  // namespace tarvex::test
