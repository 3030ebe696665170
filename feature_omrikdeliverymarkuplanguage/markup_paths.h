// The path rules of delivery markup: the folder that a markup file's listed names are joined
// to, the filter that the search applies to each markup file's path, and the test that keeps a
// listed name inside that folder.
#pragma once

#include <string>
#include <string_view>

namespace ke::markup {

// The path with every "/" turned into "\", cut after its last "\" (which stays); a path
// without "\" gives the empty folder.
std::wstring MarkupFolderOf(std::wstring_view path);

// True when the filter text occurs (case-sensitively) in the path's tail: with "/" read as "\"
// and k the position of the last "\" (-1 without one), the tail is the last k - 2 characters,
// empty when k - 2 is 0 or less. The empty filter passes every path. The narrow form counts
// bytes, the wide form characters.
bool PassesPathFilter(std::string_view path, std::string_view filter);
bool PassesPathFilter(std::wstring_view path, std::wstring_view filter);

// True when a listed name, joined to its markup file's folder, stays inside that folder: it is
// not absolute or rooted ("\" or "/" first), carries no drive ("X:"), and no ".." component
// climbs above the folder. The name is judged as it stands; nothing on disk is looked at.
bool NameStaysInFolder(std::wstring_view name);

}  // namespace ke::markup
