/*
 * Implements the C runtime and Win32 names for case-insensitive comparison and case mapping on a
 * few templates shared by narrow and wide text. CompareTerminated serves the zero-terminated
 * functions and CompareViews the ones that know their lengths; the other templates change case in
 * place or in a copy. Folding goes through AsciiToLower and AsciiToUpper, so no locale matters and
 * UTF-8 sequences pass through unchanged, their bytes lying outside the letters.
 */
#include "platform/win32/strings.h"

#include <cerrno>

namespace ke::win32 {

namespace {

// Values compared as the unsigned code units, so bytes above 0x7F sort after ASCII.
inline unsigned Unit(char c) {
    // With a signed char, byte 0xC3 would count as -61 and sort before 'A'; here it is 195.
    return static_cast<unsigned char>(c);
}
inline std::uint32_t Unit(wchar_t c) {
    return static_cast<std::uint32_t>(c);
}

// Stops at the first difference, at a common terminator or after count units, whichever comes
// first. Neither pointer may be null unless count is 0. "ab" against "abc" differs at index 2,
// where the terminator is the lower value, giving -1.
template <typename Char>
int CompareTerminated(const Char* a, const Char* b, std::size_t count, bool fold) {
    for (std::size_t i = 0; i < count; ++i) {
        const Char ca = fold ? AsciiToLower(a[i]) : a[i];
        const Char cb = fold ? AsciiToLower(b[i]) : b[i];
        if (ca != cb) {
            return Unit(ca) < Unit(cb) ? -1 : 1;
        }
        // The units are equal here, so one test covers both texts and keeps the loop from reading
        // past their ends.
        if (ca == Char{}) {
            return 0;
        }
    }
    return 0;
}

template <typename Char>
int CompareViews(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Char ca = AsciiToLower(a[i]);
        const Char cb = AsciiToLower(b[i]);
        if (ca != cb) {
            return Unit(ca) < Unit(cb) ? -1 : 1;
        }
    }
    // The common part is equal, so the shorter text sorts first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Null is handed back as it came; otherwise the text must be writable and zero-terminated.
template <typename Char, typename Map>
Char* MapInPlace(Char* text, Map map) {
    if (text != nullptr) {
        for (Char* p = text; *p != Char{}; ++p) {
            *p = map(*p);
        }
    }
    return text;
}

template <typename Char, typename Map>
std::basic_string<Char> Mapped(std::basic_string_view<Char> text, Map map) {
    std::basic_string<Char> out(text);
    for (auto& c : out) {
        c = map(c);
    }
    return out;
}

// The checked lower-casing: EINVAL, and nothing changed, unless a terminator lies within size.
template <typename Char>
int LowerBounded(Char* text, std::size_t size) {
    if (text == nullptr || size == 0) {
        return EINVAL;
    }
    std::size_t end = 0;
    while (end < size && text[end] != Char{}) {
        ++end;
    }
    // Tested before the first write, so a failed call leaves the buffer as it was.
    if (end == size) {
        return EINVAL;
    }
    for (std::size_t i = 0; i < end; ++i) {
        // unsigned char matches neither AsciiToLower overload exactly and the call would be
        // ambiguous, hence the trip through char.
        if constexpr (sizeof(Char) == 1) {
            text[i] = static_cast<Char>(AsciiToLower(static_cast<char>(text[i])));
        } else {
            text[i] = AsciiToLower(text[i]);
        }
    }
    return 0;
}

// Upper-cases `length` units in place, terminators included; the count done (0 for no text).
template <typename Char>
DWORD UpperBuffer(Char* text, DWORD length) {
    if (text == nullptr) {
        return 0;
    }
    // The length alone ends the loop, so the caller must own that many units.
    for (DWORD i = 0; i < length; ++i) {
        text[i] = AsciiToUpper(text[i]);
    }
    return length;
}

// The largest count there is, which leaves the terminator to end the comparison.
constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

}  // namespace

int _wcsicmp(const wchar_t* a, const wchar_t* b) {
    return CompareTerminated(a, b, kUnbounded, true);
}
int _wcsnicmp(const wchar_t* a, const wchar_t* b, std::size_t count) {
    return CompareTerminated(a, b, count, true);
}
int _stricmp(const char* a, const char* b) {
    return CompareTerminated(a, b, kUnbounded, true);
}
int _strnicmp(const char* a, const char* b, std::size_t count) {
    return CompareTerminated(a, b, count, true);
}
int _mbsicmp(const unsigned char* a, const unsigned char* b) {
    return CompareTerminated(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b),
                             kUnbounded, true);
}
// Without folding, 'A' and 'a' differ. The cast to char does not disturb the order, as Unit
// compares unsigned values.
int _mbscmp(const unsigned char* a, const unsigned char* b) {
    return CompareTerminated(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b),
                             kUnbounded, false);
}
int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
    // A null text sorts before any other, as on Windows.
    if (a == nullptr || b == nullptr) {
        return a == b ? 0 : (a == nullptr ? -1 : 1);
    }
    return _wcsicmp(a, b);
}

DWORD CharUpperBuffA(LPSTR text, DWORD length) {
    return UpperBuffer(text, length);
}

DWORD CharUpperBuffW(LPWSTR text, DWORD length) {
    return UpperBuffer(text, length);
}

int _mbslwr_s(unsigned char* text, std::size_t size) {
    return LowerBounded(text, size);
}
int _wcslwr_s(wchar_t* text, std::size_t size) {
    return LowerBounded(text, size);
}

char* _strupr(char* text) {
    return MapInPlace(text, [](char c) { return AsciiToUpper(c); });
}
char* _strlwr(char* text) {
    return MapInPlace(text, [](char c) { return AsciiToLower(c); });
}
wchar_t* _wcsupr(wchar_t* text) {
    return MapInPlace(text, [](wchar_t c) { return AsciiToUpper(c); });
}
wchar_t* _wcslwr(wchar_t* text) {
    return MapInPlace(text, [](wchar_t c) { return AsciiToLower(c); });
}

int CompareNoCase(std::string_view a, std::string_view b) {
    return CompareViews(a, b);
}
int CompareNoCase(std::wstring_view a, std::wstring_view b) {
    return CompareViews(a, b);
}
bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Folding keeps the length, so texts of different sizes cannot match and are not scanned.
    return a.size() == b.size() && CompareViews(a, b) == 0;
}
bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && CompareViews(a, b) == 0;
}
std::string ToLowerAscii(std::string_view text) {
    return Mapped(text, [](char c) { return AsciiToLower(c); });
}
std::string ToUpperAscii(std::string_view text) {
    return Mapped(text, [](char c) { return AsciiToUpper(c); });
}
std::wstring ToLowerAscii(std::wstring_view text) {
    return Mapped(text, [](wchar_t c) { return AsciiToLower(c); });
}
std::wstring ToUpperAscii(std::wstring_view text) {
    return Mapped(text, [](wchar_t c) { return AsciiToUpper(c); });
}

// Letters continue after the digits: 'f' - 'a' + 10 is 15.
int HexDigitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

}  // namespace ke::win32
