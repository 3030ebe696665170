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

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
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
    bool GetDirs(std::wstring_view root, bool recursive);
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
    static constexpr std::size_t kNoSearch = static_cast<std::size_t>(-1);

    // One GetDirs: the folders it appended end before `end` in m_folders. The real (link-free)
    // native path of its root is made when a link first needs it; the root's text is
    // m_rootFolder for the last search, and kept in `root` for an earlier one (copied when the
    // next GetDirs replaced m_rootFolder before the real path was needed).
    struct Search {
        std::size_t end = 0;
        bool resolved = false;
        std::string realRoot;
        std::wstring root;
    };
    // The folders a recursive GetDirs walked, by device and inode. The root's own identity is
    // looked up when its first sub-folder is met: a folder without any needs none.
    struct Visited {
        std::set<std::pair<std::uint64_t, std::uint64_t>> folders;
        bool rootIdentified = false;
    };
    // Every entry the walk listed in the folder m_folders[folder], kept for the next GetFiles.
    struct WalkedFolder {
        std::size_t folder = 0;
        std::vector<win32::FindEntry> entries;
    };

    // Appends every folder below `folder` (walked once each) and returns its own listing.
    std::vector<win32::FindEntry> CollectSubFolders(const std::wstring& folder, Visited& visited);
    void AppendFolder(std::wstring folder, std::vector<win32::FindEntry>* walked);
    // `walked`: the walk's listing of the folder, null when it is to be listed now.
    void FindEntriesInFolder(const std::wstring& folder, std::size_t search,
                             const std::vector<win32::FindEntry>* walked, std::wstring_view mask,
                             bool takeFiles, bool takeFolders);
    // The real path of the search's root; empty for kNoSearch or a root that names nothing.
    const std::string& RealRoot(std::size_t search);
    // The folder's text and "\" in listed_, which keeps its capacity from one listing to the
    // next.
    const std::wstring& WithSeparator(std::wstring_view folder);

    std::vector<Search> searches_;
    // In the order of m_folders; dropped by GetFiles and ClearFolders.
    std::vector<WalkedFolder> walked_;
    std::wstring listed_;
};

}  // namespace ke::storage
