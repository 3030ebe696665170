// The zip engine's view of an archive file that a writing session changes: the archive as it
// is is read from a descriptor opened under the archive's write lock, never by name again, and
// the new version is written through a win32::ReplacementFile (replacement_file.h). The unchanged
// start of the old file (every entry before the first one changed) is copied by the kernel instead
// of passing through the engine.
#pragma once

#include <zip.h>

#include <optional>
#include <string>

#include "storage/archive_file.h"

namespace ke::storage {

class ZipFileSource {
public:
    // `existing`: the archive file now at `target`, or none for a new archive. The descriptor
    // is this object's from now on.
    ZipFileSource(std::string target, std::optional<ArchiveFile> existing);
    ZipFileSource(const ZipFileSource&) = delete;
    ZipFileSource& operator=(const ZipFileSource&) = delete;
    ~ZipFileSource();

    // A new engine source over this object, which must outlive it; null with `error` set.
    zip_source_t* NewSource(zip_error_t* error);

    const std::string& Target() const noexcept { return target_; }
    const std::optional<ArchiveFile>& Existing() const noexcept { return existing_; }
    void SetPlacing(ArchivePlacing placing) noexcept { placing_ = placing; }
    // The errno of the write step that failed last; 0 when none did.
    int WriteError() const noexcept { return writeError_; }

private:
    static zip_int64_t Callback(void* self, void* data, zip_uint64_t length,
                                zip_source_cmd_t command);
    zip_int64_t Handle(void* data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t Read(void* data, zip_uint64_t length);
    zip_int64_t Stat(void* data, zip_uint64_t length);
    zip_int64_t BeginVersion(zip_uint64_t keptLength);
    zip_int64_t Write(const void* data, zip_uint64_t length);
    zip_int64_t SeekWrite(void* data, zip_uint64_t length);
    zip_int64_t CommitVersion();
    // -1 with the engine's error set; a failed write step also keeps its errno.
    zip_int64_t Fail(int zipError, int systemError);

    std::string target_;
    std::optional<ArchiveFile> existing_;
    std::uint64_t offset_ = 0;  // of the next read
    std::optional<win32::ReplacementFile> version_;
    ArchivePlacing placing_ = ArchivePlacing::kReplace;
    zip_error_t error_;
    int writeError_ = 0;
};

}  // namespace ke::storage
