#include "feature_filepackage/whole_file.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "platform/win32/file_io.h"

namespace ke::filepackage {
namespace {

constexpr std::size_t kBlock = 1 << 20;

struct HandleClose {
    void operator()(win32::KernelObject* handle) const noexcept { win32::CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<win32::KernelObject, HandleClose>;

bool ReadAll(win32::HANDLE file, std::vector<std::uint8_t>& content,
             crypto::Sha256Context* digest) {
    LARGE_INTEGER size{};
    if (!win32::GetFileSizeEx(file, &size) || size.QuadPart < 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > std::numeric_limits<std::size_t>::max())
        return false;
    const auto total = static_cast<std::size_t>(size.QuadPart);
    win32::ReserveContentBuffer(content, total);
    // Each block lands in a small buffer that stays in the cache for its digest and is then
    // appended, so the large buffer is written once and never zeroed first.
    std::vector<std::uint8_t> block(std::min(kBlock, total));
    while (content.size() < total) {
        const DWORD want = static_cast<DWORD>(std::min(kBlock, total - content.size()));
        DWORD read = 0;
        if (!win32::ReadFile(file, block.data(), want, &read, nullptr) || read != want)
            return false;
        if (digest)
            crypto::Sha256Update(digest, block.data(), read);
        content.insert(content.end(), block.begin(), block.begin() + read);
    }
    return true;
}

}  // namespace

bool ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>& content,
                   crypto::Sha256Context* digest) {
    content.clear();
    FileHandle file(win32::CreateFileW(path.c_str(), win32::FILE_READ_DATA, win32::FILE_SHARE_READ,
                                       nullptr, win32::OPEN_EXISTING, 0, nullptr));
    if (file.get() == win32::INVALID_HANDLE_VALUE) {
        file.release();
        return false;
    }
    const bool read = ReadAll(file.get(), content, digest);
    if (!win32::CloseHandle(file.release()) || !read) {
        content = {};
        return false;
    }
    return true;
}

}  // namespace ke::filepackage
