#include "feature_datapackageaccess/regular_file.h"

#include <limits>
#include <new>

#include "platform/com/hresult.h"
#include "platform/win32/last_error.h"
#include "platform/win32/native_path.h"
#include "platform/win32/regular_file.h"

namespace ke::datapackage {

std::optional<std::uint64_t> RegularFileSize(std::wstring_view path) {
    const win32::UniqueFd fd = win32::OpenRegularFile(win32::ToNativePath(path));
    if (!fd)
        return std::nullopt;
    return win32::RegularFileSize(fd.get());
}

bool AppendRegularFile(std::wstring_view path, std::vector<std::uint8_t>& bytes) {
    const win32::UniqueFd fd = win32::OpenRegularFile(win32::ToNativePath(path));
    if (fd && win32::AppendRegularFile(fd.get(), bytes, std::numeric_limits<std::uint64_t>::max()))
        return true;
    if (win32::GetLastError() == ERROR_NOT_ENOUGH_MEMORY)
        throw std::bad_alloc();
    return false;
}

}  // namespace ke::datapackage
