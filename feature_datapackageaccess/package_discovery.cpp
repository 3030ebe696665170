#include "feature_datapackageaccess/package_discovery.h"

#include <algorithm>
#include <cwchar>

#include "platform/atl/com_text.h"
#include "platform/com/runtime.h"
#include "platform/win32/codepage.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/file_ops.h"
#include "platform/win32/path_text.h"
#include "platform/win32/strings.h"

namespace ke::datapackage {

namespace {

using storage::CSADirRead;

std::wstring_view TrimBlanks(std::wstring_view text) {
    const auto first = text.find_first_not_of(L' ');
    if (first == std::wstring_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(L' ');
    return text.substr(first, last - first + 1);
}

// The listing shared by the packing-list and XML helpers: every file matching the mask in the
// folder and below it.
void ListFilesBelow(CSADirRead& reader, std::wstring_view folder, const wchar_t* mask) {
    reader.ClearFolders();
    reader.GetDirs(folder, true);
    reader.ClearFileEntries();
    reader.GetFiles(mask, true, false);
}

PathList EntryPaths(const CSADirRead& reader) {
    PathList paths;
    paths.reserve(reader.m_fileEntries.size());
    for (const auto& entry : reader.m_fileEntries) {
        paths.push_back(entry.path);
    }
    return paths;
}

std::wstring::size_type LastBackslash(const std::wstring& path) {
    return path.rfind(L'\\');
}

std::wstring_view::size_type LastSeparator(std::wstring_view path) {
    return path.find_last_of(L"\\/");
}

// Whether the path ends in `suffix` (lower case) without regard to ASCII case.
bool HasSuffixNoCase(std::wstring_view path, std::wstring_view suffix) {
    return path.size() >= suffix.size() &&
           win32::EqualsNoCase(path.substr(path.size() - suffix.size()), suffix);
}

}  // namespace

PathList SplitFolderList(std::wstring_view folderList) {
    PathList entries;
    std::wstring_view rest(folderList);
    while (!rest.empty()) {
        const auto end = rest.find(L';');
        const std::wstring_view token = rest.substr(0, end);
        // Without a further ";" the token is the whole rest and the loop ends. " c:\a ;;d:\b\"
        // gives "c:\a\", an empty token that is dropped, and "d:\b\".
        rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
        std::wstring entry(TrimBlanks(token));
        if (entry.empty()) {
            continue;
        }
        // The uniform ending lets callers append names directly, and turns a bare "c:" into the
        // drive's root instead of its current folder.
        if (entry.back() != L'\\') {
            entry.push_back(L'\\');
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

PathList GetExistingSearchPathFolders(std::wstring_view searchPath) {
    PathList entries = SplitFolderList(searchPath);
    std::erase_if(entries,
                  [](const std::wstring& entry) { return !win32::PathFileExistsW(entry.c_str()); });
    return entries;
}

BSTR NormalizeSearchPath(BSTR searchPath) {
    PathList entries = GetExistingSearchPathFolders(
        searchPath ? std::wstring_view(searchPath, std::wcslen(searchPath)) : std::wstring_view());
    // Entries compare without regard to case, as the folders they name do; each keeps the case
    // the caller wrote, the first of several that differ only in case staying.
    const auto key = [](const std::wstring& entry) { return win32::ToLowerAscii(entry); };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const std::wstring& a, const std::wstring& b) { return key(a) < key(b); });
    entries.erase(
        std::unique(entries.begin(), entries.end(),
                    [&](const std::wstring& a, const std::wstring& b) { return key(a) == key(b); }),
        entries.end());

    std::wstring joined;
    for (const auto& entry : entries) {
        joined += entry;
        joined += L';';
        win32::OutputDebugStringA(win32::WideToUtf8(joined).c_str());
    }
    if (!joined.empty()) {
        joined.pop_back();
    }
    win32::OutputDebugStringA(win32::WideToUtf8(joined).c_str());

    return atl::AllocBstr(joined);
}

PathList ListPackageFolders(CSADirRead& reader, std::wstring_view searchPath) {
    PathList folders;
    for (const auto& entry : GetExistingSearchPathFolders(searchPath)) {
        reader.ClearFolders();
        reader.GetDirs(entry.c_str(), false);
        reader.ClearFileEntries();
        reader.GetFiles(L"*", false, true);
        folders.reserve(folders.size() + reader.m_fileEntries.size());
        for (const auto& listed : reader.m_fileEntries) {
            std::wstring& folder = folders.emplace_back();
            folder.reserve(listed.path.size() + 1);
            folder.append(listed.path).push_back(L'\\');
        }
    }
    return folders;
}

bool IsPlainFileName(std::wstring_view name) {
    // The two dot names hold no forbidden character, so the scan below would let them through;
    // they have to be refused here.
    if (name.empty() || name == L"." || name == L"..") {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](wchar_t c) {
        return c < 32 || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos;
    });
}

bool IsNoPackingListBelow(CSADirRead& reader, std::wstring_view folder) {
    ListFilesBelow(reader, folder, L"*.vpl");
    return reader.m_fileEntries.empty();
}

PathList ListPackingListsBelow(CSADirRead& reader, std::wstring_view folder) {
    ListFilesBelow(reader, folder, L"*.vpl");
    reader.SortFileEntries(CSADirRead::kSortByName, true);
    return EntryPaths(reader);
}

PackageFiles ListPackageFilesBelow(CSADirRead& reader, std::wstring_view folder) {
    ListFilesBelow(reader, folder, L"*");
    PackageFiles files;
    for (const auto& entry : reader.m_fileEntries) {
        if (HasSuffixNoCase(entry.path, L".vpl")) {
            files.hasPackingList = true;
        } else if (HasSuffixNoCase(entry.path, L".xml")) {
            files.xmlFiles.push_back(entry.path);
        }
    }
    return files;
}

PathList ListXmlFilesBelow(CSADirRead& reader, std::wstring_view folder) {
    ListFilesBelow(reader, folder, L"*.xml");
    return EntryPaths(reader);
}

std::string GetVariantNameFromPackingListPath(std::wstring_view path) {
    const std::wstring_view fileName = FilePartOf(path);
    const auto first = fileName.find(L'_');
    const std::wstring_view rest =
        first == std::wstring_view::npos ? fileName : fileName.substr(first + 1);
    const auto second = rest.find(L'_');
    if (second == std::wstring_view::npos) {
        return {};
    }
    return win32::WideToUtf8(rest.substr(0, second));
}

VariantNameList GetVariantNames(const PathList& paths) {
    VariantNameList names;
    std::string previous;
    for (const auto& path : paths) {
        std::string name = GetVariantNameFromPackingListPath(path);
        // Only the preceding name is remembered: X, X, Y, X gives X, Y, X. Input sorted by path,
        // as from ListPackingListsBelow, brings equal names in one folder together. An empty name
        // after a non-empty one is listed too.
        if (name != previous) {
            names.push_back(name);
        }
        // Moved only after the push above has copied it.
        previous = std::move(name);
    }
    return names;
}

PathList SelectPackingListsOfVariant(std::string_view name, const PathList& paths) {
    PathList selected;
    for (const auto& path : paths) {
        if (GetVariantNameFromPackingListPath(path) == name) {
            selected.push_back(path);
        }
    }
    return selected;
}

// The name lies between separators, so it reads the same whichever separators the path holds:
// "/" need not be turned into "\" first.
std::wstring_view FolderNameOf(std::wstring_view folderPath) {
    const auto last = LastSeparator(folderPath);
    if (last == std::wstring_view::npos) {
        return {};
    }
    const std::wstring_view rest = folderPath.substr(0, last);
    const auto before = LastSeparator(rest);
    return before == std::wstring_view::npos ? rest : rest.substr(before + 1);
}

std::wstring GetFolderName(std::wstring_view folderPath) {
    return std::wstring(FolderNameOf(folderPath));
}

// Complements GetFilePart: the two results joined give the path again, with its separators
// converted.
std::wstring GetFolderPart(std::wstring_view path) {
    std::wstring text = win32::ToWindowsSeparators(path);
    const auto last = LastBackslash(text);
    text.resize(last == std::wstring::npos ? 0 : last + 1);
    return text;
}

// As FolderNameOf: what follows the last separator holds none.
std::wstring_view FilePartOf(std::wstring_view path) {
    const auto last = LastSeparator(path);
    return last == std::wstring_view::npos ? path : path.substr(last + 1);
}

std::wstring GetFilePart(std::wstring_view path) {
    return std::wstring(FilePartOf(path));
}

// Only the last extension goes: "a.b.xml" gives "a.b".
std::wstring StripExtension(std::wstring_view path) {
    const auto dot = path.rfind(L'.');
    return dot == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, dot));
}

bool IsXmlFileName(std::string_view path) {
    const std::string_view tail = path.size() > 4 ? path.substr(path.size() - 4) : path;
    return win32::ToLowerAscii(tail) == ".xml";
}

bool IsAbsolutePath(std::string_view path) {
    // A view need not end in a null character, which the Windows call requires, so the text is
    // copied first.
    const std::string text(path);
    return !win32::PathIsRelativeA(text.c_str());
}

}  // namespace ke::datapackage
