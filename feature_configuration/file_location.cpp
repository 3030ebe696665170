/*
 * Reduces a path text or file URL to a file path, and from there to a native path; other URLs give
 * nullopt.
 */
#include "feature_configuration/file_location.h"

#include "platform/win32/file_url.h"
#include "platform/win32/native_path.h"
#include "platform/win32/path_text.h"

namespace ke::configuration {

std::optional<std::wstring> FilePathOf(std::wstring_view pathOrUrl) {
    std::wstring text(pathOrUrl);
    // Tested before PathIsURLW, which accepts file URLs as well and would turn them away.
    if (win32::UrlIsFileUrlW(text.c_str()))
        return win32::PathFromFileUrl(text);
    if (win32::PathIsURLW(text.c_str()))
        return std::nullopt;
    return text;
}

std::optional<std::string> NativeFileOf(std::wstring_view pathOrUrl) {
    const std::optional<std::wstring> path = FilePathOf(pathOrUrl);
    if (!path)
        return std::nullopt;
    return win32::ToNativePath(*path);
}

}  // namespace ke::configuration
