/*
 * Accepts a new name only when it is non-empty and has no listed character.
 */
#include "feature_configuration/element_name.h"

namespace ke::configuration {

bool IsAcceptableNewName(std::wstring_view name) noexcept {
    return !name.empty() && name.find_first_of(L"\\:*?\"<>|+/") == std::wstring_view::npos;
}

}  // namespace ke::configuration
