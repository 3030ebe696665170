// The zip access layer: every access of the system to a zip archive.
//
// Reading operations share a parsed session of the archive while the file stays the same
// (zip_read_session.h); every operation that writes rewrites it as a whole (a new version
// replacing the file, flushed to disk before the operation returns, so a failed write leaves
// the file as it was) from the file as it is under the archive's write lock, which every
// process honours, so writers in this or any other process never lose each other's entries
// (zip_archive.h). Reading never changes the file. A read-only archive is never written
// (ZipAccessDenied, archive_file.h); a path that names no regular file is refused at once.
//
// Texts are narrow (UTF-8): the archive's path in the system's Windows shape, and entry names with
// backslashes between folder levels (see zip_names.h: names compare case-insensitively and
// literally; directory entries of the archive are skipped wherever entries are listed or
// counted). Entries are written deflated at level 9.
//
// Failures: ZipError ("Zip library returned an error. Error code: N", zip_error.h) from the
// engine, and "File '<entry>' was not found in '<archive>'." for a missing entry; both are
// std::runtime_error. A 0-byte file can be written to (it becomes an archive); reading it fails
// with code 3, except that ZipCountFilesInFolder counts no files in it. An archive whose last
// entry is deleted stays as a valid empty archive.
//
// Every reading operation takes an optional pin (archive_pin.h): with one, it reads only the
// pinned file and throws the pin's refusal when another file (or none) is at the path.
#pragma once

#include "storage/archive_pin.h"
#include "storage/zip_archive.h"
#include "storage/zip_error.h"
#include "storage/zip_names.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ke::storage {

struct ZipEntryInfo {
    std::string name;  // backslash form, as the archive stores it
    std::uint64_t size = 0;
};

// Writes an entry with exactly these bytes, replacing one of the same name (any case); the
// replaced entry keeps its stored name. `data` may be null when `count` is 0; a null `data`
// with a count is refused (code 100 + ZIP_ER_INVAL) and leaves the archive untouched.
void ZipAddEntryFromMemory(std::string_view archive, std::string_view entry, const void* data,
                           std::size_t count);
void ZipAddEmptyEntry(std::string_view archive, std::string_view entry);
void ZipWriteEntry(std::string_view archive, std::string_view entry, const ZipBytes& content);

// Writes a new archive holding one empty entry in place of whatever archive is at the path,
// or, without `replace`, only where nothing is there yet (ZipError otherwise). The archive
// appears whole or not at all: a failure leaves the path as it was.
void ZipCreateArchive(std::string_view archive, std::string_view entry, bool replace);

// Deletes what the name or folder pattern (ZipFolderPattern's form: "*", "Sub\*") reaches; any
// other text is one literal name. Nothing matching is no failure and leaves the file untouched.
void ZipDeleteEntries(std::string_view archive, std::string_view nameOrPattern);
// Deletes the entries of exactly this name (any case), never taking it as a pattern.
void ZipDeleteEntry(std::string_view archive, std::string_view entry);
// Deletes every entry under the folder at any depth (every entry for the empty folder name).
void ZipDeleteFolder(std::string_view archive, std::string_view folder);

// At least one entry, directory entries included, lies under the folder.
bool ZipFolderHasEntries(std::string_view archive, std::string_view folder,
                         const ArchivePin* pin = nullptr);
bool ZipEntryExists(std::string_view archive, std::string_view entry,
                    const ArchivePin* pin = nullptr);
// File entries under the folder at any depth; a file holding no zip directory (0 bytes, no
// archive at all) counts 0.
std::uint64_t ZipCountFilesInFolder(std::string_view archive, std::string_view folder,
                                    const ArchivePin* pin = nullptr);
// True with the stored name and size when found; false with an empty name and size 0.
bool ZipFindEntrySize(std::string_view archive, std::string_view entry, ZipEntryInfo& info,
                      const ArchivePin* pin = nullptr);
// The entry's whole content (byte count checked; the engine checks the CRC). The buffer grows
// with the data read, never from the declared size; an entry declaring more than a stream
// holds (StreamMemoryLimit) throws ZipEntryTooLarge before anything is read, and data that
// ends before or runs past the declared size throws ZipError.
void ZipExtractEntryToMemory(std::string_view archive, std::string_view entry, ZipBytes& content,
                             const ArchivePin* pin = nullptr);

// Moves the content of one entry to a new name in one rewrite; an entry of the new name (any
// case) is replaced. A missing old entry throws the not-found message.
void ZipRenameEntry(std::string_view archive, std::string_view oldName, std::string_view newName);
// Renames the entry `oldName` and every entry under the folder `oldName` (old name and "\") in
// one rewrite: the part after the old prefix is kept as it is. True when any entry matched. All
// or nothing: when one rename fails, nothing is renamed and the failure is thrown.
bool ZipRenamePrefix(std::string_view archive, std::string_view oldName, std::string_view newName);

// Every entry that is not a directory, in the archive's order (the vector is cleared first).
void ZipListEntries(std::string_view archive, std::vector<ZipEntryInfo>& entries,
                    const ArchivePin* pin = nullptr);

}  // namespace ke::storage
