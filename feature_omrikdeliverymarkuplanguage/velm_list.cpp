#include "feature_omrikdeliverymarkuplanguage/velm_list.h"

#include "feature_omrikdeliverymarkuplanguage/list_items.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/objects/new_object.h"
#include "platform/atl/com_bstr.h"

namespace ke::markup {

namespace {

// Appends the matching entries of `entries` and, after each entry, those below it.
void CollectByType(CVelmList& found, IKeVelmList* entries, BSTR type) {
    LONG count = 0;
    KE_THROW_IF_FAILED(entries->get_Count(&count));
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IKeVelm> entry;
        KE_THROW_IF_FAILED(entries->get_Item(i, &entry));
        CComBSTR entryType;
        // An entry without a type has the empty type; its failure is not passed on.
        entry->get_TypeStr(&entryType);
        if (VarBstrCmp(entryType, type, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ)
            KE_THROW_IF_FAILED(found.Add(entry));
        CComPtr<IKeVelmList> nested;
        if (entry->get_VelmList(&nested) == S_OK && nested)
            CollectByType(found, nested, type);
    }
}

}  // namespace

STDMETHODIMP CVelmList::FindByType(BSTR type, IKeVelmList** list) try {
    if (!list)
        return MakeHr(E_POINTER);
    *list = nullptr;
    CComPtr<CVelmList> found = NewChild<CVelmList, IKeVelmList>(PeekSubsystemAccess());
    CollectByType(*found, this, type);
    return found->QueryInterface(list);
}
KE_CATCH_RETURN()

HRESULT CVelmList::Add(IKeVelm* item) {
    return AppendListItem<IKeVelm>(*this, m_coll, item);
}

}  // namespace ke::markup
