// Names that a manifest gives its top-level files and archives, relative to the package folder.
// A name stays inside that folder when it is not empty and win32::PathStaysInFolder holds: not
// rooted ("\a", "/a", "\\server\a"), no drive letter ("C:a"), no ".." climbing above it.
#pragma once

#include <string_view>

namespace ke::filepackage {

bool StaysInsideFolder(std::wstring_view name) noexcept;

}  // namespace ke::filepackage
