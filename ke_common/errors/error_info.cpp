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

// The own module: the binary this library is linked into (the server; in tests the program).
win32::HMODULE OwnModule() {
    win32::HMODULE module = nullptr;
    win32::GetModuleHandleExW(win32::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  win32::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&OwnModule), &module);
    return module;
}

}  // namespace

MessageInsert::MessageInsert(const wchar_t* text)
    : text_(text ? win32::WideToUtf8(text) : std::string()) {}
MessageInsert::MessageInsert(std::wstring_view text) : text_(win32::WideToUtf8(text)) {}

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
    std::vector<DWORD_PTR> arguments(std::max<std::size_t>(inserts.size(), kMaxInserts),
                                     reinterpret_cast<DWORD_PTR>(kMissingInsert));
    for (std::size_t i = 0; i < inserts.size(); ++i)
        arguments[i] = reinterpret_cast<DWORD_PTR>(inserts[i].Text().c_str());

    const DWORD flags = win32::FORMAT_MESSAGE_ARGUMENT_ARRAY | win32::FORMAT_MESSAGE_FROM_SYSTEM |
                        (module ? win32::FORMAT_MESSAGE_FROM_HMODULE : 0);
    const auto header =
        Format(flags, module, static_cast<DWORD>(hr) & 0xFFFF0000u, language, arguments.data());
    const auto code = Format(flags, module, static_cast<DWORD>(hr), language, arguments.data());
    if (code) {
        std::string text = WithoutLineEnd(*code);
        // Catalog texts never end in a blank, so without inserts a blank at the end is the one
        // before an insert that was left out ("... occurred. %1"): it goes with it.
        if (inserts.empty())
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
        if (header)
            return WithoutLineEnd(*header) + ": " + text;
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
