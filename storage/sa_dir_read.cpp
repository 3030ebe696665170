/*
 * Walks folders on disk and gathers matching entries into two lists. GetDirs fills m_folders, and
 * GetFiles runs one search for each folder in it and fills m_fileEntries, which SortFileEntries
 * then orders in place. Both searches pass through Search, which treats an unreadable folder as an
 * empty one. Results add up over calls until the Clear methods are used.
 */
#include "storage/sa_dir_read.h"

#include "platform/win32/file_find.h"
#include "platform/win32/file_time.h"
#include "platform/win32/strings.h"

#include <algorithm>
#include <cwctype>
#include <optional>

namespace ke::storage {
namespace {

using ke::win32::FindEntry;

// The entries a Windows search pattern (folder, separator, mask) finds, in name order; nothing
// when the folder cannot be read.
std::vector<FindEntry> Search(const std::wstring& pattern) {
    // "C:\a\*.txt" splits into the folder "C:\a\" and the mask "*.txt". A pattern that ends in a
    // separator has no mask and finds nothing.
    std::size_t cut = pattern.find_last_of(L"\\/");
    std::wstring folder = cut == std::wstring::npos ? std::wstring() : pattern.substr(0, cut + 1);
    std::wstring mask = cut == std::wstring::npos ? pattern : pattern.substr(cut + 1);
    if (mask.empty()) {
        return {};
    }
    auto entries = ke::win32::ListFolder(folder, mask);
    return entries ? std::move(*entries) : std::vector<FindEntry>{};
}

bool IsFolder(const FindEntry& entry) {
    return (entry.attributes & ke::win32::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// These two entries name the folder itself and its parent; following them would walk in circles.
bool IsDotName(const std::wstring& name) {
    return name == L"." || name == L"..";
}

}  // namespace

CSADirRead::~CSADirRead() {
    m_folders.clear();
    m_fileEntries.clear();
}

std::wstring CSADirRead::TrimTrailingSeparators(const std::wstring& folder) {
    std::wstring text = folder;
    for (;;) {
        std::size_t end = text.size();
        while (end > 0 && std::iswspace(static_cast<wint_t>(text[end - 1]))) {
            --end;
        }
        std::wstring_view trimmed(text.data(), end);
        std::size_t sep = trimmed.rfind(L'\\');
        // "/" counts only when the text holds no "\" at all, so "a\b/" is returned unchanged.
        if (sep == std::wstring_view::npos) {
            sep = trimmed.rfind(L'/');
        }
        if (sep == std::wstring_view::npos || sep + 1 != trimmed.size()) {
            return text;
        }
        text.assign(trimmed.substr(0, sep));
    }
}

bool CSADirRead::GetDirs(const wchar_t* root, bool recursive) {
    m_rootFolder = TrimTrailingSeparators(root != nullptr ? root : L"");
    if (recursive) {
        std::vector<win32::FileIdentity> above;
        if (const auto id = win32::GetFileIdentity(m_rootFolder)) {
            // The root goes in first, so that a link leading back to it is recognised too.
            above.push_back(*id);
        }
        CollectSubFolders(m_rootFolder, above);
    }
    m_folders.push_back(m_rootFolder);
    return true;
}

// Depth-first, each folder after everything below it. `above` holds the folders on the way down
// from the root: a link that leads back to one of them would never end, so it is left out.
void CSADirRead::CollectSubFolders(const std::wstring& folder,
                                   std::vector<win32::FileIdentity>& above) {
    if (folder.empty()) {
        return;  // "\*.*" would be the root of the file system, not a folder anybody named
    }
    for (const FindEntry& entry : Search(folder + L"\\*.*")) {
        if (!IsFolder(entry) || IsDotName(entry.name)) {
            continue;
        }
        std::wstring child = folder + L"\\" + entry.name;
        const std::optional<win32::FileIdentity> id = win32::GetFileIdentity(child);
        if (id) {
            // Only the folders on the current path are compared, so a folder reached through two
            // separate branches is listed in both. A link back to a folder above is neither
            // entered nor listed.
            if (std::find(above.begin(), above.end(), *id) != above.end()) {
                continue;
            }
            above.push_back(*id);
        }
        try {
            CollectSubFolders(child, above);
        } catch (const std::exception&) {
            // The walk below this child ends; what it added stays and its siblings go on.
        }
        if (id) {
            // Has to match the push above, even after an exception, which is why the catch lies
            // between them. An identity left behind would make a later link to that folder look
            // like a loop.
            above.pop_back();
        }
        // Added after the recursion, so for r\a\b the list reads r\a\b, r\a and finally r from
        // GetDirs.
        m_folders.push_back(std::move(child));
    }
}

bool CSADirRead::GetFiles(const wchar_t* mask, bool takeFiles, bool takeFolders) {
    for (const std::wstring& folder : m_folders) {
        // An empty folder would turn into "\" below and list the root of the file system.
        if (folder.empty()) {
            continue;
        }
        try {
            FindEntriesInFolder(folder, mask, takeFiles, takeFolders);
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

void CSADirRead::FindEntriesInFolder(const std::wstring& folder, const wchar_t* mask,
                                     bool takeFiles, bool takeFolders) {
    std::wstring base = TrimTrailingSeparators(folder) + L"\\";
    // A null mask leaves the pattern ending in its separator, so nothing is found.
    for (const FindEntry& entry : Search(base + (mask != nullptr ? mask : L""))) {
        bool isFolder = IsFolder(entry);
        // Folders and files are chosen independently; with both flags false nothing is added.
        if (IsDotName(entry.name) || !(isFolder ? takeFolders : takeFiles)) {
            continue;
        }
        SADirFileEntry found;
        found.path = base + entry.name;
        found.isFolder = isFolder;
        found.attributes = entry.attributes;
        found.creationTime = ke::win32::TicksFromFileTime(entry.creationTime);
        found.lastWriteTime = ke::win32::TicksFromFileTime(entry.lastWriteTime);
        found.size = entry.size;
        m_fileEntries.push_back(std::move(found));
    }
}

bool CSADirRead::SortFileEntries(std::uint32_t key, bool descending) {
    auto sortBy = [&](auto less) {
        // Stable, so that entries with equal keys keep the order in which they were found.
        if (descending) {
            // Swapping the arguments, rather than reversing the result, keeps equal entries in
            // found order: sizes 5, 9, 5 for a, b, c give b, a, c.
            std::stable_sort(m_fileEntries.begin(), m_fileEntries.end(),
                             [&](const auto& a, const auto& b) { return less(b, a); });
        } else {
            std::stable_sort(m_fileEntries.begin(), m_fileEntries.end(), less);
        }
    };
    switch (key) {
        case kSortByName:
            sortBy([](const SADirFileEntry& a, const SADirFileEntry& b) {
                // The whole path is compared, so entries from different folders are ordered by
                // folder before name.
                return ke::win32::_wcsicmp(a.path.c_str(), b.path.c_str()) < 0;
            });
            break;
        case kSortByLastWrite:
            sortBy([](const SADirFileEntry& a, const SADirFileEntry& b) {
                return a.lastWriteTime < b.lastWriteTime;
            });
            break;
        case kSortBySize:
            sortBy(
                [](const SADirFileEntry& a, const SADirFileEntry& b) { return a.size < b.size; });
            break;
        default:
            break;
    }
    return true;
}

// Call this before another GetDirs to start afresh, or GetFiles will search the earlier folders
// again. Entries already found stay.
bool CSADirRead::ClearFolders() {
    m_folders.clear();
    return true;
}

// The folders stay, so GetFiles can run again with another mask without a new walk.
bool CSADirRead::ClearFileEntries() {
    m_fileEntries.clear();
    return true;
}

}  // namespace ke::storage
