#include "platform/win32/message_catalog.h"

#include <mutex>
#include <optional>
#include <vector>

#include "platform/win32/codepage.h"
#include "platform/win32/file_io.h"

namespace ke::win32 {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Dropping '\r' here lets files with CRLF line ends parse like those with plain '\n'.
std::string_view TrimEnd(std::string_view s) {
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string_view TrimStart(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

// The length limit (8 hexadecimal or 10 decimal digits, leading zeros included) keeps the 64-bit
// sum from overflowing, so the range check after the loop is reliable: "4294967295" passes,
// "4294967296" is refused. A bare "0x" keeps base 10 and fails on the 'x'.
std::optional<DWORD> ParseId(std::string_view token) {
    unsigned base = 10;
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        base = 16;
        token.remove_prefix(2);
    }
    if (token.empty() || token.size() > (base == 16 ? 8u : 10u))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : token) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * base + digit;
    }
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<DWORD>(value);
}

// Works in one pass from left to right, consuming both characters of an escape. Two backslashes
// followed by 'n' therefore give a backslash and an 'n', not a line break. A lone backslash at the
// end is kept.
std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n') {
                out += "\r\n";
                ++i;
                continue;
            }
            if (next == 't') {
                out += '\t';
                ++i;
                continue;
            }
            if (next == '\\') {
                out += '\\';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::shared_ptr<const MessageCatalog> MessageCatalog::Parse(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    auto catalog = std::make_shared<MessageCatalog>();
    // Raw texts are collected first so that continuations join before unescaping.
    std::vector<std::pair<DWORD, std::string>> raw;
    bool open = false;  // a continuation may follow the last entry
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = TrimEnd(text.substr(pos, end - pos));
        pos = end + 1;
        const std::string_view content = TrimStart(line);
        if (content.empty() || content.front() == '#') {
            // A blank line ends the entry, while a comment between an entry and its continuation
            // leaves it open.
            open = open && !content.empty();
            continue;
        }
        if (IsBlank(line.front())) {
            if (open) {
                raw.back().second += ' ';
                raw.back().second += content;
            }
            continue;
        }
        std::size_t split = 0;
        while (split < line.size() && !IsBlank(line[split]))
            ++split;
        const auto id = ParseId(line.substr(0, split));
        // A line with a bad identifier also closes the entry before it; otherwise the
        // continuations of the skipped line would be joined to the wrong text.
        open = id.has_value();
        if (id) {
            raw.emplace_back(*id, std::string(TrimStart(line.substr(split))));
        }
    }
    // Entries are stored in file order, which is what makes the last duplicate win.
    for (auto& [id, body] : raw) {
        catalog->texts_[id] = Utf8ToWide(Unescape(body)) + L"\r\n";
    }
    return catalog;
}

namespace {

// The catalogs parsed in this process with the bytes they were parsed from. Every error report
// loads the catalog, and parsing it cost more than the report itself; reading the file and
// comparing its bytes is cheap and tells a changed file from an unchanged one exactly.
struct ParsedCatalogs {
    struct Entry {
        std::string path;
        std::vector<std::uint8_t> bytes;
        std::shared_ptr<const MessageCatalog> catalog;
    };
    // A process reads one catalog, tests a few more; the oldest goes beyond this.
    static constexpr std::size_t kKept = 8;

    std::mutex mutex;
    std::vector<Entry> entries;  // the most recently parsed last
};

ParsedCatalogs& Parsed() {
    static ParsedCatalogs parsed;
    return parsed;
}

}  // namespace

std::shared_ptr<const MessageCatalog> MessageCatalog::Load(const std::string& nativePath) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeNativeFile(nativePath, bytes)) {
        return nullptr;
    }
    ParsedCatalogs& parsed = Parsed();
    {
        std::lock_guard lock(parsed.mutex);
        for (const ParsedCatalogs::Entry& entry : parsed.entries)
            if (entry.path == nativePath && entry.bytes == bytes)
                return entry.catalog;
    }
    // Parsed outside the lock; two threads that meet a new file at once both parse it.
    std::shared_ptr<const MessageCatalog> catalog =
        Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    std::lock_guard lock(parsed.mutex);
    std::erase_if(parsed.entries, [&](const auto& entry) { return entry.path == nativePath; });
    if (parsed.entries.size() >= ParsedCatalogs::kKept)
        parsed.entries.erase(parsed.entries.begin());
    parsed.entries.push_back({nativePath, std::move(bytes), catalog});
    return catalog;
}

// The pointer refers into the map, so the caller must keep the catalog alive while using the text.
const std::wstring* MessageCatalog::Find(DWORD id) const {
    const auto it = texts_.find(id);
    return it == texts_.end() ? nullptr : &it->second;
}

}  // namespace ke::win32
