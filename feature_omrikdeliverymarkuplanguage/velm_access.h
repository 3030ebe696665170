// CVelmAccess (coclass KeVelmAccess): finds every delivery markup file (*.velm) in a folder and
// in all folders below it, keeps the paths that pass the path filter, loads each as a root
// entry and returns the entries as one list. Clients create it directly; data package access
// creates one per package folder.
//
// The object keeps nothing between calls (each call builds a new list), so calls may run
// concurrently; the configuration documents lock themselves. The list is handed out only when
// the whole search succeeded: a failed call leaves the out pointer null.
#pragma once

#include <functional>
#include <string>

#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/delivery_markup.h"
#include "typelib/ids.h"

namespace ke::markup {

class CVelmAccess
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CVelmAccess, &CLSID_KeVelmAccess>,
      public ISupportErrorInfoImpl<&IID_IKeVelmAccess, &IID_IKeVelmAccess2>,
      public COxletFeatureLite<CVelmAccess>,
      public IDispatchImpl<IKeVelmAccess2, &IID_IKeVelmAccess2, &LIBID_KeFrameworkLib, 1, 0> {
public:
    BEGIN_COM_MAP(CVelmAccess)
    COM_INTERFACE_ENTRY(IKeVelmAccess2)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    CVelmAccess();

    // Narrow texts: the folder is taken as the thread's ANSI text, and the filter is applied
    // to each path's narrow form, counting bytes. 0x840E3000 without a folder.
    STDMETHOD(GetVelmList)(LPCSTR folder, LPCSTR filter, IKeVelmList** list) override;
    // The same with wide texts. Entries of sub-folders come before those of their parents.
    // Without any markup file the result is an empty list, also without a broker; otherwise
    // the broker is needed (0x840E0005) and the first file that cannot be opened, has no
    // dml:Velm root or fails to load ends the call with its failure.
    STDMETHOD(GetVelmList2)(BSTR folder, BSTR filter, IKeVelmList** list) override;

private:
    using PathFilter = std::function<bool(const std::wstring& path)>;
    HRESULT Search(const std::wstring& folder, const PathFilter& passes, IKeVelmList** list);
};

}  // namespace ke::markup

using ke::markup::CVelmAccess;
