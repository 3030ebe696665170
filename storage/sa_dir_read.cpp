#include "storage/sa_dir_read.h"

#include "platform/win32/file_find.h"
#include "platform/win32/file_identity.h"
#include "platform/win32/file_time.h"
#include "platform/win32/native_path.h"
#include "platform/win32/strings.h"

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cwctype>
#include <memory>

namespace ke::storage {
namespace {

using ke::win32::FindEntry;

// The entries of a folder (its text with the separator that ends it) that a Windows mask
// finds, in name order; nothing when the folder cannot be read.
std::vector<FindEntry> ListMatching(const std::wstring& folder, std::wstring_view mask) {
    if (mask.empty()) {
        return {};
    }
    auto entries = ke::win32::ListFolder(folder, mask);
    return entries ? std::move(*entries) : std::vector<FindEntry>{};
}

bool IsFolder(const FindEntry& entry) {
    return (entry.attributes & ke::win32::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// "." and "..", and names that hold a "\" (no Windows name can: joined to the folder, such a
// name would be read as several components, "..\.." as two levels up).
bool IsDotName(std::wstring_view name) {
    return name == L"." || name == L".." || name.find(L'\\') != std::wstring_view::npos;
}

// The path with every link resolved; empty when it names nothing.
std::string RealPath(const std::wstring& windowsPath) {
    const std::string native = ke::win32::ToNativePath(windowsPath);
    std::unique_ptr<char, decltype(&::free)> real(::realpath(native.c_str(), nullptr), &::free);
    return real ? std::string(real.get()) : std::string();
}

// Whether a listed entry may be handed on: anything that is no link stays where it was found;
// a link only when what it names lies beneath the root.
bool StaysBeneath(const FindEntry& entry, const std::wstring& path, const std::string& root) {
    if (!entry.link) {
        return true;
    }
    if (root.empty()) {
        return false;
    }
    const std::string real = RealPath(path);
    return real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
           (root == "/" || real[root.size()] == '/');
}

// TrimTrailingSeparators as a view: every step keeps a beginning of the text, so the result
// is one.
std::wstring_view TrimmedFolder(std::wstring_view text) {
    for (;;) {
        std::size_t end = text.size();
        while (end > 0 && std::iswspace(static_cast<wint_t>(text[end - 1]))) {
            --end;
        }
        const std::wstring_view trimmed = text.substr(0, end);
        std::size_t sep = trimmed.rfind(L'\\');
        if (sep == std::wstring_view::npos) {
            sep = trimmed.rfind(L'/');
        }
        if (sep == std::wstring_view::npos || sep + 1 != trimmed.size()) {
            return text;
        }
        text = trimmed.substr(0, sep);
    }
}

// `folder`, "\" and `name`, built in one allocation.
std::wstring Joined(std::wstring_view folder, std::wstring_view name) {
    std::wstring path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).append(1, L'\\').append(name);
    return path;
}

}  // namespace

CSADirRead::~CSADirRead() {
    m_folders.clear();
    m_fileEntries.clear();
}

std::wstring CSADirRead::TrimTrailingSeparators(const std::wstring& folder) {
    return std::wstring(TrimmedFolder(folder));
}

const std::wstring& CSADirRead::WithSeparator(std::wstring_view folder) {
    listed_.assign(folder);
    listed_.push_back(L'\\');
    return listed_;
}

const std::string& CSADirRead::RealRoot(std::size_t search) {
    static const std::string none;
    if (search >= searches_.size()) {
        return none;
    }
    Search& s = searches_[search];
    if (!s.resolved) {
        const std::wstring& root = search + 1 == searches_.size() ? m_rootFolder : s.root;
        s.realRoot = root.empty() ? std::string() : RealPath(root);
        s.resolved = true;
        s.root.clear();
    }
    return s.realRoot;
}

bool CSADirRead::GetDirs(const wchar_t* root, bool recursive) {
    return GetDirs(root != nullptr ? std::wstring_view(root) : std::wstring_view(), recursive);
}

bool CSADirRead::GetDirs(std::wstring_view root, bool recursive) {
    // The earlier search may still need its root's text, which m_rootFolder holds until now.
    if (!searches_.empty() && !searches_.back().resolved) {
        searches_.back().root = m_rootFolder;
    }
    // Assigned in place: a reader used for one search after another reuses the text's room.
    m_rootFolder.assign(TrimmedFolder(root));
    searches_.emplace_back().end = m_folders.size();
    std::vector<FindEntry> listing;
    // An empty root has nothing below it: "\*.*" would be the root of the file system, not a
    // folder anybody named.
    const bool walk = recursive && !m_rootFolder.empty();
    if (walk) {
        Visited visited;
        listing = CollectSubFolders(m_rootFolder, visited);
    }
    AppendFolder(m_rootFolder, walk ? &listing : nullptr);
    return true;
}

void CSADirRead::AppendFolder(std::wstring folder, std::vector<FindEntry>* walked) {
    m_folders.push_back(std::move(folder));
    searches_.back().end = m_folders.size();
    if (walked != nullptr) {
        walked_.push_back({m_folders.size() - 1, std::move(*walked)});
    }
}

// Depth-first, each folder after everything below it, each folder once: `visited` holds every
// folder walked so far in this GetDirs, so neither a link back up nor many links to one folder
// make the walk longer than the tree.
std::vector<FindEntry> CSADirRead::CollectSubFolders(const std::wstring& folder, Visited& visited) {
    std::vector<FindEntry> entries = ListMatching(WithSeparator(folder), L"*.*");
    for (const FindEntry& entry : entries) {
        if (!IsFolder(entry) || IsDotName(entry.name)) {
            continue;
        }
        std::wstring child = Joined(folder, entry.name);
        if (entry.link && !StaysBeneath(entry, child, RealRoot(searches_.size() - 1))) {
            continue;
        }
        if (!visited.rootIdentified) {
            if (const auto id = win32::GetFileIdentity(m_rootFolder))
                visited.folders.emplace(id->volume, id->index);
            visited.rootIdentified = true;
        }
        // The listing described what the entry names (a link followed): its identity is the one
        // the folder's own look-up would give.
        if (!visited.folders.emplace(entry.device, entry.inode).second) {
            continue;
        }
        std::vector<FindEntry> listing;
        bool walked = false;
        try {
            listing = CollectSubFolders(child, visited);
            walked = true;
        } catch (const std::exception&) {
            // The walk below this child ends; what it added stays and its siblings go on. The
            // child itself is listed anew by GetFiles.
        }
        AppendFolder(std::move(child), walked ? &listing : nullptr);
    }
    return entries;
}

bool CSADirRead::GetFiles(const wchar_t* mask, bool takeFiles, bool takeFolders) {
    const std::wstring_view wanted(mask != nullptr ? mask : L"");
    bool listed = true;
    // Both run along m_folders: the search that appended folder i, and its walked listing.
    std::size_t search = 0;
    std::size_t walked = 0;
    for (std::size_t i = 0; i < m_folders.size(); ++i) {
        const std::wstring& folder = m_folders[i];
        if (folder.empty()) {
            continue;
        }
        while (search < searches_.size() && searches_[search].end <= i) {
            ++search;
        }
        while (walked < walked_.size() && walked_[walked].folder < i) {
            ++walked;
        }
        const bool hasListing = walked < walked_.size() && walked_[walked].folder == i;
        try {
            FindEntriesInFolder(folder, search < searches_.size() ? search : kNoSearch,
                                hasListing ? &walked_[walked].entries : nullptr, wanted, takeFiles,
                                takeFolders);
        } catch (const std::exception&) {
            listed = false;
            break;
        }
    }
    walked_.clear();  // a later listing reads the folders as they are then
    return listed;
}

void CSADirRead::FindEntriesInFolder(const std::wstring& folder, std::size_t search,
                                     const std::vector<FindEntry>* walked, std::wstring_view mask,
                                     bool takeFiles, bool takeFolders) {
    if (mask.empty()) {
        return;
    }
    const std::wstring_view trimmed = TrimmedFolder(folder);
    const std::wstring& base = WithSeparator(trimmed);
    // The walk listed the folder's own text; a text that trimming shortens (its last name is
    // white space only) lists the folder the trimmed text names, as it did before the walk.
    std::vector<FindEntry> listedNow;
    const bool fromWalk = walked != nullptr && trimmed.size() == folder.size();
    if (!fromWalk) {
        listedNow = ListMatching(base, mask);
    }
    for (const FindEntry& entry : fromWalk ? *walked : listedNow) {
        if (fromWalk && !ke::win32::MatchesMask(entry.name, mask)) {
            continue;
        }
        bool isFolder = IsFolder(entry);
        if (IsDotName(entry.name) || !(isFolder ? takeFolders : takeFiles) ||
            (!isFolder && !entry.regular)) {
            continue;
        }
        SADirFileEntry found;
        found.path.reserve(base.size() + entry.name.size());
        found.path.append(base).append(entry.name);
        if (entry.link && !StaysBeneath(entry, found.path, RealRoot(search))) {
            continue;
        }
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

bool CSADirRead::ClearFolders() {
    m_folders.clear();
    searches_.clear();
    walked_.clear();
    return true;
}

// The folders stay, so GetFiles can run again with another mask without a new walk.
bool CSADirRead::ClearFileEntries() {
    m_fileEntries.clear();
    return true;
}

}  // namespace ke::storage
