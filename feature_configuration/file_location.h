// Where a configuration's path text leads on this system: a file path in the Windows shape
// or a file URL. Other URLs name nothing that is read or written here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ke::configuration {

// The native path of a path text or file URL; nullopt for another scheme or a malformed file
// URL. A path keeps its case-insensitive resolution (platform/win32 native paths).
std::optional<std::string> NativeFileOf(std::wstring_view pathOrUrl);

// The file path in the Windows shape that a path text or file URL names, before its resolution;
// nullopt where NativeFileOf gives none.
std::optional<std::wstring> FilePathOf(std::wstring_view pathOrUrl);

}  // namespace ke::configuration
