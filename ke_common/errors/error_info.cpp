#include "ke_common/errors/error_info.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "ke_common/errors/library_lookup.h"
#include "platform/atl/best_effort.h"
#include "platform/atl/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/win32/codepage.h"
#include "platform/win32/format_message.h"
#include "platform/win32/last_error.h"
#include "platform/com/owner.h"
#include "platform/win32/local_memory.h"
#include "platform/win32/module.h"

namespace ke {

namespace {

constexpr WORD kUserDefaultLanguage = 0x0400;
constexpr const char* kNoMessage = "Unable to get error message";
constexpr std::size_t kMaxInserts = 99;

using LocalText = ke::Owner<char, win32::LocalFree>;
using LoadedModule = ke::Owner<win32::ModuleRecord, win32::FreeLibrary>;

// Message-table texts end in "\r\n"; the description drops that line end (and only that).
std::string WithoutLineEnd(std::string text) {
    for (int i = 0; i < 2 && !text.empty() && (text.back() == '\n' || text.back() == '\r'); ++i)
        text.pop_back();
    return text;
}

std::optional<std::string> Format(DWORD flags, const void* source, DWORD id, WORD language,
                                  const DWORD_PTR* arguments) {
    char* buffer = nullptr;
    const DWORD length =
        win32::FormatMessageA(flags | win32::FORMAT_MESSAGE_ALLOCATE_BUFFER, source, id, language,
                              reinterpret_cast<LPSTR>(&buffer), 0,
                              reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments)));
    LocalText owned(buffer);
    if (length == 0 || !buffer)
        return std::nullopt;
    return std::string(buffer, length);
}

// Stands for an empty insert while a text is formatted, so that the insert can be dropped
// with the punctuation around it afterwards. Catalog and system texts hold no control
// characters; when a given insert holds this one, empty inserts simply print as nothing.
constexpr char kEmptyInsert[] = "\x1F";

bool Encloses(char before, char after) {
    return (before == '\'' && after == '\'') || (before == '"' && after == '"') ||
           (before == '(' && after == ')') || (before == '[' && after == ']');
}

// Ends the phrase the insert stood in: nothing follows it there.
bool EndsPhrase(char c) {
    return c == '\0' || c == '.' || c == ',' || c == ';' || c == ':' || c == ')' || c == '\r' ||
           c == '\n';
}

// Drops each run of empty inserts with what only framed it: enclosing quotes or brackets, the
// blanks before it, and a ":", "," or ";" that introduced it when nothing follows in its
// phrase. "The XML document %1 could not be parsed: %2" without inserts reads "The XML
// document could not be parsed".
std::string DropEmptyInserts(std::string text) {
    for (std::size_t at = text.find(kEmptyInsert[0]); at != std::string::npos;
         at = text.find(kEmptyInsert[0])) {
        std::size_t begin = at;
        std::size_t end = at;
        while (end < text.size() && text[end] == kEmptyInsert[0])
            ++end;
        if (begin > 0 && end < text.size() && Encloses(text[begin - 1], text[end])) {
            --begin;
            ++end;
        }
        std::size_t left = begin;
        while (left > 0 && text[left - 1] == ' ')
            --left;
        const char next = end < text.size() ? text[end] : '\0';
        if (EndsPhrase(next)) {
            if (left > 0 &&
                (text[left - 1] == ':' || text[left - 1] == ',' || text[left - 1] == ';')) {
                --left;
                while (left > 0 && text[left - 1] == ' ')
                    --left;
            }
        } else if (next != ' ' && left < begin) {
            ++left;  // a word follows directly: the blank before the insert now separates it
        } else if (next == ' ' && left == 0) {
            ++end;  // at the very start, the blank after it goes instead
        }
        text.erase(left, end - left);
    }
    return text;
}

// The own module: the binary this library is linked into (the server; in tests the program).
win32::HMODULE OwnModule() {
    win32::HMODULE module = nullptr;
    win32::GetModuleHandleExW(win32::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  win32::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&OwnModule), &module);
    return module;
}

}  // namespace

namespace {

constexpr char kEllipsis[] = "\u2026";

}  // namespace

MessageInsert::MessageInsert(std::string text) : text_(std::move(text)) {
    // Cut at the start of the character after the last one kept (UTF-8 continuation bytes are
    // 10xxxxxx).
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text_.size(); ++i) {
        if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80 &&
            characters++ == kMaxCharacters) {
            text_.resize(i);
            text_ += kEllipsis;
            return;
        }
    }
}

MessageInsert::MessageInsert(const wchar_t* text)
    : MessageInsert(text ? std::wstring_view(text) : std::wstring_view()) {}
MessageInsert::MessageInsert(std::wstring_view text)
    : MessageInsert(text.size() > kMaxCharacters
                        ? win32::WideToUtf8(text.substr(0, kMaxCharacters)) + kEllipsis
                        : win32::WideToUtf8(text)) {}

std::string BuildErrorDescription(HRESULT hr, WORD language, const char* modulePath,
                                  std::span<const MessageInsert> inserts) {
    if (language == 0)
        language = kUserDefaultLanguage;

    LoadedModule loaded;
    if (modulePath && *modulePath)
        loaded.reset(win32::LoadLibraryExA(modulePath, nullptr, win32::LOAD_LIBRARY_AS_DATAFILE));
    const win32::HMODULE module = loaded ? loaded.get() : OwnModule();

    // Each insert travels as a pointer to its narrow text; the message decides how it prints.
    // The array has no length, so every insert number a text can name (%1 to %99) gets an
    // entry: those the caller did not give read as empty text, never past the array.
    static constexpr char kMissingInsert[] = "";
    const bool markEmpty = std::none_of(inserts.begin(), inserts.end(), [](const MessageInsert& i) {
        return i.Text().find(kEmptyInsert[0]) != std::string::npos;
    });
    const char* empty = markEmpty ? kEmptyInsert : kMissingInsert;
    std::vector<DWORD_PTR> arguments(std::max<std::size_t>(inserts.size(), kMaxInserts),
                                     reinterpret_cast<DWORD_PTR>(empty));
    for (std::size_t i = 0; i < inserts.size(); ++i)
        if (!inserts[i].Text().empty())
            arguments[i] = reinterpret_cast<DWORD_PTR>(inserts[i].Text().c_str());

    const DWORD flags = win32::FORMAT_MESSAGE_ARGUMENT_ARRAY | win32::FORMAT_MESSAGE_FROM_SYSTEM |
                        (module ? win32::FORMAT_MESSAGE_FROM_HMODULE : 0);
    const auto header =
        Format(flags, module, static_cast<DWORD>(hr) & 0xFFFF0000u, language, arguments.data());
    const auto code = Format(flags, module, static_cast<DWORD>(hr), language, arguments.data());
    if (code) {
        const auto clean = [&](std::string formatted) {
            return markEmpty ? DropEmptyInserts(std::move(formatted)) : formatted;
        };
        std::string text = clean(WithoutLineEnd(*code));
        if (header)
            return clean(WithoutLineEnd(*header)) + ": " + text;
        return text;
    }
    // No text for the code: the system's text for what went wrong, else the fixed fallback.
    return detail::DescribeMissingText(win32::GetLastError(), language);
}

namespace detail {

std::string DescribeMissingText(DWORD lastError, WORD language) {
    const auto system =
        Format(win32::FORMAT_MESSAGE_FROM_SYSTEM | win32::FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
               lastError, language == 0 ? kUserDefaultLanguage : language, nullptr);
    return system ? WithoutLineEnd(*system) : std::string(kNoMessage);
}

}  // namespace detail

HRESULT SetErrorInfoFromMessageTable(HRESULT hr, WORD language, const char* modulePath,
                                     std::span<const MessageInsert> inserts, IHeskInterface* log,
                                     LogMode mode) noexcept {
    atl::BestEffort([&] {
        const std::string description = BuildErrorDescription(hr, language, modulePath, inserts);
        if (log) {
            if (mode == LogMode::kValue)
                log->Log(1, CLogEntry::FromValue(static_cast<DWORD>(hr), description.c_str()));
            else if (mode == LogMode::kText)
                log->Log(1, CLogEntry::FromText(description.c_str()));
        }
        CComPtr<ICreateErrorInfo> create;
        if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
            CComPtr<IErrorInfo> info = create.TryAs<IErrorInfo>();
            SetErrorInfo(0, info);
            std::wstring wide = win32::Utf8ToWide(description);
            create->SetDescription(wide.data());
        }
    });
    return hr;
}

std::string GetSystemErrorText(DWORD code) {
    try {
        return Format(win32::FORMAT_MESSAGE_FROM_SYSTEM | win32::FORMAT_MESSAGE_IGNORE_INSERTS,
                      nullptr, code, kUserDefaultLanguage, nullptr)
            .value_or(std::string());
    } catch (...) {
        return std::string();
    }
}

namespace detail {

HRESULT MakeHrFrom(HRESULT hr, std::span<const MessageInsert> inserts) noexcept {
    return SetErrorInfoFromMessageTable(hr, 0, GetErrorMessageModulePath().c_str(), inserts,
                                        nullptr, LogMode::kValue);
}

HRESULT ReportHrFrom(IHeskInterface* log, LogMode mode, HRESULT hr,
                     std::span<const MessageInsert> inserts) noexcept {
    try {
        return SetErrorInfoFromMessageTable(hr, 0, GetErrorMessageModulePath().c_str(), inserts,
                                            log, mode);
    } catch (...) {
        return hr;
    }
}

}  // namespace detail

}  // namespace ke
