// New, empty configuration files: an XML declaration and an empty document element.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/hresult.h"

namespace ke::configuration {

// Creates every missing folder of an absolute path (one that starts with a single separator),
// outermost first; the last component, the file name, is never made a folder. A relative or
// network path gets no folders. E_FAIL when a folder cannot be made. The folders made are
// appended to `created` when given, outermost first.
HRESULT CreateParentFolders(std::wstring_view path, std::vector<std::wstring>* created = nullptr);

// Removes the folders that CreateParentFolders made, innermost first, as far as they are empty.
void RemoveCreatedFolders(const std::vector<std::wstring>& created);

// Writes, as a new file (an existing one is never replaced), exactly
//   <?xml version="1.0" encoding="UTF-8"?>CR LF<root>CR LF</root>
// with the root name in UTF-8 and no line end after the closing tag. The file appears whole or
// not at all. 0x840E0703 when a folder or the content cannot be written, 0x840E0708 when the
// file cannot be created. The folders made on the way are appended to `createdFolders`.
HRESULT WriteEmptyConfigurationFile(std::wstring_view path, std::wstring_view rootName,
                                    std::vector<std::wstring>* createdFolders = nullptr);

}  // namespace ke::configuration
