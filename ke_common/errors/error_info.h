// Error descriptions from the message catalog and the thread's COM error information.
//
// The description of a code is the header text of its facility (identifier: the code with its
// low 16 bits cleared), ": " and the code's own text, both formatted with the caller's
// inserts (%1, %2, ...). Without a header the code's text stands alone; without a code text
// the description is the system text of the thread's last error, or "Unable to get error
// message". Every function here returns its hr unchanged and never fails.
#pragma once

#include <concepts>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "ke_common/log/hesk_interface.h"
#include "platform/com/hresult.h"

namespace ke {

// One insert of a message text. Texts and numbers alike reach the message as text; wide texts
// are converted to narrow text. An insert quotes at most kMaxCharacters characters of its text:
// a longer one (a value a client passed, say) is cut there and followed by "…", so that no
// description carries a whole value.
class MessageInsert {
public:
    static constexpr std::size_t kMaxCharacters = 256;

    MessageInsert(const char* text) : MessageInsert(std::string_view(text ? text : "")) {}
    MessageInsert(std::string text);
    MessageInsert(std::string_view text) : MessageInsert(std::string(text)) {}
    MessageInsert(const wchar_t* text);
    MessageInsert(std::wstring_view text);
    MessageInsert(const std::wstring& text) : MessageInsert(std::wstring_view(text)) {}
    template <std::integral N>
    requires(!std::same_as<N, char> && !std::same_as<N, wchar_t> && !std::same_as<N, bool>)
        MessageInsert(N value)
        : text_(std::to_string(value)) {}

    const std::string& Text() const noexcept { return text_; }

private:
    std::string text_;
};

// What the error machinery writes to the log besides setting the error information.
enum class LogMode : int {
    kValue = 1,  // a value entry: the description with the HRESULT as its value
    kText = 2,   // a plain text entry with the description
};

// Language 0 is the user's default language (0x0400). A null or unloadable modulePath falls
// back to the server's own module. With a log wrapper the description is written at level 1.
HRESULT SetErrorInfoFromMessageTable(HRESULT hr, WORD language, const char* modulePath,
                                     std::span<const MessageInsert> inserts, IHeskInterface* log,
                                     LogMode mode) noexcept;

// The description alone, composed as above from the given message source.
std::string BuildErrorDescription(HRESULT hr, WORD language, const char* modulePath,
                                  std::span<const MessageInsert> inserts);

// The system's text for a Win32 error code, with its line end; empty when there is none.
std::string GetSystemErrorText(DWORD code);

namespace detail {
// The description of a code without a text: the system's text for the thread's last error
// (here given), without its line end and inserts, or "Unable to get error message" when the
// system has none either.
std::string DescribeMissingText(DWORD lastError, WORD language);

HRESULT MakeHrFrom(HRESULT hr, std::span<const MessageInsert> inserts) noexcept;
HRESULT ReportHrFrom(IHeskInterface* log, LogMode mode, HRESULT hr,
                     std::span<const MessageInsert> inserts) noexcept;
}  // namespace detail

// Sets the error information for hr from the message catalog; logs nothing.
template <class... Inserts>
HRESULT MakeHr(HRESULT hr, const Inserts&... inserts) noexcept {
    try {
        const MessageInsert list[] = {MessageInsert(inserts)..., MessageInsert("")};
        return detail::MakeHrFrom(hr, std::span(list, sizeof...(Inserts)));
    } catch (...) {
        return detail::MakeHrFrom(hr, {});
    }
}

// The same, and the description goes to the log wrapper as a value line at level 1.
template <class... Inserts>
HRESULT ReportHr(IHeskInterface* log, HRESULT hr, const Inserts&... inserts) noexcept {
    try {
        const MessageInsert list[] = {MessageInsert(inserts)..., MessageInsert("")};
        return detail::ReportHrFrom(log, LogMode::kValue, hr, std::span(list, sizeof...(Inserts)));
    } catch (...) {
        return detail::ReportHrFrom(log, LogMode::kValue, hr, {});
    }
}

// ReportHr with a chosen log mode.
template <class... Inserts>
HRESULT ReportHrAs(LogMode mode, IHeskInterface* log, HRESULT hr,
                   const Inserts&... inserts) noexcept {
    try {
        const MessageInsert list[] = {MessageInsert(inserts)..., MessageInsert("")};
        return detail::ReportHrFrom(log, mode, hr, std::span(list, sizeof...(Inserts)));
    } catch (...) {
        return detail::ReportHrFrom(log, mode, hr, {});
    }
}

}  // namespace ke
