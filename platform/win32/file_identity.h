// Which file or folder a path names, independent of the path: the volume and the file's index
// on it (the volume serial number and file index of the Windows file information). Two paths
// name the same file or folder when their identities are equal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ke::win32 {

struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

// nullopt with the last error set when the path names nothing (symbolic links are followed).
std::optional<FileIdentity> GetFileIdentity(std::string_view windowsPath);
std::optional<FileIdentity> GetFileIdentity(std::wstring_view windowsPath);

// The last component of an existing path as the disk stores it (its case may differ from the
// path's); nullopt with the last error set when the path names nothing.
std::optional<std::wstring> GetStoredName(std::wstring_view windowsPath);

}  // namespace ke::win32
