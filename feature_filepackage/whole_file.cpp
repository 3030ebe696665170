#include "feature_filepackage/whole_file.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "platform/win32/file_io.h"

namespace ke::filepackage {
namespace {

constexpr std::size_t kBlock = 1 << 20;

using FileHandle = win32::UniqueHandle;

// Reads `size` bytes in blocks, each absorbed by the digest (when given) and appended to the
// content (when given).
bool ReadAll(win32::HANDLE file, std::uint64_t size, std::vector<std::uint8_t>* content,
             crypto::Sha256Context* digest) {
    if (content)
        win32::ReserveContentBuffer(*content, static_cast<std::size_t>(size));
    // Each block lands in a small buffer that stays in the cache for its digest and is then
    // appended, so the large buffer is written once and never zeroed first.
    std::vector<std::uint8_t> block(
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size)));
    for (std::uint64_t done = 0; done < size;) {
        const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(kBlock, size - done));
        DWORD read = 0;
        if (!win32::ReadFile(file, block.data(), want, &read, nullptr) || read != want)
            return false;
        if (digest)
            crypto::Sha256Update(digest, block.data(), read);
        if (content)
            content->insert(content->end(), block.begin(), block.begin() + read);
        done += read;
    }
    return true;
}

// Opens, sizes, reads and closes the file; false on any failure and for a size above `limit`.
bool ReadFileWith(const std::wstring& path, std::uint64_t limit, std::vector<std::uint8_t>* content,
                  crypto::Sha256Context* digest) {
    FileHandle file(win32::CreateFileW(path.c_str(), win32::FILE_READ_DATA, win32::FILE_SHARE_READ,
                                       nullptr, win32::OPEN_EXISTING, 0, nullptr));
    if (file.get() == win32::INVALID_HANDLE_VALUE) {
        file.release();
        return false;
    }
    LARGE_INTEGER size{};
    const bool sized = win32::GetFileSizeEx(file.get(), &size) && size.QuadPart >= 0 &&
                       static_cast<std::uint64_t>(size.QuadPart) <= limit;
    const bool read =
        sized && ReadAll(file.get(), static_cast<std::uint64_t>(size.QuadPart), content, digest);
    return win32::CloseHandle(file.release()) && read;
}

}  // namespace

bool ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>& content,
                   crypto::Sha256Context* digest, std::uint64_t limit) {
    const std::uint64_t held =
        std::min<std::uint64_t>(limit, std::numeric_limits<std::size_t>::max());
    if (ReadFileWith(path, held, &content, digest))
        return true;
    content = {};
    return false;
}

bool DigestWholeFile(const std::wstring& path, crypto::Sha256Context& digest) {
    return ReadFileWith(path, std::numeric_limits<std::uint64_t>::max(), nullptr, &digest);
}

}  // namespace ke::filepackage
