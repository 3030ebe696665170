/*
 * Appends files through the shared helper, which asks each item for IKeVelmFile and stores the
 * pointer it gets back.
 */
#include "feature_omrikdeliverymarkuplanguage/velm_file_list.h"

#include "feature_omrikdeliverymarkuplanguage/list_items.h"
#include "ke_common/log/function_trace.h"

namespace ke::markup {

CVelmFileList::CVelmFileList() {
    CFunctionTrace trace("CVelmFileList::CVelmFileList", GetLogWrapper());
}

HRESULT CVelmFileList::Add(IKeVelmFile* item) {
    return AppendListItem<IKeVelmFile>(*this, m_coll, item);
}

}  // namespace ke::markup
