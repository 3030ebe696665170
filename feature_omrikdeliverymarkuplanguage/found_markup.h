// The markup files a search finds below a folder, and the open of each found file: the name was
// listed by the search, and until it is opened it may be replaced by a link leading out of the
// folder or by something that is no file.
#pragma once

#include <string>
#include <vector>

#include "typelib/configuration.h"

namespace ke::markup {

// Every *.velm below the folder and in it, in the reader's order: sub-folders before their
// parents (post-order), each folder's files in listing order.
std::vector<std::wstring> MarkupFilesBelow(const std::wstring& folder);

// The document of path, a file found below folder, opened beneath that folder: what
// GetConfiguration(path) of access answers, except that a name leading out of the folder, or
// one that is no regular file, answers as a file that cannot be read.
HRESULT OpenFoundFile(IKeConfigurationAccess2* access, const std::wstring& folder,
                      const std::wstring& path, IKeConfiguration** document);

}  // namespace ke::markup
