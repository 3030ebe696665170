#include "feature_filepackage/whole_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/win32/file_io.h"

namespace ke::filepackage {
namespace {

constexpr std::size_t kBlock = 1 << 20;

// Reads the file's `size` bytes from its start in blocks, each absorbed by the digest (when
// given) and appended to the content (when given); then makes sure nothing follows.
bool ReadAll(int fd, std::uint64_t size, std::vector<std::uint8_t>* content,
             crypto::Sha256Context* digest) {
    if (content)
        win32::ReserveContentBuffer(*content, static_cast<std::size_t>(size));
    // Each block lands in a small buffer that stays in the cache for its digest and is then
    // appended, so the large buffer is written once and never zeroed first.
    std::vector<std::uint8_t> block(
        static_cast<std::size_t>(std::clamp<std::uint64_t>(size, 1, kBlock)));
    for (std::uint64_t done = 0; done < size;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - done));
        const ssize_t n = ::pread(fd, block.data(), want, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        const auto read = static_cast<std::size_t>(n);
        if (digest)
            crypto::Sha256Update(digest, block.data(), read);
        if (content)
            content->insert(content->end(), block.begin(),
                            block.begin() + static_cast<std::ptrdiff_t>(read));
        done += read;
    }
    ssize_t more = 0;
    do {
        more = ::pread(fd, block.data(), 1, static_cast<off_t>(size));
    } while (more < 0 && errno == EINTR);
    return more == 0;  // a file that grew is not the file that was sized
}

}  // namespace

bool ReadWholeFile(const win32::ConfinedFile& file, std::vector<std::uint8_t>& content,
                   crypto::Sha256Context* digest, std::uint64_t limit) {
    const std::uint64_t held =
        std::min<std::uint64_t>(limit, std::numeric_limits<std::size_t>::max());
    if (file.size() <= held && ReadAll(file.fd(), file.size(), &content, digest))
        return true;
    content = {};
    return false;
}

bool DigestWholeFile(const win32::ConfinedFile& file, crypto::Sha256Context& digest) {
    return ReadAll(file.fd(), file.size(), nullptr, &digest);
}

std::wstring AboveLimitText(std::uint64_t size, std::uint64_t limit) {
    return std::to_wstring(size) + L" bytes, above the stream memory limit of " +
           std::to_wstring(limit) + L" bytes";
}

}  // namespace ke::filepackage
