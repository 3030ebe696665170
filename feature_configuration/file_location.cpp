/*
 * Turns a path text or URL into the native file path it names. File URLs are tested first, because
 * the general URL test that follows refuses whatever is still a URL.
 */
#include "feature_configuration/file_location.h"

#include "platform/win32/file_url.h"
#include "platform/win32/native_path.h"
#include "platform/win32/path_text.h"

namespace ke::configuration {

std::optional<std::string> NativeFileOf(std::wstring_view pathOrUrl) {
    const std::wstring text(pathOrUrl);
    if (win32::UrlIsFileUrlW(text.c_str())) {
        const std::optional<std::wstring> path = win32::PathFromFileUrl(text);
        if (!path)
            return std::nullopt;
        return win32::ToNativePath(*path);
    }
    if (win32::PathIsURLW(text.c_str()))
        return std::nullopt;
    return win32::ToNativePath(text);
}

}  // namespace ke::configuration
