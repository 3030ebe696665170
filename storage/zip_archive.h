// One session on one archive file: opened, used, and either committed or discarded.
//
// Archives are opened by name as regular files only, without blocking (archive_file.h). A
// reading session never changes the file. A writing session holds the archive's write lock,
// which other processes honour too (archive_lock.h), from opening until it ends, and reads the
// file as it is then; changes reach the file only at Commit, as a new version that replaces the
// file whole, through a symbolic link, flushed to disk before Commit returns: a failed commit
// leaves the file as it was. A file the user may not write is never replaced (ZipAccessDenied
// at Commit). The engine's two refusals are covered here: a missing or 0-byte file starts a new
// archive, and an archive whose last entry is deleted is written back as a valid empty archive
// instead of being removed.
//
// Entry names are read as the zip format says: UTF-8 where the entry carries the UTF-8 flag
// (or the UTF-8 name field of Info-ZIP), CP437 otherwise unless the name is valid UTF-8 as it
// stands; they are handed out as UTF-8. New names are written with the UTF-8 flag.
#pragma once

#include "storage/archive_file.h"
#include "storage/archive_lock.h"
#include "storage/zip_handles.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ke::storage {

class ZipFileSource;

using ZipBytes = std::vector<std::uint8_t>;

struct ZipArchiveEntry {
    zip_uint64_t index = 0;
    std::string name;  // as stored, with "/" turned into "\"
    bool directory = false;
    std::uint64_t size = 0;  // uncompressed
};

class ZipArchive {
public:
    static ZipArchive OpenForReading(std::string_view windowsPath);
    // A reading session on a file already open; takes the descriptor over (closed on failure
    // too).
    static ZipArchive ReadDescriptor(int fd, std::string_view windowsPath);
    static ZipArchive OpenForWriting(std::string_view windowsPath);
    // A writing session on a new, empty archive in place of whatever is at the path. Its
    // Commit puts the archive in place only where nothing is there yet, unless `replace` is set
    // (ZipError with 100 + ZIP_ER_EXISTS otherwise).
    static ZipArchive CreateForWriting(std::string_view windowsPath, bool replace);

    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) = delete;
    ~ZipArchive();  // discards whatever was not committed

    // Live entries in the archive's order, directory entries included.
    std::vector<ZipArchiveEntry> Entries() const;
    // The first entry that is not a directory and whose name equals `name` without regard to case.
    std::optional<ZipArchiveEntry> FindFile(std::string_view name) const;

    // The entry's whole content; the byte count is checked against the directory and the engine
    // checks the CRC.
    ZipBytes Read(const ZipArchiveEntry& entry) const;

    // Writes `data` under `name`, deflated at level 9. An entry whose name equals `name` without
    // regard to case is replaced and keeps its stored name, so no case twins appear. `data` must
    // stay valid until Commit.
    void Write(std::string_view name, const void* data, std::size_t count);
    void Delete(zip_uint64_t index);
    // Gives the entry `newName`; an other entry of that name (any case) is replaced.
    void Rename(zip_uint64_t index, std::string_view newName);

    void Commit();

private:
    ZipArchive(ZipPtr archive, std::string_view windowsPath);
    static ZipArchive OpenWriting(std::string_view windowsPath, bool fresh, bool replace);

    std::optional<ZipArchiveEntry> EntryAt(zip_uint64_t index) const;
    // Whether any entry is left (deleted ones are not).
    bool HasLiveEntry() const;
    // The first entry other than `except` whose name equals `name` without regard to case.
    std::optional<ZipArchiveEntry> FindEntry(std::string_view name, zip_uint64_t except,
                                             bool filesOnly) const;
    [[noreturn]] void ThrowArchiveError() const;

    // Of writing sessions: the lock and the file, both outliving the engine's archive.
    std::optional<ArchiveWriteLock> lock_;
    std::unique_ptr<ZipFileSource> file_;
    ZipPtr archive_;
    std::string windowsPath_;
    bool hadEntries_ = false;
    bool writeEmpty_ = false;  // an archive left without entries is written as an empty one
    ArchivePlacing placing_ = ArchivePlacing::kReplace;
};

}  // namespace ke::storage
