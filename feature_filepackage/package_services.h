// What file packages read through: the text of a configuration element, the zip storage
// factory of the framework the broker hands out (IKeFramework6 slot 11) and streams over
// content read already. Failures throw: a failed HRESULT as Zor::CHrException with the
// location, its error information left as the callee set it.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/atl/com_ptr.h"
#include "platform/com/storage.h"
#include "platform/win32/confined_file.h"
#include "typelib/configuration.h"
#include "typelib/subsystem_access.h"

namespace ke::filepackage {

// The text that GetString gives at `path` (an empty text for a null one).
std::wstring ConfigurationText(IKeConfiguration* node, const wchar_t* path);

// The archive at `path` as a new root storage (the factory's Open with mode 0).
CComPtr<IStorage> OpenPackageArchive(ISubsystemAccess* broker, const std::wstring& path);

// The archive changed (another file renamed over it or written in place) while an entry was read
// from it.
class ArchiveChanged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A new stream over the entry `entry` of the archive opened already (at `path`), read from that
// descriptor, never from the path again. A missing entry throws STG_E_FILENOTFOUND, one larger
// than a stream holds STG_E_INSUFFICIENTMEMORY with its size and the limit; the engine's failures
// throw storage::ZipError, a changed archive ArchiveChanged.
CComPtr<IStream> StreamOverArchiveEntry(const win32::ConfinedFile& archive,
                                        const std::wstring& path, const std::wstring& entry);

// A new stream that serves `content` as the content of the file at `path` (read already).
CComPtr<IStream> StreamOverContent(const std::wstring& path, std::vector<std::uint8_t> content);

}  // namespace ke::filepackage
