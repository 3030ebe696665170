#include "feature_omrikdeliverymarkuplanguage/velm.h"

#include "feature_omrikdeliverymarkuplanguage/element_getters.h"
#include "feature_omrikdeliverymarkuplanguage/markup_hresults.h"
#include "feature_omrikdeliverymarkuplanguage/velm_file.h"
#include "feature_omrikdeliverymarkuplanguage/velm_file_list.h"
#include "feature_omrikdeliverymarkuplanguage/velm_list.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/objects/new_object.h"
#include "platform/atl/com_bstr.h"

namespace ke::markup {

namespace {

// Builds the list of one kind of child element: one Item per node that loads, in node order.
// Without a node list (the selection found nothing) the list is empty and gets no broker;
// otherwise the list and every item are handed the entry's broker, which must be there.
template <class List, class ListInterface, class Item, class ItemInterface>
CComPtr<ListInterface> BuildList(const ISetSubsystemAccessImpl& entry, IKeConfigurationNodes* nodes,
                                 const std::wstring& folder) {
    if (!nodes)
        return CComPtr<ListInterface>(NewChild<List, ListInterface>(nullptr));
    LONG count = 0;
    KE_THROW_IF_FAILED(nodes->get_Count(&count));
    ISubsystemAccess* broker = entry.GetSubsystemAccess();
    CComPtr<List> list = NewChild<List, ListInterface>(broker);
    for (LONG i = 0; i < count; ++i) {
        CComPtr<Item> item = NewChild<Item, ItemInterface>(broker);
        CComPtr<IKeConfiguration> node;
        // A node that cannot be had makes its item fail to load, which only drops the item.
        nodes->get_Item(i, &node);
        if (item->LoadConfiguration(folder, node) == S_OK)
            KE_THROW_IF_FAILED(list->Add(item));
    }
    return CComPtr<ListInterface>(list);
}

// The nodes a child path selects, or none: a selection that finds nothing is no failure here.
CComPtr<IKeConfigurationNodes> SelectChildren(IKeConfiguration* node, const wchar_t* path) {
    CComPtr<IKeConfigurationNodes> nodes;
    node->GetNodes(CComBSTR(path), &nodes);
    return nodes;
}

}  // namespace

STDMETHODIMP CVelm::get_Name(BSTR* name) try {
    CFunctionTrace trace("CVelm::get_Name", GetLogWrapper());
    return ElementText(*this, node_, L"Description/ReleaseName", name);
}
KE_CATCH_RETURN()

STDMETHODIMP CVelm::get_TypeStr(BSTR* type) try {
    CFunctionTrace trace("CVelm::get_TypeStr", GetLogWrapper());
    return ElementText(*this, node_, L"Description/VelmType", type);
}
KE_CATCH_RETURN()

STDMETHODIMP CVelm::get_Configuration(IKeConfiguration** configuration) try {
    CFunctionTrace trace("CVelm::get_Configuration", GetLogWrapper());
    return ElementItself(*this, node_, configuration);
}
KE_CATCH_RETURN()

STDMETHODIMP CVelm::get_VelmList(IKeVelmList** list) try {
    CFunctionTrace trace("CVelm::get_VelmList", GetLogWrapper());
    return HeldList(entries_, list);
}
KE_CATCH_RETURN()

STDMETHODIMP CVelm::get_FileList(IKeVelmFileList** list) try {
    CFunctionTrace trace("CVelm::get_FileList", GetLogWrapper());
    return HeldList(files_, list);
}
KE_CATCH_RETURN()

HRESULT CVelm::LoadConfiguration(std::wstring folder, IKeConfiguration* node) noexcept try {
    CFunctionTrace trace("CVelm::LoadConfiguration", GetLogWrapper());
    if (!node)
        return Error(KE_E_VELM_NO_ELEMENT);
    node_ = node;
    folder_ = std::move(folder);
    files_ = BuildList<CVelmFileList, IKeVelmFileList, CVelmFile, IKeVelmFile>(
        *this, SelectChildren(node_, L"FileList/File"), folder_);
    entries_ = BuildList<CVelmList, IKeVelmList, CVelm, IKeVelm>(
        *this, SelectChildren(node_, L"FileList/Velm"), folder_);
    return S_OK;
}
KE_CATCH_RETURN()

}  // namespace ke::markup
