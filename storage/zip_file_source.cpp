/*
 * Serves libzip's source commands for an archive under rewrite: reads come from the descriptor of
 * the existing file, while writes go to a separate replacement file. The engine enters through
 * Callback, and Handle dispatches each command. A rewrite runs from one of the two begin commands
 * through writes and seeks to commit or rollback, and version_ holds a value only in between. The
 * read offset and the write position are independent, so old entries can be read while new ones
 * are written. Failures pass through error_, which the engine fetches with ZIP_SOURCE_ERROR.
 */
#include "storage/zip_file_source.h"

#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace ke::storage {
namespace {

// Reads at an explicit offset but writes wherever `out` currently stands, so the caller has to
// position `out` first. On false, errno tells the cause.
bool CopyThroughBuffer(int in, off_t at, const win32::ReplacementFile& out, std::uint64_t length) {
    std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(length, 1u << 20));
    while (length > 0) {
        const ssize_t n =
            ::pread(in, buffer.data(), std::min<std::uint64_t>(length, buffer.size()), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // End of file before `length` bytes leaves errno unset, so EIO stands in for it and
            // the caller has a cause to report.
            errno = n == 0 ? EIO : errno;
            return false;
        }
        if (!out.Write(buffer.data(), static_cast<std::size_t>(n)))
            return false;
        at += n;
        length -= static_cast<std::uint64_t>(n);
    }
    return true;
}

// The first `length` bytes of `in` to the start of `out`; the kernel copies (or shares the
// blocks, where the file system can) unless it cannot between these two files.
bool CopyStart(int in, const win32::ReplacementFile& out, std::uint64_t length) {
    off_t from = 0;
    off_t to = 0;
    while (length > 0) {
        // With explicit offsets the call advances `from` and `to` but neither descriptor's own
        // position. It may also copy less than asked, hence the loop.
        const ssize_t n = ::copy_file_range(in, &from, out.fd(), &to, length, 0);
        if (n > 0) {
            length -= static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            errno = EIO;  // the file is shorter than the engine read it to be
            return false;
        }
        // These errors mean the kernel cannot copy between this pair of files. Any other, such as
        // ENOSPC, is a real failure and stays in errno for BeginVersion.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        // The fallback resumes where the kernel stopped. With 3 MiB to keep and EXDEV after 1 MiB,
        // `from` and `to` are both 1 MiB, `out` is moved there, and the remaining 2 MiB go through
        // the buffer.
        return ::lseek(out.fd(), to, SEEK_SET) == to && CopyThroughBuffer(in, from, out, length);
    }
    // Leaves `out` just past the kept bytes, because the engine's next write has to continue there
    // and the kernel copy did not move the position.
    return ::lseek(out.fd(), to, SEEK_SET) == to;
}

}  // namespace

ZipFileSource::ZipFileSource(std::string target, std::optional<ArchiveFile> existing)
    : target_(std::move(target)), existing_(std::move(existing)) {
    zip_error_init(&error_);
}

ZipFileSource::~ZipFileSource() {
    if (existing_)
        ::close(existing_->fd);
    zip_error_fini(&error_);
}

zip_source_t* ZipFileSource::NewSource(zip_error_t* error) {
    return zip_source_function_create(&ZipFileSource::Callback, this, error);
}

zip_int64_t ZipFileSource::Callback(void* self, void* data, zip_uint64_t length,
                                    zip_source_cmd_t command) {
    // The caller is C code, which an exception must not cross, so a failed allocation, such as
    // that of the copy buffer, becomes an engine error.
    try {
        return static_cast<ZipFileSource*>(self)->Handle(data, length, command);
    } catch (const std::bad_alloc&) {
        return static_cast<ZipFileSource*>(self)->Fail(ZIP_ER_MEMORY, 0);
    }
}

zip_int64_t ZipFileSource::Fail(int zipError, int systemError) {
    zip_error_set(&error_, zipError, systemError);
    // Only failures to create, fill or commit the new version are kept in writeError_; read and
    // seek failures reach the engine through error_ alone.
    if (zipError == ZIP_ER_WRITE || zipError == ZIP_ER_TMPOPEN || zipError == ZIP_ER_RENAME)
        writeError_ = systemError;
    return -1;
}

zip_int64_t ZipFileSource::Handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            // The argument list is variadic and ends at the -1.
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_BEGIN_WRITE_CLONING,
                ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE,
                ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE,
                ZIP_SOURCE_ACCEPT_EMPTY, -1);
        case ZIP_SOURCE_OPEN:
            // The descriptor has been open since construction, so opening only rewinds. As closing
            // does nothing, the engine can open the source again.
            offset_ = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return Read(data, length);
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:  // this object is its owner's, not the engine's
            return 0;
        case ZIP_SOURCE_STAT:
            return Stat(data, length);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error_, data, length);
        case ZIP_SOURCE_SEEK: {
            const std::uint64_t size =
                existing_ ? static_cast<std::uint64_t>(existing_->status.st_size) : 0;
            // Resolves the request against the current offset and the size and rejects a result
            // outside the file. With 1000 bytes, a seek of -22 from the end gives 978.
            const zip_int64_t at =
                zip_source_seek_compute_offset(offset_, size, data, length, &error_);
            if (at < 0)
                return -1;
            offset_ = static_cast<std::uint64_t>(at);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(offset_);
        case ZIP_SOURCE_BEGIN_WRITE:
            return BeginVersion(0);
        case ZIP_SOURCE_BEGIN_WRITE_CLONING:
            return BeginVersion(length);
        case ZIP_SOURCE_WRITE:
            return Write(data, length);
        case ZIP_SOURCE_SEEK_WRITE:
            return SeekWrite(data, length);
        case ZIP_SOURCE_TELL_WRITE: {
            const off_t at = version_ ? ::lseek(version_->fd(), 0, SEEK_CUR) : -1;
            return at < 0 ? Fail(ZIP_ER_TELL, errno) : at;
        }
        case ZIP_SOURCE_COMMIT_WRITE:
            return CommitVersion();
        case ZIP_SOURCE_ROLLBACK_WRITE:
            // Dropping the uncommitted version leaves the existing file and its descriptor
            // untouched.
            version_.reset();
            return 0;
        case ZIP_SOURCE_ACCEPT_EMPTY:
            return 0;  // a file of 0 bytes is no archive
        case ZIP_SOURCE_REMOVE:
            // An archive whose last entry went is written as an empty archive by the session.
        default:
            return Fail(ZIP_ER_OPNOTSUPP, 0);
    }
}

zip_int64_t ZipFileSource::Read(void* data, zip_uint64_t length) {
    if (!existing_)
        return Fail(ZIP_ER_READ, EBADF);
    for (;;) {
        // Reads at offset_ and ignores the descriptor's own position. At the end of the file it
        // returns 0, which the engine takes as end of data.
        const ssize_t n = ::pread(existing_->fd, data, length, static_cast<off_t>(offset_));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(ZIP_ER_READ, errno);
        offset_ += static_cast<std::uint64_t>(n);
        return n;
    }
}

zip_int64_t ZipFileSource::Stat(void* data, zip_uint64_t length) {
    auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
    if (!st)
        return -1;
    if (!existing_)
        return Fail(ZIP_ER_READ, ENOENT);  // the engine's sign of a file that is not there
    zip_stat_init(st);
    st->size = static_cast<zip_uint64_t>(existing_->status.st_size);
    st->mtime = existing_->status.st_mtime;
    // The engine relies only on fields flagged here, so each field filled in needs its flag.
    st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    return sizeof(zip_stat_t);
}

// Starts a new version whose first `keptLength` bytes equal the old file's; 0 starts it empty.
// placing_ is read here, so SetPlacing has to come before the engine begins writing.
zip_int64_t ZipFileSource::BeginVersion(zip_uint64_t keptLength) {
    int error = 0;
    version_ = win32::ReplacementFile::Open(target_, placing_, error);
    if (!version_)
        return Fail(ZIP_ER_TMPOPEN, error);
    if (keptLength > 0 && (!existing_ || !CopyStart(existing_->fd, *version_, keptLength))) {
        // Taken before the reset, since cleaning up the replacement file may change errno.
        const int copyError = existing_ ? errno : EBADF;
        version_.reset();
        return Fail(ZIP_ER_WRITE, copyError);
    }
    return 0;
}

zip_int64_t ZipFileSource::Write(const void* data, zip_uint64_t length) {
    if (!version_)
        return Fail(ZIP_ER_WRITE, EBADF);
    if (!version_->Write(data, length))
        return Fail(ZIP_ER_WRITE, errno);
    return static_cast<zip_int64_t>(length);
}

zip_int64_t ZipFileSource::SeekWrite(void* data, zip_uint64_t length) {
    auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error_);
    if (!args)
        return -1;
    // Moves the position at which the next Write lands, which lets the engine go back over bytes
    // it has already written.
    if (!version_ || ::lseek(version_->fd(), args->offset, args->whence) < 0)
        return Fail(ZIP_ER_SEEK, version_ ? errno : EBADF);
    return 0;
}

zip_int64_t ZipFileSource::CommitVersion() {
    if (!version_)
        return Fail(ZIP_ER_WRITE, EBADF);
    const int error = version_->Commit();
    // The version ends whether or not the commit succeeded, so a later write without a new begin
    // fails with EBADF.
    version_.reset();
    return error == 0 ? 0 : Fail(ZIP_ER_RENAME, error);
}

}  // namespace ke::storage
