// Opening the DCP archives of a packing list and the sub-storages inside them.
//
// A DCP archive keeps a sub-storage either at its top level or in a folder named after the
// archive's file name without extension ("A.dcp" holds "K" or "A\K"). Archives are opened as
// zip storages and only read: an unmodified storage tree writes nothing back.
#pragma once

#include <string>

#include "ke_common/log/hesk_interface.h"
#include "platform/atl/com_ptr.h"
#include "platform/com/storage.h"
#include "typelib/storage_factories.h"

namespace ke::datapackage {

// The archive `folder` + `name` as a root storage. A missing file throws 0x840E0902 (with error
// information and a level-1 line through `log`); so does a name that leads out of the folder (a
// ".." climbing above it, a link that leaves it) and one that names no regular file.
CComPtr<IStorage> OpenDcpArchive(IKeZipStorage* zip, const std::wstring& folder,
                                 const std::wstring& name, IHeskInterface* log);
// The archive at a path the check resolved (see signature_files.h).
CComPtr<IStorage> OpenDcpArchive(IKeZipStorage* zip, const std::wstring& path);

// The sub-storage `location` of the archive, else `stem` + "\" + `location`; null when neither
// opens (not found, a name the storage refuses, or any other failure of the open).
CComPtr<IStorage> OpenDcpSubStorage(IStorage* archive, const std::wstring& archiveName,
                                    const std::wstring& location);

}  // namespace ke::datapackage
