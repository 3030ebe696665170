// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial and final inversion).
//
// Chains like the usual running form: start with 0 and pass each result back in with the next
// piece. Carry-less multiplication folds the bulk where the processor has it; the portable path
// is table-driven, eight bytes a step.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ke::crypto {

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length);

}  // namespace ke::crypto
