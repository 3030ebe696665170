/*
 * Converts entry names between the layer's backslash form and the archive's slash form, and
 * decides which entries an operation reaches. Comparisons go through Fold one byte at a time, so
 * equality is simply a prefix test between texts of the same length. ZipNameMatch builds on this:
 * its factories reduce a name, folder or pattern to one text and a flag, and Matches picks the
 * test by that flag.
 */
#include "storage/zip_names.h"

#include <algorithm>

namespace ke::storage {
namespace {

// Bytes other than "/" and A-Z pass unchanged, so multi-byte characters compare byte for byte and
// no locale is consulted.
char Fold(char c) noexcept {
    if (c == '/') {
        return '\\';
    }
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Replaced(std::string_view text, char from, char to) {
    std::string out(text);
    std::replace(out.begin(), out.end(), from, to);
    return out;
}

}  // namespace

std::string QuoteZipItemName(std::string_view name) {
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted.push_back('"');
    quoted.append(name);
    quoted.push_back('"');
    return quoted;
}

std::string FileNameFromPath(std::string_view path) {
    std::size_t cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string ZipFolderPattern(std::string_view folder) {
    if (folder.empty()) {
        return "*";
    }
    std::string pattern(folder);
    pattern.append(folder.back() == '\\' ? "*" : "\\*");
    return pattern;
}

std::string EntryNameFromArchive(std::string_view stored) {
    return Replaced(stored, '/', '\\');
}

std::string ArchiveNameFromEntry(std::string_view name) {
    return Replaced(name, '\\', '/');
}

bool ZipNamesEqual(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && ZipNameStartsWith(a, b);
}

bool ZipNameStartsWith(std::string_view name, std::string_view prefix) noexcept {
    // Keeps name[i] in range below; an empty prefix passes and matches any name.
    if (prefix.size() > name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Fold(name[i]) != Fold(prefix[i])) {
            return false;
        }
    }
    return true;
}

std::string ZipLowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

ZipNameMatch ZipNameMatch::Literal(std::string_view name) {
    return ZipNameMatch(std::string(name), false);
}

ZipNameMatch ZipNameMatch::Folder(std::string_view folder) {
    std::string prefix = EntryNameFromArchive(folder);
    // The added separator keeps folder "Data" from matching "Database\a.xml". An empty folder
    // stays empty, as a lone "\" would no longer match every entry.
    if (!prefix.empty() && prefix.back() != '\\') {
        prefix.push_back('\\');
    }
    return ZipNameMatch(std::move(prefix), true);
}

ZipNameMatch ZipNameMatch::FromPattern(std::string_view pattern) {
    if (pattern == "*") {
        return Folder("");
    }
    // Only the star is cut: "Data\*" becomes Folder("Data\"), while "Data*" has no separator
    // before the star and stays a literal name.
    if (pattern.size() >= 2 && pattern.back() == '*' &&
        (pattern[pattern.size() - 2] == '\\' || pattern[pattern.size() - 2] == '/')) {
        return Folder(pattern.substr(0, pattern.size() - 1));
    }
    return Literal(pattern);
}

bool ZipNameMatch::Matches(std::string_view entryName) const noexcept {
    return folder_ ? ZipNameStartsWith(entryName, text_) : ZipNamesEqual(entryName, text_);
}

}  // namespace ke::storage
