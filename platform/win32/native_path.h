// The OS boundary of every file service: a Windows-shape path text becomes a Linux path.
//
// - Text after an embedded zero is ignored (the C-string view of the text).
// - `\` and `/` separate; runs of separators count as one; the result uses `/`.
// - "." components are dropped and ".." removes the component before it, by the text alone as
//   Windows does (".." at the root stays at the root; leading ".." of a relative path stay).
// - Each component that does not exist under its exact name is looked up in its folder
//   without regard to ASCII case; when several names match, the first in name order (ordinal)
//   is taken. Once a component exists under no name, the rest is kept as written.
// - A trailing separator is kept, so "dir\" still names a folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ke::win32 {

std::string ToNativePath(std::string_view windowsPath);
std::string ToNativePath(std::wstring_view windowsPath);

// The path every name as written gives: what ToNativePath returns whenever that path exists,
// so a call that tries it first and resolves only when the call fails saves the look-up. nullopt
// where it cannot stand for the resolved path ("..", no component). When the call fails,
// ToNativePath of this text resolves it as ToNativePath(windowsPath) would, without converting
// the wide text a second time.
std::optional<std::string> ToNativePathAsWritten(std::wstring_view windowsPath);

// Resolves the folder part as ToNativePath does but keeps the last component exactly as
// written: the form for names that are about to be created.
std::string ToNativePathForCreate(std::string_view windowsPath);
std::string ToNativePathForCreate(std::wstring_view windowsPath);

// A Linux path in the Windows shape the system works with ('/' becomes '\').
std::wstring FromNativePath(std::string_view nativePath);

// Name order of every listing: ASCII lower-case fold first, then ordinal.
bool NameOrderLess(std::string_view a, std::string_view b);

}  // namespace ke::win32
