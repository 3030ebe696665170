// Archive paths arrive in the system's Windows shape; the zip engine wants the native path.
#pragma once

#include <string>
#include <string_view>

namespace ke::storage {

std::string NativeArchivePath(std::string_view windowsPath);

}  // namespace ke::storage
