// Entry names as the zip access layer sees them.
//
// Names cross the layer with backslashes between folder levels ("Data\Sub\file.xml"); the archive
// stores forward slashes. Every name read back has each "/" turned into "\" before it is looked at,
// so names that an archive stores with "\" compare the same way. Names compare case-insensitively
// folding ASCII letters only, and always literally: "*" and "?" are ordinary characters in a name.
// A folder is only the common prefix of entry names: its name and a backslash.
#pragma once

#include <string>
#include <string_view>

namespace ke::storage {

// The name between two double-quote characters.
std::string QuoteZipItemName(std::string_view name);

// The part after the last separator ("\" or "/"); the whole path when it holds none.
std::string FileNameFromPath(std::string_view path);

// "*" for the empty folder name, the name and "*" when it ends in a backslash, else name + "\*".
std::string ZipFolderPattern(std::string_view folder);

// "/" to "\" (names read from an archive) and back (names written to it).
std::string EntryNameFromArchive(std::string_view stored);
std::string ArchiveNameFromEntry(std::string_view name);

// Equality and prefix tests with "/" and "\" taken as one character and A-Z folded to a-z.
bool ZipNamesEqual(std::string_view a, std::string_view b) noexcept;
bool ZipNameStartsWith(std::string_view name, std::string_view prefix) noexcept;

// ASCII lower-casing, as the C locale does it.
std::string ZipLowerCase(std::string_view text);

// Which entries an operation reaches: one name, or everything under a folder prefix ("" for the
// whole archive). Built from names and folders directly, or from a folder pattern of
// ZipFolderPattern's form; any other text is one literal name.
class ZipNameMatch {
public:
    static ZipNameMatch Literal(std::string_view name);
    static ZipNameMatch Folder(std::string_view folder);
    static ZipNameMatch FromPattern(std::string_view pattern);

    bool Matches(std::string_view entryName) const noexcept;
    bool IsFolder() const noexcept { return folder_; }

private:
    ZipNameMatch(std::string text, bool folder) : text_(std::move(text)), folder_(folder) {}

    std::string text_;  // the name, or the folder prefix ending in "\" (empty: every entry)
    bool folder_;
};

}  // namespace ke::storage
