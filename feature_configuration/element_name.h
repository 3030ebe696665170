// The names that the changing calls accept for new elements and attributes.
#pragma once

#include <string_view>

namespace ke::configuration {

// False for an empty name and for one holding any of \ : * ? " < > | + /. As the colon is
// among them, new names carry no namespace prefix; the DOM refuses other invalid names.
bool IsAcceptableNewName(std::wstring_view name) noexcept;

}  // namespace ke::configuration
