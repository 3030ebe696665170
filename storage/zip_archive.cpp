#include "storage/zip_archive.h"

#include "storage/archive_file.h"
#include "storage/zip_error.h"
#include "storage/zip_file_source.h"
#include "storage/zip_names.h"
#include "storage/zip_path.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>

namespace ke::storage {
namespace {

// MS-DOS attribute bit of a directory, in the low byte of the external attributes.
constexpr zip_uint32_t kDosDirectory = 0x10;
constexpr int kDeflateLevel = 9;

// An archive without entries: only the end-of-central-directory record.
//   signature 50 4B 05 06, disk numbers 0/0, entry counts 0/0, directory size 0, offset 0,
//   comment length 0: 22 bytes.
constexpr std::array<std::uint8_t, 22> kEmptyArchive = {0x50, 0x4B, 0x05, 0x06};

// The first block of an entry's content, and the least the buffer grows by.
constexpr std::size_t kReadBlock = 64 * 1024;
// Room taken at once for the size the directory declares, up to this: pages that the data
// never reaches are never touched, so a false claim costs address space only.
constexpr std::size_t kReservedAhead = 16u << 20;

// A 0-length entry still needs a valid address for the engine's buffer source.
constexpr std::uint8_t kNoData = 0;

// Names are read as the format says (ZIP_FL_ENC_GUESS: the UTF-8 flag, else CP437 unless the
// name is valid UTF-8) and written as UTF-8 with its flag.
constexpr zip_flags_t kReadNames = ZIP_FL_ENC_GUESS;
constexpr zip_flags_t kWriteNames = ZIP_FL_ENC_UTF_8;

bool IsDirectory(zip_t* archive, zip_uint64_t index, std::string_view storedName) {
    if (!storedName.empty() && (storedName.back() == '/' || storedName.back() == '\\')) {
        return true;
    }
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) {
        return false;
    }
    return (attributes & 0xFF & kDosDirectory) != 0;
}

void RequireFileName(std::string_view name) {
    // An empty name or one ending in a separator would be a directory entry, not a file.
    if (name.empty() || name.back() == '\\' || name.back() == '/') {
        ThrowZipEngineError(ZIP_ER_INVAL);
    }
}

}  // namespace

ZipArchive::ZipArchive(ZipPtr archive, std::string_view windowsPath)
    : archive_(std::move(archive)), windowsPath_(windowsPath) {}

ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;

ZipArchive::~ZipArchive() = default;

ZipArchive ZipArchive::OpenForReading(std::string_view windowsPath) {
    // Opened by descriptor: the engine opening the file by name again for the entries' data
    // could meet the next version that a writer renamed into place, with other offsets.
    std::optional<ArchiveFile> file = OpenArchiveFile(NativeArchivePath(windowsPath));
    if (!file) {
        ThrowZipEngineError(ZIP_ER_NOENT);
    }
    return ReadDescriptor(file->fd, windowsPath);
}

ZipArchive ZipArchive::ReadDescriptor(int fd, std::string_view windowsPath) {
    int engineError = 0;
    ZipPtr archive(zip_fdopen(fd, 0, &engineError));
    if (!archive) {
        ::close(fd);  // still ours when the engine refuses it
        ThrowZipEngineError(engineError);
    }
    return ZipArchive(std::move(archive), windowsPath);
}

ZipArchive ZipArchive::OpenForWriting(std::string_view windowsPath) {
    return OpenWriting(windowsPath, false, true);
}

ZipArchive ZipArchive::CreateForWriting(std::string_view windowsPath, bool replace) {
    return OpenWriting(windowsPath, true, replace);
}

ZipArchive ZipArchive::OpenWriting(std::string_view windowsPath, bool fresh, bool replace) {
    const std::string target = win32::ReplacementTarget(NativeArchivePath(windowsPath));
    ArchiveWriteLock lock(target);
    // Read under the lock: the archive as it is now, whoever wrote it last.
    std::optional<ArchiveFile> existing = OpenArchiveFile(target);
    // The engine refuses a 0-byte file as an archive, even with ZIP_CREATE: start it afresh.
    const bool truncate = fresh || !existing || existing->status.st_size == 0;
    auto file = std::make_unique<ZipFileSource>(target, std::move(existing));
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = file->NewSource(&error);
    zip_t* opened =
        source ? zip_open_from_source(source, ZIP_CREATE | (truncate ? ZIP_TRUNCATE : 0), &error)
               : nullptr;
    if (!opened) {
        if (source)
            zip_source_free(source);
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        ThrowZipEngineError(code);
    }
    zip_error_fini(&error);
    ZipArchive archive(ZipPtr(opened), windowsPath);
    archive.hadEntries_ = zip_get_num_entries(opened, 0) > 0;
    archive.writeEmpty_ = archive.hadEntries_ || fresh;
    archive.placing_ = replace ? ArchivePlacing::kReplace : ArchivePlacing::kCreateNew;
    archive.lock_.emplace(std::move(lock));
    archive.file_ = std::move(file);
    return archive;
}

void ZipArchive::ThrowArchiveError() const {
    ThrowZipError(zip_get_error(archive_.get()));
}

std::optional<ZipArchiveEntry> ZipArchive::EntryAt(zip_uint64_t index) const {
    zip_t* za = archive_.get();
    const char* stored = zip_get_name(za, index, kReadNames);
    if (stored == nullptr) {
        // A deleted entry, or an entry added in this session and deleted again (the engine
        // then reports it as invalid): no entry any more.
        const int error = zip_error_code_zip(zip_get_error(za));
        if (error == ZIP_ER_DELETED || error == ZIP_ER_INVAL) {
            zip_error_clear(za);
            return std::nullopt;
        }
        ThrowArchiveError();
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, kReadNames, &st) != 0) {
        ThrowArchiveError();
    }
    ZipArchiveEntry entry;
    entry.index = index;
    entry.name = EntryNameFromArchive(stored);
    entry.directory = IsDirectory(za, index, stored);
    entry.size = (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0;
    return entry;
}

bool ZipArchive::HasLiveEntry() const {
    zip_t* za = archive_.get();
    const zip_int64_t slots = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < slots; ++i) {
        if (zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW) != nullptr) {
            return true;
        }
    }
    zip_error_clear(za);  // the deleted entries' names were asked for
    return false;
}

std::vector<ZipArchiveEntry> ZipArchive::Entries() const {
    zip_int64_t slots = zip_get_num_entries(archive_.get(), 0);
    std::vector<ZipArchiveEntry> entries;
    entries.reserve(slots > 0 ? static_cast<std::size_t>(slots) : 0);
    for (zip_int64_t i = 0; i < slots; ++i) {
        if (auto entry = EntryAt(static_cast<zip_uint64_t>(i))) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

std::optional<ZipArchiveEntry> ZipArchive::FindEntry(std::string_view name, zip_uint64_t except,
                                                     bool filesOnly) const {
    zip_t* za = archive_.get();
    zip_int64_t slots = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < slots; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        // The name first: describing every entry would cost a stat each.
        const char* stored = zip_get_name(za, index, kReadNames);
        if (index == except || stored == nullptr || !ZipNamesEqual(stored, name)) {
            continue;
        }
        auto entry = EntryAt(index);
        if (entry && !(filesOnly && entry->directory)) {
            return entry;
        }
    }
    zip_error_clear(za);
    return std::nullopt;
}

std::optional<ZipArchiveEntry> ZipArchive::FindFile(std::string_view name) const {
    return FindEntry(name, ZIP_UINT64_MAX, true);
}

ZipBytes ZipArchive::Read(const ZipArchiveEntry& entry) const {
    ZipBytes content;
    if (entry.size == 0) {
        return content;
    }
    ZipFilePtr file(zip_fopen_index(archive_.get(), entry.index, 0));
    if (!file) {
        ThrowArchiveError();
    }
    // The buffer grows with the data that arrives, never ahead of it by more than it holds
    // (or one block): a declared size is only what the directory claims. Room for the first
    // part of it is taken at once, so that the buffer is not moved while it fills.
    content.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(entry.size, kReservedAhead)));
    std::uint64_t remaining = entry.size;
    while (remaining > 0) {
        const std::size_t at = content.size();
        const std::size_t block =
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, std::max(kReadBlock, at)));
        content.resize(at + block);
        zip_int64_t n = zip_fread(file.get(), content.data() + at, block);
        if (n < 0) {
            ThrowZipError(zip_file_get_error(file.get()));
        }
        content.resize(at + static_cast<std::size_t>(n));
        if (n == 0) {
            ThrowZipEngineError(ZIP_ER_EOF);  // shorter than the directory says
        }
        remaining -= static_cast<std::uint64_t>(n);
    }
    // Reading on to the end makes the engine check the CRC, and finds data beyond the size.
    std::uint8_t extra = 0;
    zip_int64_t n = zip_fread(file.get(), &extra, 1);
    if (n < 0) {
        ThrowZipError(zip_file_get_error(file.get()));
    }
    if (n > 0) {
        ThrowZipEngineError(ZIP_ER_INCONS);
    }
    return content;
}

void ZipArchive::Write(std::string_view name, const void* data, std::size_t count) {
    RequireFileName(name);
    if (data == nullptr && count != 0)
        ThrowZipEngineError(ZIP_ER_INVAL);
    zip_t* za = archive_.get();
    ZipSourcePtr source(zip_source_buffer(za, count == 0 ? &kNoData : data, count, 0));
    if (!source) {
        ThrowArchiveError();
    }
    std::optional<ZipArchiveEntry> twin = FindEntry(name, ZIP_UINT64_MAX, false);
    if (twin && twin->directory) {
        // A file replaces a directory entry of its name: attributes would still hide it.
        Delete(twin->index);
        twin.reset();
    }
    zip_uint64_t index = 0;
    if (twin) {
        if (zip_file_replace(za, twin->index, source.get(), 0) != 0) {
            ThrowArchiveError();
        }
        index = twin->index;
    } else {
        std::string stored = ArchiveNameFromEntry(name);
        zip_int64_t added = zip_file_add(za, stored.c_str(), source.get(), kWriteNames);
        if (added < 0) {
            ThrowArchiveError();
        }
        index = static_cast<zip_uint64_t>(added);
    }
    source.release();  // the archive owns it now
    if (zip_set_file_compression(za, index, ZIP_CM_DEFLATE, kDeflateLevel) != 0) {
        ThrowArchiveError();
    }
    // The time of the write, set after the compression: when that equals the replaced entry's,
    // the engine drops the entry's change record, and zip_stat_index of an entry with new data
    // and no change record reads through a null pointer (libzip 1.7.3).
    if (zip_file_set_mtime(za, index, std::time(nullptr), 0) != 0) {
        ThrowArchiveError();
    }
}

void ZipArchive::Delete(zip_uint64_t index) {
    if (zip_delete(archive_.get(), index) != 0) {
        ThrowArchiveError();
    }
}

void ZipArchive::Rename(zip_uint64_t index, std::string_view newName) {
    if (newName.empty()) {
        ThrowZipEngineError(ZIP_ER_INVAL);
    }
    zip_t* za = archive_.get();
    std::string stored = ArchiveNameFromEntry(newName);
    const char* current = zip_get_name(za, index, kReadNames);
    if (current == nullptr) {
        ThrowArchiveError();
    }
    if (stored == current) {
        return;
    }
    if (auto twin = FindEntry(newName, index, false)) {
        Delete(twin->index);
    }
    if (zip_file_rename(za, index, stored.c_str(), kWriteNames) != 0) {
        ThrowArchiveError();
    }
}

void ZipArchive::Commit() {
    if (!lock_) {
        return;  // a reading session has nothing to write
    }
    const std::optional<ArchiveFile>& existing = file_->Existing();
    if (existing && placing_ == ArchivePlacing::kReplace) {
        RequireWritable(file_->Target(), existing->status);
    }
    if (!HasLiveEntry()) {
        // The engine would delete the file, or write nothing for a new one: a system archive
        // never vanishes because its last entry went.
        archive_.reset();
        if (writeEmpty_) {
            WriteArchiveFile(file_->Target(), kEmptyArchive, placing_);
        }
        return;
    }
    file_->SetPlacing(placing_);
    if (zip_close(archive_.get()) != 0) {
        if (const int error = file_->WriteError(); error != 0) {
            ThrowArchiveWriteError(error, windowsPath_);
        }
        ThrowArchiveError();
    }
    archive_.release();  // closed and freed by the engine
}

}  // namespace ke::storage
