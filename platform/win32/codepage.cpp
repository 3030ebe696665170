/*
 * Converts between UTF-8 bytes and wide text that holds one code point per unit. Both directions
 * run one loop: AppendAsciiRun copies the plain stretch, then a decoder takes one code point at
 * pos and moves pos on. The decoders set a malformed flag and never clear it, so after a whole
 * text it tells whether anything was replaced, and the Windows-style calls then decide whether
 * that is a failure. NameFromDisk and NameToDisk share the decoders but carry ill-formed bytes
 * through as lone surrogates instead of losing them to U+FFFD.
 */
#include "platform/win32/codepage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "platform/com/hresult.h"
#include "platform/win32/last_error.h"

namespace ke::win32 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Text is converted as UTF-8 whichever of the four is given; the code page only decides which
// flags and arguments the two public calls accept.
bool IsKnownCodePage(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP ||
           codePage == CP_UTF8;
}

// Decodes one code point from text at pos, advancing pos past it. A malformed sequence
// yields U+FFFD and advances past its maximal ill-formed prefix (at least one byte).
char32_t DecodeUtf8(std::string_view text, std::size_t& pos, bool& malformed) {
    // Plain char may be signed: without the cast a byte such as 0xE2 would be negative and miss
    // every range below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The caller guarantees pos < text.size(). The lead byte is consumed before it is judged, so a
    // bad one still moves pos and the callers' loops end.
    const unsigned char lead = byte(pos++);
    if (lead < 0x80) {
        return lead;
    }
    int length = 0;
    char32_t cp = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII; with stray
    // continuation bytes and 0xF5 upwards they end in the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;  // no overlong forms
        if (lead == 0xED)
            high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;  // nothing above U+10FFFF
    } else {
        malformed = true;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        if (pos >= text.size()) {
            malformed = true;
            return kReplacement;
        }
        const unsigned char next = byte(pos);
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        // The offending byte is not consumed, since it may start the next character: E2 82 41
        // gives one U+FFFD for E2 82, and the next call reads 41 as "A".
        if (next < lo || next > hi) {
            malformed = true;
            return kReplacement;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (next & 0x3F);
        ++pos;
    }
    return cp;
}

// Reads one code point from wide text, joining a surrogate pair; lone surrogates and values
// beyond Unicode give U+FFFD.
char32_t DecodeWide(std::wstring_view text, std::size_t& pos, bool& malformed) {
    // As an unsigned value a negative wchar_t becomes huge and is caught by the upper limit below.
    const auto unit = static_cast<std::uint32_t>(text[pos++]);
    if (unit >= 0xD800 && unit <= 0xDBFF && pos < text.size()) {
        const auto next = static_cast<std::uint32_t>(text[pos]);
        if (next >= 0xDC00 && next <= 0xDFFF) {
            ++pos;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A high surrogate without a low
            // one after it falls through to the replacement, and the unit that follows is left for
            // the next call.
            return 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
        }
    }
    if ((unit >= 0xD800 && unit <= 0xDFFF) || unit > 0x10FFFF) {
        malformed = true;
        return kReplacement;
    }
    return unit;
}

// Expects a code point as DecodeWide returns it, neither a surrogate nor above U+10FFFF, and
// checks neither. U+00E9 takes the two-byte form: 0xC0 | 0x03, then 0x80 | 0x29, so C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Appends the run of ASCII units that starts at pos (all of most names and paths) unit for unit,
// without decoding, and advances pos past it.
template <class To, class From>
void AppendAsciiRun(To& out, From text, std::size_t& pos) {
    // The run may be empty, which leaves out and pos as they were. In narrow text the cast below
    // turns a negative char into a value far above 0x80, so it ends the run; zeros count as ASCII
    // and are copied.
    std::size_t end = pos;
    while (end < text.size() && static_cast<std::uint32_t>(text[end]) < 0x80)
        ++end;
    const std::size_t at = out.size();
    out.resize(at + (end - pos));
    std::transform(text.begin() + static_cast<std::ptrdiff_t>(pos),
                   text.begin() + static_cast<std::ptrdiff_t>(end),
                   out.begin() + static_cast<std::ptrdiff_t>(at),
                   [](auto unit) { return static_cast<typename To::value_type>(unit); });
    pos = end;
}

std::wstring DecodeAll(std::string_view text, bool& malformed) {
    std::wstring out;
    // Enough for the whole result, as no UTF-8 sequence yields more units than it has bytes.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        AppendAsciiRun(out, text, pos);
        // The run may have reached the end of the text, and the decoder reads its first byte
        // unchecked.
        if (pos < text.size())
            out.push_back(static_cast<wchar_t>(DecodeUtf8(text, pos, malformed)));
    }
    return out;
}

std::string EncodeAll(std::wstring_view text, bool& malformed) {
    std::string out;
    // Only a starting size: units outside ASCII take more bytes and the string grows.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        AppendAsciiRun(out, text, pos);
        if (pos < text.size())
            AppendUtf8(out, DecodeWide(text, pos, malformed));
    }
    return out;
}

// Hands converted text to the caller by the Windows rules: a zero capacity asks for the size
// needed, a smaller buffer fails with ERROR_INSUFFICIENT_BUFFER.
template <class Char>
int Deliver(const std::basic_string<Char>& text, Char* out, int capacity) {
    // No terminator is added here; the text has one only if the input's counted length included
    // it.
    const auto needed = static_cast<int>(text.size());
    if (capacity == 0) {
        return needed;
    }
    if (needed > capacity) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.begin(), text.end(), out);
    return needed;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte,
                        LPWSTR wideChar, int cchWideChar) {
    if (!IsKnownCodePage(codePage) || multiByte == nullptr || cbMultiByte == 0 ||
        cbMultiByte < -1 || cchWideChar < 0 || (wideChar == nullptr && cchWideChar != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & ~(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) != 0 ||
        (codePage == CP_UTF8 && (flags & MB_PRECOMPOSED) != 0)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // With -1 the terminating zero is part of the length and is converted like any character: the
    // bytes C3 A9 00 give 2 units, while a count of 2 gives 1 unit and no terminator.
    const std::size_t length =
        cbMultiByte == -1 ? std::strlen(multiByte) + 1 : static_cast<std::size_t>(cbMultiByte);
    bool malformed = false;
    const std::wstring wide = DecodeAll(std::string_view(multiByte, length), malformed);
    // Tested before Deliver, so a request for the size fails on malformed input too.
    if (malformed && (flags & MB_ERR_INVALID_CHARS) != 0) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return Deliver(wide, wideChar, cchWideChar);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar,
                        LPSTR multiByte, int cbMultiByte, LPCSTR defaultChar,
                        BOOL* usedDefaultChar) {
    if (!IsKnownCodePage(codePage) || wideChar == nullptr || cchWideChar == 0 || cchWideChar < -1 ||
        cbMultiByte < 0 || (multiByte == nullptr && cbMultiByte != 0) ||
        (codePage == CP_UTF8 && (defaultChar != nullptr || usedDefaultChar != nullptr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & ~(WC_ERR_INVALID_CHARS | WC_NO_BEST_FIT_CHARS)) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const std::size_t length =
        cchWideChar == -1 ? std::wcslen(wideChar) + 1 : static_cast<std::size_t>(cchWideChar);
    bool malformed = false;
    const std::string narrow = EncodeAll(std::wstring_view(wideChar, length), malformed);
    if (malformed && (flags & WC_ERR_INVALID_CHARS) != 0) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // Set before Deliver, so the caller gets the answer on a size request and also when the buffer
    // proves too small.
    if (usedDefaultChar != nullptr) {
        *usedDefaultChar = malformed ? TRUE : FALSE;
    }
    return Deliver(narrow, multiByte, cbMultiByte);
}

std::wstring Utf8ToWide(std::string_view text) {
    bool malformed = false;
    return DecodeAll(text, malformed);
}

std::string WideToUtf8(std::wstring_view text) {
    bool malformed = false;
    return EncodeAll(text, malformed);
}

namespace {

// Added to the byte itself, so 0xFF becomes U+DCFF. DecodeUtf8 never counts an ASCII byte into an
// ill-formed part, which keeps the results within U+DC80 to U+DCFF.
constexpr wchar_t kEscapedByte = 0xDC00;

bool IsEscapedByte(wchar_t c) {
    return static_cast<std::uint32_t>(c) >= 0xDC80 && static_cast<std::uint32_t>(c) <= 0xDCFF;
}

}  // namespace

std::wstring NameFromDisk(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        AppendAsciiRun(out, bytes, pos);
        if (pos == bytes.size())
            break;
        const std::size_t start = pos;
        // Declared anew for each sequence: the decoder never clears it, so one bad byte would
        // otherwise have every later character escaped.
        bool malformed = false;
        const char32_t cp = DecodeUtf8(bytes, pos, malformed);
        if (!malformed) {
            out.push_back(static_cast<wchar_t>(cp));
            continue;
        }
        // Every byte of the ill-formed part, each escaped on its own.
        for (std::size_t i = start; i < pos; ++i)
            out.push_back(
                static_cast<wchar_t>(kEscapedByte + static_cast<unsigned char>(bytes[i])));
    }
    return out;
}

std::string NameToDisk(std::wstring_view name) {
    std::string out;
    out.reserve(name.size());
    bool malformed = false;
    for (std::size_t pos = 0; pos < name.size();) {
        AppendAsciiRun(out, name, pos);
        if (pos == name.size())
            break;
        // Must come before DecodeWide, which would turn the lone surrogate into U+FFFD and lose
        // the byte.
        if (IsEscapedByte(name[pos])) {
            out.push_back(
                static_cast<char>(static_cast<std::uint32_t>(name[pos++]) - kEscapedByte));
            continue;
        }
        // An escaped byte is never the second half of a surrogate pair: the text to decode
        // ends before it.
        const bool escapeNext = pos + 1 < name.size() && IsEscapedByte(name[pos + 1]);
        // D83D followed by the escape DC80 would otherwise join into U+1F480. Cut short, D83D
        // becomes U+FFFD and the next round writes byte 0x80. The cut text starts at 0, so pos
        // stays an index into name.
        AppendUtf8(out, DecodeWide(escapeNext ? name.substr(0, pos + 1) : name, pos, malformed));
    }
    return out;
}

}  // namespace ke::win32
