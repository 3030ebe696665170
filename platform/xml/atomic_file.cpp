/*
 * Replaces a file's content in one step by writing the new bytes to a temporary file beside it and
 * renaming that over it. The temporary file's owner deletes it again when an exception leaves
 * before the commit, so the order write, flush, close, rename, commit matters. Failing system
 * calls surface as std::system_error built from errno, with the path they concerned.
 */
#include "platform/xml/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

namespace ke::xml::detail {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path) {
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// The process's umask without changing it (umask(2) can only be read by setting it, which races
// with other threads creating files).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The value is octal: "0022" is read as 18, which is 022.
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

// The temporary file: closed and removed unless it was committed by the rename.
class TempFile {
public:
    explicit TempFile(std::string pattern) : path_(std::move(pattern)) {
        // mkstemp fills in the X's of path_ in place, so path_ names the real file from here on.
        fd_ = ::mkstemp(path_.data());
        if (fd_ < 0)
            Fail("cannot create a temporary file for", path_);
    }
    ~TempFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!committed_)
            ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    void Close() {
        const int fd = fd_;
        // Cleared before the close, so that the destructor does not close the same number again if
        // this throws.
        fd_ = -1;
        if (::close(fd) != 0)
            Fail("cannot write", path_);
    }
    void Committed() { committed_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    std::filesystem::path file = target;
    std::error_code ec;
    if (std::filesystem::is_symlink(file, ec)) {
        const auto resolved = std::filesystem::canonical(file, ec);
        if (!ec)
            file = resolved;
    }
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    TempFile temp((folder / ("." + file.filename().string() + ".XXXXXX")).string());

    struct stat existing {};
    const mode_t mode = ::stat(file.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                             : (0666 & ~CurrentUmask());
    // mkstemp creates the file for its owner alone, so the wanted mode has to be set explicitly.
    if (::fchmod(temp.fd(), mode) != 0)
        Fail("cannot set the permissions of", temp.path());

    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(temp.fd(), p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("cannot write", temp.path());
        }
        // write may take fewer bytes than asked: if 4 of 10 are taken, the next turn writes the
        // other 6.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(temp.fd()) != 0)
        Fail("cannot write", temp.path());
    temp.Close();
    if (::rename(temp.path().c_str(), file.c_str()) != 0)
        Fail("cannot replace", file);
    temp.Committed();
}

}  // namespace ke::xml::detail
