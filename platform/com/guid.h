// GUIDs: built at compile time from their text, compared, hashed and formatted, and the
// association of an interface type with its IID (the `__uuidof` of this platform).
#pragma once

#include "platform/com/language.h"

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "platform/com/types.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

constexpr bool IsEqualGUID(REFGUID a, REFGUID b) {
    return a == b;
}
constexpr bool IsEqualIID(REFIID a, REFIID b) {
    return a == b;
}
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) {
    return a == b;
}

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_NULL = GUID_NULL;

namespace ke {

namespace detail {
consteval unsigned HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    throw "invalid hex digit in GUID text";
}
consteval unsigned long long HexField(const char* s, int digits) {
    unsigned long long v = 0;
    for (int i = 0; i < digits; ++i)
        v = (v << 4) | HexDigit(s[i]);
    return v;
}
}  // namespace detail

// Parses "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", with or without braces, at compile time.
template <std::size_t N>
consteval GUID MakeGuid(const char (&text)[N]) {
    const char* s = text;
    std::size_t len = N - 1;
    if (len == 38) {
        if (s[0] != '{' || s[37] != '}')
            throw "GUID text must be braced or bare";
        ++s;
        len = 36;
    }
    if (len != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        throw "GUID text must have the form xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    GUID g{};
    g.Data1 = static_cast<DWORD>(detail::HexField(s, 8));
    g.Data2 = static_cast<WORD>(detail::HexField(s + 9, 4));
    g.Data3 = static_cast<WORD>(detail::HexField(s + 14, 4));
    g.Data4[0] = static_cast<BYTE>(detail::HexField(s + 19, 2));
    g.Data4[1] = static_cast<BYTE>(detail::HexField(s + 21, 2));
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<BYTE>(detail::HexField(s + 24 + 2 * i, 2));
    return g;
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower-case hex. Implemented in libke_com.so and
// visible to every library that links it.
KE_EXPORT std::string FormatGuid(REFGUID g);
KE_EXPORT std::wstring FormatGuidW(REFGUID g);

// Each interface type names its IID once, through KE_DECLARE_INTERFACE_ID.
template <class Interface>
struct InterfaceId;

template <class Interface>
constexpr const IID& uuidof() {
    return InterfaceId<Interface>::value;
}

struct GuidHash {
    std::size_t operator()(const GUID& g) const noexcept {
        std::uint64_t a = 0, b = 0;
        std::memcpy(&a, &g, 8);
        std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
        return std::hash<std::uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};

}  // namespace ke

template <>
struct std::hash<GUID> : ke::GuidHash {};

// Declares IID_<Interface> and binds it to the type, so that ke::uuidof<Interface>() finds it.
// Use at global scope after the interface's declaration.
#define KE_DECLARE_INTERFACE_ID(Interface, text)                 \
    inline constexpr IID IID_##Interface = ::ke::MakeGuid(text); \
    template <>                                                  \
    struct ke::InterfaceId<Interface> {                          \
        static constexpr const IID& value = IID_##Interface;     \
    }

#define KE_DEFINE_GUID(name, text) inline constexpr GUID name = ::ke::MakeGuid(text)
