/*
 * Cuts a markup file's path down to its folder and leaves the rest to the base loader, which hands
 * that same folder to nested entries and files.
 */
#include "feature_omrikdeliverymarkuplanguage/root_velm.h"

#include "feature_omrikdeliverymarkuplanguage/markup_hresults.h"
#include "feature_omrikdeliverymarkuplanguage/markup_paths.h"
#include "ke_common/errors/method_boundary.h"

namespace ke::markup {

HRESULT CRootVelm::LoadConfiguration(std::wstring path, IKeConfiguration* node) noexcept try {
    if (!node)
        return Error(KE_E_VELM_NO_ELEMENT);
    return CVelm::LoadConfiguration(MarkupFolderOf(path), node);
}
KE_CATCH_RETURN()

}  // namespace ke::markup
