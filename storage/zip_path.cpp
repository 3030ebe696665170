/*
 * Hands the whole conversion to the platform layer's ToNativePath, adding nothing.
 */
#include "storage/zip_path.h"

#include "platform/win32/native_path.h"

namespace ke::storage {

std::string NativeArchivePath(std::string_view windowsPath) {
    return ke::win32::ToNativePath(windowsPath);
}

}  // namespace ke::storage
