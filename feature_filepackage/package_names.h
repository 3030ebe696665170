// Names that a manifest gives its top-level files and archives, relative to the package folder.
// A name stays inside that folder when it is not empty, not rooted ("\a", "/a", "\\server\a"),
// carries no drive letter ("C:a") and never climbs above the folder with ".." (either
// separator counts; "a\..\b" stays inside, "a\..\..\b" does not).
#pragma once

#include <string_view>

namespace ke::filepackage {

bool StaysInsideFolder(std::wstring_view name) noexcept;

}  // namespace ke::filepackage
