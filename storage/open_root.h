// The root storage that the factories hand out, of either form.
#pragma once

#include <string>

#include "ke_common/errors/error_info.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/com_object.h"
#include "storage/canonical_path.h"
#include "storage/ke_storage.h"
#include "storage/storage_hresults.h"

namespace ke::storage {

// A new root storage of class Form bound to path, its tree marked as written to when written
// is set and logging to `log` (may be null). A path whose canonical form names no file below
// the file system's root gives 0x840E0902 with path (and error information). Throws when the
// object cannot be made.
template <class Form>
HRESULT OpenRoot(const std::wstring& path, bool written, IStorage** out,
                 IKeDiagnosticLogWrite* log = nullptr) {
    if (!IsUsableRootPath(CanonicalizePath(path)))
        return MakeHr(KE_E_STG_PATH_NOT_FOUND, path);
    CComPtr<CComObject<Form>> root;
    KE_THROW_IF_FAILED(atl::CreateObject<Form>(root));
    root->Initialize(path);
    if (written)
        root->Tree()->written.store(true);
    root->Tree()->log = log;
    *out = static_cast<IStorage*>(root.Detach());
    return S_OK;
}

}  // namespace ke::storage
