/*
 * Refuses names that leave the folder, and empty ones, which name no file.
 */
#include "feature_filepackage/package_names.h"

#include "platform/win32/path_text.h"

namespace ke::filepackage {

bool StaysInsideFolder(std::wstring_view name) noexcept {
    return !name.empty() && win32::PathStaysInFolder(name);
}

}  // namespace ke::filepackage
