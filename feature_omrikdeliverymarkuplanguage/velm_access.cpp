#include "feature_omrikdeliverymarkuplanguage/velm_access.h"

#include "feature_omrikdeliverymarkuplanguage/found_markup.h"
#include "feature_omrikdeliverymarkuplanguage/markup_hresults.h"
#include "feature_omrikdeliverymarkuplanguage/markup_paths.h"
#include "feature_omrikdeliverymarkuplanguage/root_velm.h"
#include "feature_omrikdeliverymarkuplanguage/velm_list.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/objects/broker_framework.h"
#include "ke_common/objects/new_object.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_text.h"
#include "platform/win32/codepage.h"

namespace ke::markup {

CVelmAccess::CVelmAccess() {
    // Nothing is attached to a new object's log client yet, so these two lines are dropped.
    CFunctionTrace trace("CVelmAccess::CVelmAccess", GetLogWrapper());
}

STDMETHODIMP CVelmAccess::GetVelmList(LPCSTR folder, LPCSTR filter, IKeVelmList** list) try {
    if (!folder)
        return Error(KE_E_VELM_MISSING_ARGUMENT);
    if (!list)
        return MakeHr(E_POINTER);
    *list = nullptr;
    const std::string narrowFilter = filter ? filter : "";
    return Search(
        win32::Utf8ToWide(folder),
        [&](const std::wstring& path) {
            return PassesPathFilter(win32::WideToUtf8(path), narrowFilter);
        },
        list);
}
KE_CATCH_RETURN()

STDMETHODIMP CVelmAccess::GetVelmList2(BSTR folder, BSTR filter, IKeVelmList** list) try {
    if (!folder)
        return Error(KE_E_VELM_MISSING_ARGUMENT);
    if (!list)
        return MakeHr(E_POINTER);
    *list = nullptr;
    return Search(
        std::wstring(atl::BstrView(folder)),
        [&](const std::wstring& path) { return PassesPathFilter(path, atl::BstrView(filter)); },
        list);
}
KE_CATCH_RETURN()

HRESULT CVelmAccess::Search(const std::wstring& folder, const PathFilter& passes,
                            IKeVelmList** out) {
    const std::vector<std::wstring> paths = MarkupFilesBelow(folder);
    if (paths.empty())
        return NewChild<CVelmList, IKeVelmList>(nullptr)->QueryInterface(out);

    ISubsystemAccess* broker = GetSubsystemAccess();
    CComPtr<IKeConfigurationAccess2> access = BrokerConfigurationAccess<IKeFramework8>(broker);
    // Built whole before it is handed out: a failing file leaves the caller with nothing.
    CComPtr<CVelmList> list = NewChild<CVelmList, IKeVelmList>(broker);
    for (const std::wstring& path : paths) {
        if (!passes(path))
            continue;
        CComPtr<CRootVelm> entry = NewChild<CRootVelm, IKeVelm>(broker);
        CComPtr<IKeConfiguration> document;
        KE_THROW_IF_FAILED(OpenFoundFile(access, folder, path, &document));
        CComPtr<IKeConfiguration> root;
        KE_THROW_IF_FAILED(document->GetNode(CComBSTR(L"/dml:Velm"), &root));
        KE_THROW_IF_FAILED(entry->LoadConfiguration(path, root));
        KE_THROW_IF_FAILED(list->Add(entry));
    }
    return list->QueryInterface(out);
}

}  // namespace ke::markup
