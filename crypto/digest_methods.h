// The digest methods that delivery markup files name, and the process-wide name table.
#pragma once

#include <string_view>

namespace ke::crypto {

enum class DigestMethod : int {
    Sha1 = 0,    // "Sha1"
    Sha256 = 1,  // "Sha256"
    Crc32 = 2,   // "Crc32"
};

// Fills the name table once; safe against concurrent first use. Lookups call it themselves.
void InitDigestMethodMap();

// The method of a name, compared case-sensitively byte by byte; an unknown name gives Sha1.
DigestMethod DigestMethodFromName(std::string_view name);

}  // namespace ke::crypto
