// BSTR: a 32-bit byte length, then the characters, then a zero OLECHAR. The BSTR points at the
// first character, so the length word sits immediately before it:
//
//   [ byte length : 4 ][ chars : length bytes ][ 0 : sizeof(OLECHAR) ]
//   ^ block           ^ BSTR
//
// The block comes from malloc (aligned for any type) and the prefix is 4 bytes, so the
// characters are aligned for OLECHAR.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

#include "platform/com/runtime.h"

namespace {

constexpr std::size_t kPrefix = sizeof(UINT);
static_assert(alignof(OLECHAR) <= kPrefix);

// Allocates a string of `bytes` bytes, zero-filled and zero-terminated. Lengths whose byte
// count does not fit the 32-bit prefix are refused.
BSTR AllocateBytes(std::size_t bytes) {
    if (bytes > std::numeric_limits<UINT>::max())
        return nullptr;
    // Round up so that an odd byte length is still followed by a whole zero OLECHAR.
    const std::size_t rounded = (bytes + sizeof(OLECHAR) - 1) / sizeof(OLECHAR) * sizeof(OLECHAR);
    auto* block = static_cast<unsigned char*>(std::calloc(1, kPrefix + rounded + sizeof(OLECHAR)));
    if (block == nullptr)
        return nullptr;
    const UINT length = static_cast<UINT>(bytes);
    std::memcpy(block, &length, kPrefix);
    return reinterpret_cast<BSTR>(block + kPrefix);
}

unsigned char* BlockOf(BSTR bstr) {
    return reinterpret_cast<unsigned char*>(bstr) - kPrefix;
}

std::size_t CharBytes(UINT cch) {
    return static_cast<std::size_t>(cch) * sizeof(OLECHAR);
}

}  // namespace

KE_COM_API BSTR SysAllocString(const OLECHAR* psz) {
    if (psz == nullptr)
        return nullptr;
    const std::size_t len = std::wcslen(psz);
    if (len > std::numeric_limits<UINT>::max())
        return nullptr;
    return SysAllocStringLen(psz, static_cast<UINT>(len));
}

KE_COM_API BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) {
    BSTR result = AllocateBytes(CharBytes(cch));
    if (result != nullptr && pch != nullptr)
        std::memcpy(result, pch, CharBytes(cch));
    return result;
}

KE_COM_API BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) {
    BSTR result = AllocateBytes(len);
    if (result != nullptr && psz != nullptr)
        std::memcpy(result, psz, len);
    return result;
}

KE_COM_API INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
    if (pbstr == nullptr)
        return FALSE;
    // The new string is built before the old one is freed: psz may point into *pbstr.
    BSTR fresh = AllocateBytes(CharBytes(len));
    if (fresh == nullptr)
        return FALSE;
    if (psz != nullptr) {
        std::memcpy(fresh, psz, CharBytes(len));
    } else if (*pbstr != nullptr) {
        // Without a source the old text is kept, as far as it reaches.
        const UINT keep = std::min(len, SysStringLen(*pbstr));
        std::memcpy(fresh, *pbstr, CharBytes(keep));
    }
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

KE_COM_API INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (pbstr == nullptr)
        return FALSE;
    if (psz == nullptr)
        return SysReAllocStringLen(pbstr, nullptr, 0);
    const std::size_t len = std::wcslen(psz);
    if (len > std::numeric_limits<UINT>::max())
        return FALSE;
    return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(len));
}

KE_COM_API void SysFreeString(BSTR bstr) {
    if (bstr != nullptr)
        std::free(BlockOf(bstr));
}

KE_COM_API UINT SysStringByteLen(BSTR bstr) {
    if (bstr == nullptr)
        return 0;
    UINT length;
    std::memcpy(&length, BlockOf(bstr), kPrefix);
    return length;
}

KE_COM_API UINT SysStringLen(BSTR bstr) {
    return SysStringByteLen(bstr) / static_cast<UINT>(sizeof(OLECHAR));
}
