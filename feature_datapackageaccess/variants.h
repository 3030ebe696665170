// CKeVariants (coclass KeVariants): the variants of a packing-list package, in the order they
// were added. It has no broker and writes no log lines. Data package access fills it before
// handing it out, so Item, Count and _NewEnum take no lock.
#pragma once

#include "ke_common/collections/interface_collection.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/data_package.h"
#include "typelib/ids.h"

namespace ke::datapackage {

class CKeVariants : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CKeVariants, &CLSID_KeVariants>,
                    public ISupportErrorInfoImpl<&IID_IKeVariants>,
                    public IInterfaceCollectionImpl<IKeVariants, IKeVariant> {
public:
    BEGIN_COM_MAP(CKeVariants)
    COM_INTERFACE_ENTRY(IKeVariants)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // Appends the variant with a reference added.
    HRESULT Add(IKeVariant* variant) {
        m_coll.emplace_back(variant);
        return S_OK;
    }
};

}  // namespace ke::datapackage

using ke::datapackage::CKeVariants;
