// CKeDataPackages (coclass KeDataPackages): a list of data packages as data package access
// hands it out (GetListOfDataPackages, the event of several candidates). It has no broker and
// writes no log lines. Data package access fills and sorts it before handing it out, so Item,
// Count and _NewEnum take no lock.
#pragma once

#include <cstddef>

#include "ke_common/collections/interface_collection.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/data_package_selection.h"
#include "typelib/ids.h"

namespace ke::datapackage {

class CKeDataPackages : public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<CKeDataPackages, &CLSID_KeDataPackages>,
                        public ISupportErrorInfoImpl<&IID_IKeDataPackages>,
                        public IInterfaceCollectionImpl<IKeDataPackages, IKeDataPackage> {
public:
    BEGIN_COM_MAP(CKeDataPackages)
    COM_INTERFACE_ENTRY(IKeDataPackages)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // Appends the package with a reference added.
    HRESULT Add(IKeDataPackage* package) {
        m_coll.emplace_back(package);
        return S_OK;
    }
    void Reserve(std::size_t count) { m_coll.reserve(count); }
    // Orders the packages by TypeDesignator (LessByTypeDesignator); packages of one
    // TypeDesignator come in no defined order.
    void SortByTypeDesignator();
};

// True when a's TypeDesignator sorts before b's by VarBstrCmp (user locale, no flags); a
// TypeDesignator that cannot be read counts as null.
bool LessByTypeDesignator(IKeDataPackage* a, IKeDataPackage* b);

}  // namespace ke::datapackage
