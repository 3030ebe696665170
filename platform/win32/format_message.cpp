/*
 * Builds message texts from a string, a module catalog or the system table and delivers them wide
 * or as UTF-8. FormatMessageW and FormatMessageA run three steps inside Answer: Format obtains the
 * raw text, Expand replaces escapes and inserts, and Deliver puts the result into the caller's
 * buffer or a new allocation. ParseSpec and FormatInsert handle the inserts for Expand. Text is
 * expanded in wide form; FormatMessageA converts the finished result to UTF-8. When a step fails,
 * the last error is set and the call returns 0.
 */
#include "platform/win32/format_message.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "platform/com/hresult.h"
#include "platform/win32/codepage.h"
#include "platform/win32/last_error.h"
#include "platform/win32/local_memory.h"
#include "platform/win32/message_catalog.h"
#include "platform/win32/module.h"
#include "platform/win32/system_messages.h"

namespace ke::win32 {

namespace {

// One parsed insert spec such as "-08ld": printf flags, width, precision, size, conversion.
struct Spec {
    std::string flags;
    std::size_t width = 0;
    std::optional<std::size_t> precision;
    bool wideSize = false;    // l or w
    bool narrowSize = false;  // h
    bool longLong = false;    // ll or I64
    char conversion = 's';
};

// Reads flags, width, precision, size and conversion in that order, with i as the shared cursor:
// "-08ld" gives flags "-0", width 8, wideSize and conversion 'd'.
std::optional<Spec> ParseSpec(std::wstring_view text) {
    Spec spec;
    std::size_t i = 0;
    // Past the end this reads as a zero character, so the look-ahead below needs no length checks.
    const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : L'\0'; };
    // wcschr also finds the terminator of its set, so the zero character that marks the end has to
    // be excluded here.
    while (std::wcschr(L"-+ #0", at(i)) != nullptr && at(i) != L'\0')
        spec.flags += static_cast<char>(text[i++]);
    // A width or precision beyond the limit makes the insert format invalid, so no text can ask for
    // an output of any size.
    const auto number = [&](std::size_t& value) {
        value = 0;
        while (at(i) >= L'0' && at(i) <= L'9') {
            value = value * 10 + static_cast<std::size_t>(text[i++] - L'0');
            // Checking after each digit stops the value near the limit, long before it could
            // overflow.
            if (value > kMaxInsertWidth)
                return false;
        }
        return true;
    };
    if (!number(spec.width))
        return std::nullopt;
    if (at(i) == L'.') {
        ++i;
        if (!number(spec.precision.emplace()))
            return std::nullopt;
    }
    // The two-letter ll has to be tested before the single l, which would otherwise take its first
    // letter.
    if (at(i) == L'l' && at(i + 1) == L'l') {
        spec.longLong = true;
        i += 2;
    } else if (at(i) == L'I' && at(i + 1) == L'6' && at(i + 2) == L'4') {
        spec.longLong = true;
        i += 3;
    } else if (at(i) == L'I' && at(i + 1) == L'3' && at(i + 2) == L'2') {
        i += 3;
    } else if (at(i) == L'l' || at(i) == L'w') {
        spec.wideSize = true;
        ++i;
    } else if (at(i) == L'h') {
        spec.narrowSize = true;
        ++i;
    }
    // Exactly one character must remain; an empty format or trailing text such as "dx" is refused.
    // The length test comes first so that text[i] exists.
    if (i + 1 != text.size() || std::wcschr(L"sScCdiuxXo", text[i]) == nullptr) {
        return std::nullopt;
    }
    spec.conversion = static_cast<char>(text[i]);
    return spec;
}

// Cuts before it pads: "abcdef" with width 5 and precision 3 becomes two spaces and "abc", or
// "abc" and two spaces with '-'.
std::wstring Pad(std::wstring text, const Spec& spec) {
    if (spec.precision && text.size() > *spec.precision)
        text.resize(*spec.precision);
    if (text.size() < spec.width) {
        const bool left = spec.flags.find('-') != std::string::npos;
        text.insert(left ? text.size() : 0, spec.width - text.size(), L' ');
    }
    return text;
}

std::wstring FormatInsert(const Spec& spec, DWORD_PTR argument, bool wideCall) {
    switch (spec.conversion) {
        case 's':
        case 'S': {
            bool wide = wideCall;
            // The kind of call gives the default, S flips it, and a size letter then overrides
            // both: S with h is narrow in either call.
            if (spec.conversion == 'S')
                wide = !wide;
            if (spec.wideSize)
                wide = true;
            if (spec.narrowSize)
                wide = false;
            std::wstring text;
            if (argument == 0) {
                text = L"(null)";
            } else if (wide) {
                text = reinterpret_cast<const wchar_t*>(argument);
            } else {
                text = Utf8ToWide(reinterpret_cast<const char*>(argument));
            }
            return Pad(std::move(text), spec);
        }
        case 'c':
        case 'C':
            return Pad(std::wstring(1, static_cast<wchar_t>(argument)), spec);
        default: {
            std::string format = "%" + spec.flags;
            if (spec.width != 0)
                format += std::to_string(spec.width);
            if (spec.precision)
                format += "." + std::to_string(*spec.precision);
            // Room for the widest number a spec within the limits can ask for.
            char out[kMaxInsertWidth + 32];
            if (spec.longLong) {
                format += "ll";
                format += spec.conversion;
                std::snprintf(out, sizeof(out), format.c_str(),
                              static_cast<unsigned long long>(argument));
            } else if (spec.conversion == 'd' || spec.conversion == 'i') {
                format += spec.conversion;
                // The cast to DWORD keeps the low 32 bits, so 0xFFFFFFFF prints as -1 here and as
                // 4294967295 with u.
                std::snprintf(out, sizeof(out), format.c_str(),
                              static_cast<int>(static_cast<DWORD>(argument)));
            } else {
                format += spec.conversion;
                std::snprintf(out, sizeof(out), format.c_str(),
                              static_cast<unsigned>(static_cast<DWORD>(argument)));
            }
            return Utf8ToWide(out);
        }
    }
}

// Expands escapes and inserts of a message text. nullopt with the last error set on failure.
std::optional<std::wstring> Expand(std::wstring_view text, DWORD flags, const DWORD_PTR* arguments,
                                   bool wideCall) {
    if ((flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0) {
        return std::wstring(text);
    }
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const wchar_t c = text[++i];
        if (c == L'0') {
            return out;
        }
        if (c >= L'1' && c <= L'9') {
            unsigned number = static_cast<unsigned>(c - L'0');
            // A second digit always belongs to the number: "%12" is insert 12, and "%123" is
            // insert 12 followed by a '3'.
            if (i + 1 < text.size() && text[i + 1] >= L'0' && text[i + 1] <= L'9') {
                number = number * 10 + static_cast<unsigned>(text[++i] - L'0');
            }
            Spec spec;
            // A '!' straight after the number always opens a format, so "%1!" without a closing
            // mark fails. For "%2!08x!" the part handed to ParseSpec is "08x".
            if (i + 1 < text.size() && text[i + 1] == L'!') {
                const auto close = text.find(L'!', i + 2);
                if (close == std::wstring_view::npos) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return std::nullopt;
                }
                const auto parsed = ParseSpec(text.substr(i + 2, close - i - 2));
                if (!parsed) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return std::nullopt;
                }
                spec = *parsed;
                i = close;
            }
            // Tested only when an insert is met, so a text without inserts works without
            // arguments.
            if (arguments == nullptr) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return std::nullopt;
            }
            // Insert numbers start at 1, array indexes at 0. The array carries no length, so the
            // caller must supply a value for the highest number used.
            out += FormatInsert(spec, arguments[number - 1], wideCall);
            continue;
        }
        switch (c) {
            case L'n':
                out += L"\r\n";
                break;
            case L'r':
                out += L'\r';
                break;
            case L't':
                out += L'\t';
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

// The stored text for an identifier from the sources the flags name.
std::optional<std::wstring> FindText(DWORD flags, const void* source, DWORD id) {
    // A null source, a module without a catalog or an identifier it lacks falls through to the
    // system table if that flag is set.
    if ((flags & FORMAT_MESSAGE_FROM_HMODULE) != 0 && source != nullptr) {
        const auto catalog = ModuleMessageCatalog(static_cast<HMODULE>(const_cast<void*>(source)));
        if (catalog != nullptr) {
            if (const std::wstring* text = catalog->Find(id)) {
                return *text;
            }
        }
    }
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) != 0) {
        if (auto text = SystemMessageText(id)) {
            return text;
        }
    }
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return std::nullopt;
}

std::optional<std::wstring> Format(DWORD flags, const void* source, DWORD id, va_list* arguments,
                                   bool wideCall) {
    std::optional<std::wstring> text;
    if ((flags & FORMAT_MESSAGE_FROM_STRING) != 0) {
        if (source == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return std::nullopt;
        }
        text = wideCall ? std::wstring(static_cast<const wchar_t*>(source))
                        : Utf8ToWide(static_cast<const char*>(source));
    } else {
        text = FindText(flags, source, id);
    }
    if (!text) {
        return std::nullopt;
    }
    // Without the array flag the pointer is dropped, which makes Expand refuse the first insert it
    // meets.
    const DWORD_PTR* array = (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0
                                 ? reinterpret_cast<const DWORD_PTR*>(arguments)
                                 : nullptr;
    return Expand(*text, flags, array, wideCall);
}

template <typename Char>
DWORD Deliver(const std::basic_string<Char>& text, DWORD flags, Char* buffer, DWORD size) {
    if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
        auto** out = reinterpret_cast<Char**>(buffer);
        if (out == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        *out = nullptr;
        // size is a minimum here: a 3-character text with size 10 gets 10 characters, with size 0
        // it gets 4.
        const std::size_t count = std::max<std::size_t>(text.size() + 1, size);
        auto* memory = static_cast<Char*>(LocalAlloc(LMEM_ZEROINIT, count * sizeof(Char)));
        if (memory == nullptr) {
            return 0;
        }
        std::copy_n(text.c_str(), text.size() + 1, memory);
        *out = memory;
        return static_cast<DWORD>(text.size());
    }
    // The terminator counts: 3 characters need a size of 4. A text that does not fit is not cut;
    // nothing is written.
    if (buffer == nullptr || text.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy_n(text.c_str(), text.size() + 1, buffer);
    return static_cast<DWORD>(text.size());
}

// FormatMessage answers with 0 and the last error; it throws nothing.
template <typename Call>
DWORD Answer(Call&& call) noexcept {
    // Building the strings may throw bad_alloc, which turns into an error code here; noexcept
    // makes any other exception end the program.
    try {
        return call();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

}  // namespace

DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD, LPWSTR buffer,
                     DWORD size, va_list* arguments) {
    return Answer([&]() -> DWORD {
        const auto text = Format(flags, source, messageId, arguments, true);
        return text ? Deliver(*text, flags, buffer, size) : 0;
    });
}

DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD, LPSTR buffer,
                     DWORD size, va_list* arguments) {
    return Answer([&]() -> DWORD {
        const auto text = Format(flags, source, messageId, arguments, false);
        // size counts UTF-8 bytes here, so the conversion has to come before the fit test in
        // Deliver.
        return text ? Deliver(WideToUtf8(*text), flags, buffer, size) : 0;
    });
}

std::wstring GetSystemMessage(DWORD code) {
    return SystemMessageText(code).value_or(L"");
}

}  // namespace ke::win32
