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
#include <optional>

namespace ke::storage {
namespace {

using ke::win32::FindEntry;

// The entries of a folder (its text with the separator that ends it) that a Windows mask
// finds, in name order; nothing when the folder cannot be read.
std::vector<FindEntry> Search(const std::wstring& folder, std::wstring_view mask) {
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
bool IsDotName(const std::wstring& name) {
    return name == L"." || name == L".." || name.find(L'\\') != std::wstring::npos;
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
        if (sep == std::wstring_view::npos) {
            sep = trimmed.rfind(L'/');
        }
        if (sep == std::wstring_view::npos || sep + 1 != trimmed.size()) {
            return text;
        }
        text.assign(trimmed.substr(0, sep));
    }
}

const std::string& CSADirRead::Root::RealPath() const {
    if (!resolved_) {
        realPath_ = windowsPath_.empty() ? std::string() : storage::RealPath(windowsPath_);
        resolved_ = true;
    }
    return realPath_;
}

bool CSADirRead::GetDirs(const wchar_t* root, bool recursive) {
    m_rootFolder = TrimTrailingSeparators(root != nullptr ? root : L"");
    const auto searchRoot = std::make_shared<const Root>(m_rootFolder);
    if (recursive) {
        walked_.clear();
        Visited visited;
        visited.rootToIdentify = m_rootFolder;
        CollectSubFolders(m_rootFolder, searchRoot, visited);
    }
    m_folders.push_back(m_rootFolder);
    folderRoots_.resize(m_folders.size(), searchRoot);
    return true;
}

// Depth-first, each folder after everything below it, each folder once: `visited` holds every
// folder walked so far in this GetDirs, so neither a link back up nor many links to one folder
// make the walk longer than the tree.
void CSADirRead::CollectSubFolders(const std::wstring& folder, const RootPtr& root,
                                   Visited& visited) {
    if (folder.empty()) {
        return;  // "\*.*" would be the root of the file system, not a folder anybody named
    }
    const std::vector<FindEntry>& entries =
        walked_.insert_or_assign(folder + L"\\", Search(folder + L"\\", L"*.*")).first->second;
    for (const FindEntry& entry : entries) {
        if (!IsFolder(entry) || IsDotName(entry.name)) {
            continue;
        }
        std::wstring child = folder + L"\\" + entry.name;
        if (entry.link && !StaysBeneath(entry, child, root->RealPath())) {
            continue;
        }
        if (!visited.rootToIdentify.empty()) {
            if (const auto id = win32::GetFileIdentity(visited.rootToIdentify))
                visited.folders.emplace(id->volume, id->index);
            visited.rootToIdentify.clear();
        }
        // The listing described what the entry names (a link followed): its identity is the one
        // the folder's own look-up would give.
        if (!visited.folders.emplace(entry.device, entry.inode).second) {
            continue;
        }
        try {
            CollectSubFolders(child, root, visited);
        } catch (const std::exception&) {
            // The walk below this child ends; what it added stays and its siblings go on.
        }
        m_folders.push_back(std::move(child));
        folderRoots_.resize(m_folders.size(), root);
    }
}

bool CSADirRead::GetFiles(const wchar_t* mask, bool takeFiles, bool takeFolders) {
    bool listed = true;
    for (std::size_t i = 0; i < m_folders.size(); ++i) {
        const std::wstring& folder = m_folders[i];
        if (folder.empty()) {
            continue;
        }
        try {
            FindEntriesInFolder(
                folder,
                i < folderRoots_.size() ? folderRoots_[i] : std::make_shared<const Root>(L""), mask,
                takeFiles, takeFolders);
        } catch (const std::exception&) {
            listed = false;
            break;
        }
    }
    walked_.clear();  // a later listing reads the folders as they are then
    return listed;
}

std::vector<FindEntry> CSADirRead::Entries(const std::wstring& folder, const wchar_t* mask) const {
    const std::wstring_view wanted(mask != nullptr ? mask : L"");
    const auto it = walked_.find(folder);
    if (it == walked_.end()) {
        return Search(folder, wanted);
    }
    if (wanted.empty()) {
        return {};
    }
    std::vector<FindEntry> matching;
    for (const FindEntry& entry : it->second) {
        if (ke::win32::MatchesMask(entry.name, wanted)) {
            matching.push_back(entry);
        }
    }
    return matching;
}

void CSADirRead::FindEntriesInFolder(const std::wstring& folder, const RootPtr& root,
                                     const wchar_t* mask, bool takeFiles, bool takeFolders) {
    std::wstring base = TrimTrailingSeparators(folder) + L"\\";
    for (const FindEntry& entry : Entries(base, mask)) {
        bool isFolder = IsFolder(entry);
        if (IsDotName(entry.name) || !(isFolder ? takeFolders : takeFiles) ||
            (!isFolder && !entry.regular)) {
            continue;
        }
        SADirFileEntry found;
        found.path = base + entry.name;
        if (entry.link && !StaysBeneath(entry, found.path, root->RealPath())) {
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
            std::stable_sort(m_fileEntries.begin(), m_fileEntries.end(),
                             [&](const auto& a, const auto& b) { return less(b, a); });
        } else {
            std::stable_sort(m_fileEntries.begin(), m_fileEntries.end(), less);
        }
    };
    switch (key) {
        case kSortByName:
            sortBy([](const SADirFileEntry& a, const SADirFileEntry& b) {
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
    folderRoots_.clear();
    walked_.clear();
    return true;
}

bool CSADirRead::ClearFileEntries() {
    m_fileEntries.clear();
    return true;
}

}  // namespace ke::storage
