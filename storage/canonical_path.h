// Canonical forms of the paths and names that storages and streams are given.
//
// CanonicalizePath is for disk paths (the root of a storage tree, a stream file of its own):
// "/" becomes "\", doubled separators collapse (a leading "\\" of a network path stays when a
// server and a share follow it; otherwise the path is an ordinary rooted one), "." components
// drop, ".." removes the component before it (never the prefix: the first "\", or
// "\\server\share\"), and every component after the prefix is looked up on disk and takes the
// letter case the disk stores. A component that does not exist, or a trailing separator, makes
// the whole result empty; a final "." or ".." leaves no separator behind ("\tmp\." is "\tmp").
// A text without a separator is returned as it is. The result is narrow (UTF-8).
//
// NormalizeElementName is for element names: text rules only, never the disk (a name is
// looked up relative to its storage, not to the current folder). See its declaration.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ke::storage {

std::string CanonicalizePath(std::wstring_view text);

// A root path that names something below the root of the file system: not empty, and not a
// bare prefix such as "\" or "\\server\share\".
bool IsUsableRootPath(std::string_view canonical);

// The name of an element inside its storage, or nullopt when the name would not stay inside
// it: empty, ".", "..", any ".." component, a leading separator or a drive letter ("C:").
// Separators become "\", runs of them collapse, "." components and a trailing separator drop,
// so "a/./b\" gives "a\b".
std::optional<std::wstring> NormalizeElementName(const wchar_t* name);

}  // namespace ke::storage
