// One session on one archive file: opened, used, and either committed or discarded.
//
// A reading session never changes the file. A writing session holds the archive's process-wide
// lock (archive_lock.h) from opening until it ends, and changes reach the file only at Commit,
// which the engine carries out as a temporary file renamed over the archive: a failed commit
// leaves the file as it was. The engine's two refusals are covered here: a missing or 0-byte
// file starts a new archive, and an archive whose last entry is deleted is written back as a
// valid empty archive instead of being removed.
#pragma once

#include "storage/zip_handles.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ke::storage {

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

    ZipArchive(ZipArchive&&) noexcept = default;
    ZipArchive& operator=(ZipArchive&&) noexcept = default;
    ~ZipArchive() = default;  // discards whatever was not committed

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
    ZipArchive(std::unique_lock<std::mutex> lock, ZipPtr archive, std::string_view windowsPath,
               bool hadEntries);

    std::optional<ZipArchiveEntry> EntryAt(zip_uint64_t index) const;
    // The first entry other than `except` whose name equals `name` without regard to case.
    std::optional<ZipArchiveEntry> FindEntry(std::string_view name, zip_uint64_t except,
                                             bool filesOnly) const;
    [[noreturn]] void ThrowArchiveError() const;

    std::unique_lock<std::mutex> lock_;  // held by writing sessions; outlives archive_
    ZipPtr archive_;
    std::string windowsPath_;
    bool hadEntries_ = false;
};

}  // namespace ke::storage
