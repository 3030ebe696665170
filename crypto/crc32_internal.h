// The two CRC-32 engines on the raw register (no inversions).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ke::crypto::detail {

// Table-driven, any length.
std::uint32_t Crc32RawPortable(std::uint32_t reg, const std::uint8_t* p, std::size_t length);
// Carry-less folding over the first (length / 16) * 16 bytes; needs length >= 64.
std::uint32_t Crc32RawClmul(std::uint32_t reg, const std::uint8_t* p, std::size_t length);

}  // namespace ke::crypto::detail
