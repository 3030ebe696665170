// The directory reader: lists a folder tree on disk.
//
// First GetDirs collects folders (a start folder and, when asked, every folder below it, each
// after everything below it), then GetFiles lists the entries matching a wildcard mask in each
// collected folder, and SortFileEntries orders them. The lists are read directly by the reader's
// owner; only the operations change them, and GetDirs and GetFiles append. Paths keep the
// system's Windows shape ("\" joins); listings come from the platform's file services (Windows
// wildcard rules, case-insensitive, each folder's entries in name order).
//
// What a search lists stays beneath the root it started from: a linked folder or a linked file
// that leads outside it is neither walked nor listed, and every folder is walked once per
// GetDirs however many links lead to it (a link back to a folder above, or many links to one
// folder, add nothing). Files are listed only when they are regular files: a FIFO, a device or
// a dangling link never reaches a reader. Not locked: its owner's lock covers it.
//
// A recursive GetDirs lists every folder of the tree once; the next GetFiles takes each
// folder's entries from that listing (filtered by its mask) instead of listing the folder a
// second time, so one search reads each folder once. ClearFolders and GetFiles drop it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/file_find.h"

namespace ke::storage {

struct SADirFileEntry {
    std::wstring path;  // listed folder (trimmed), "\", and the entry's name
    bool isFolder = false;
    std::uint32_t attributes = 0;
    std::uint64_t creationTime = 0;   // FILETIME ticks
    std::uint64_t lastWriteTime = 0;  // FILETIME ticks
    std::uint64_t size = 0;
};

class CSADirRead {
public:
    enum SortKey : std::uint32_t { kSortByName = 1, kSortByLastWrite = 2, kSortBySize = 3 };

    CSADirRead() = default;
    virtual ~CSADirRead();

    // Sets the root (trimmed; null is empty text); when recursive appends every folder below it;
    // then appends the root itself. Returns true. An empty root has nothing below it: it never
    // stands for the root of the file system.
    bool GetDirs(const wchar_t* root, bool recursive);
    // Appends, folder by folder in list order, the entries matching `mask`: files when
    // `takeFiles`, folders when `takeFolders`. False as soon as one listing is interrupted by an
    // exception (what was appended stays); a folder that is missing, unreadable or holds no
    // match adds nothing and is no failure.
    bool GetFiles(const wchar_t* mask, bool takeFiles, bool takeFolders);
    // Key 1 path (case-insensitive, A-Z folded to lower case), 2 last write time, 3 size; any other
    // key leaves the order. Returns true.
    bool SortFileEntries(std::uint32_t key, bool descending);
    bool ClearFolders();
    bool ClearFileEntries();

    // Drops trailing separators: the last "\" (or, without any "\", the last "/") while it ends
    // the text after trailing white space; a text whose last separator is not at its end stays
    // exactly as it was, white space included.
    static std::wstring TrimTrailingSeparators(const std::wstring& folder);

    std::wstring m_rootFolder;
    std::vector<std::wstring> m_folders;
    std::vector<SADirFileEntry> m_fileEntries;

private:
    // The folders a recursive GetDirs walked, by device and inode. The root's own identity is
    // looked up when its first sub-folder is met: a folder without any needs none.
    struct Visited {
        std::set<std::pair<std::uint64_t, std::uint64_t>> folders;
        std::wstring rootToIdentify;  // the root, until its identity is in `folders`
    };

    // The real (link-free) native path of a search's root, made when a link first needs it.
    class Root {
    public:
        explicit Root(std::wstring windowsPath) : windowsPath_(std::move(windowsPath)) {}
        const std::string& RealPath() const;

    private:
        std::wstring windowsPath_;
        mutable bool resolved_ = false;
        mutable std::string realPath_;
    };
    using RootPtr = std::shared_ptr<const Root>;

    void CollectSubFolders(const std::wstring& folder, const RootPtr& root, Visited& visited);
    void FindEntriesInFolder(const std::wstring& folder, const RootPtr& root, const wchar_t* mask,
                             bool takeFiles, bool takeFolders);
    // The entries of the pattern's folder that match its mask: from the walk's listing of that
    // folder when there is one, else listed now.
    std::vector<win32::FindEntry> Entries(const std::wstring& folder, const wchar_t* mask) const;

    // The root each entry of m_folders was collected from.
    std::vector<RootPtr> folderRoots_;
    // Every entry of each folder the last recursive GetDirs walked, by the folder's text with
    // its "" appended.
    std::map<std::wstring, std::vector<win32::FindEntry>> walked_;
};

}  // namespace ke::storage
