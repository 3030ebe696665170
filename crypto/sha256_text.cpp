#include "crypto/sha256_text.h"

#include "crypto/sha256.h"

#include "platform/com/hresult.h"
#include "platform/com/runtime.h"

namespace ke::crypto {

HRESULT Sha256HexText(const std::vector<std::uint8_t>& input, BSTR* text) {
    if (text == nullptr) {
        return E_POINTER;
    }
    std::vector<std::uint32_t> words;
    Sha256OfBytes(input, words);
    const std::string narrow = Sha256WordsHexText(words.data());
    // The digits are ASCII, which every ANSI code page maps one to one.
    OLECHAR wide[64];
    for (std::size_t i = 0; i < narrow.size(); ++i) {
        wide[i] = static_cast<OLECHAR>(narrow[i]);
    }
    *text = SysAllocStringLen(wide, 64);
    return *text != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace ke::crypto
