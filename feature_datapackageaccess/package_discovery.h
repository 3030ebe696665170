// Finding data packages and their packing lists on disk, and the path helpers of data package
// access.
//
// Free functions over the directory reader and over path texts. Paths keep the system's Windows
// shape ("\" joins; "/" is turned into "\" where a function says so). The listing operations take
// the caller's reader and leave its folder and entry lists filled with the last listing. None of
// them logs or reports an HRESULT; exhausted memory leaves them as std::bad_alloc. Stateless and
// safe on any thread, given a reader of the caller's own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"
#include "storage/sa_dir_read.h"

namespace ke::datapackage {

using PathList = std::vector<std::wstring>;
using VariantNameList = std::vector<std::string>;

// The search path as stored: its existing entries (see GetExistingSearchPathFolders) in the
// case the caller wrote them, sorted by ordinal comparison of their lower-case forms and each
// once without regard to case (the first written stays), joined by ";". Null is the empty
// text; the result is a new BSTR that is never null (the empty text when no entry exists).
// Every step of the join is written to the debugger output, then the result once more.
BSTR NormalizeSearchPath(BSTR searchPath);

// The entries of a ";"-separated folder list: empty tokens skipped, each token with its blanks
// (the space character only) removed at both ends and a "\" appended unless it ends in one;
// blank tokens dropped. List order; duplicates stay; nothing is looked up on disk.
PathList SplitFolderList(std::wstring_view folderList);

// The search path split at ";" (empty tokens skipped), each token with its blanks (the space
// character only) removed at both ends and a "\" appended unless it ends in one; blank tokens
// are dropped, and only entries that exist on disk (the platform's lookup ignores case) are
// kept. Search-path order and the caller's case; duplicates stay.
PathList GetExistingSearchPathFolders(std::wstring_view searchPath);

// The immediate sub-folders of every existing search-path entry, in entry order and listing
// order, each as the entry, the folder's name as listed, and "\".
PathList ListPackageFolders(storage::CSADirRead& reader, std::wstring_view searchPath);

// True when no "*.vpl" file (any letter case) lies in the folder or anywhere below it.
bool IsNoPackingListBelow(storage::CSADirRead& reader, std::wstring_view folder);
// The "*.vpl" paths in and below the folder, sorted by path from the greatest to the least
// (case-insensitive).
PathList ListPackingListsBelow(storage::CSADirRead& reader, std::wstring_view folder);
// One listing of the files in and below the folder: whether a "*.vpl" (any letter case) lies
// among them, and the "*.xml" paths in the order ListXmlFilesBelow gives them.
struct PackageFiles {
    bool hasPackingList = false;
    PathList xmlFiles;
};
PackageFiles ListPackageFilesBelow(storage::CSADirRead& reader, std::wstring_view folder);
// The "*.xml" paths in and below the folder in the reader's order: the files of each folder after
// those of the folders below it, the folder's own files last.
PathList ListXmlFilesBelow(storage::CSADirRead& reader, std::wstring_view folder);

// The text between the first and the second "_" of the file name (after the last "\" or "/"),
// as narrow text; empty when the file name holds fewer than two "_".
std::string GetVariantNameFromPackingListPath(std::wstring_view path);
// The variant name of each run of neighbouring paths with one name, once per run; a first run
// with the empty name gives nothing, a name that comes back after another is listed again.
VariantNameList GetVariantNames(const PathList& paths);
// The paths whose variant name equals `name` exactly (case-sensitive), in the given order.
PathList SelectPackingListsOfVariant(std::string_view name, const PathList& paths);

// The folder's own name for a path ending in "\" (c:\a\ABC\ gives ABC); without a trailing "\"
// the parent's name (c:\a\ABC gives a); without any "\" the empty text. "/" counts as "\".
std::wstring GetFolderName(std::wstring_view folderPath);
// The same as a view into the path.
std::wstring_view FolderNameOf(std::wstring_view folderPath);
// "/" turned into "\", then the text up to and including the last "\"; empty without one.
std::wstring GetFolderPart(std::wstring_view path);
// "/" turned into "\", then the text after the last "\"; the whole text without one.
std::wstring GetFilePart(std::wstring_view path);
// The same as a view into the path.
std::wstring_view FilePartOf(std::wstring_view path);
// The text before the last "." anywhere in the path (a "." in a folder name counts); empty when
// the path holds no ".".
std::wstring StripExtension(std::wstring_view path);
// The last four characters, lower-cased, equal ".xml" (shorter texts are compared whole).
bool IsXmlFileName(std::string_view path);
// True when the text can only name an entry directly inside a folder: not empty, not "." or
// "..", and none of the characters that a file name cannot hold (control characters and
// \ / : * ? " < > |).
bool IsPlainFileName(std::wstring_view name);
// The path is not relative: it starts with a separator.
bool IsAbsolutePath(std::string_view path);

}  // namespace ke::datapackage
