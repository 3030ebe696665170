// The connection point of data package access for _IKeDataPackageEvents and its three fire
// operations. Each reads the number of sink slots once, takes one sink at a time under the
// connection point's lock and calls its Invoke without any lock, on the firing thread; a sink
// that fails does not stop the others. Each returns the last sink's result, S_OK when no sink
// was called. A text that cannot be copied throws std::bad_alloc to the firing code.
#pragma once

#include <new>

#include "platform/atl/com_variant.h"
#include "platform/atl/connection_point.h"
#include "typelib/data_package_selection.h"

namespace ke::datapackage {

template <class T>
class CProxy_IKeDataPackageEvents : public IConnectionPointImpl<T, &DIID__IKeDataPackageEvents> {
public:
    // DISPID 1: the package as VT_DISPATCH (null for a dropped package).
    HRESULT Fire_DataPackageSelected(IKeDataPackage* package) {
        return FireObject(DISPID_DataPackageSelected, package);
    }
    // DISPID 2: the collection of the candidate packages.
    HRESULT Fire_SeveralDataPackagesFound(IKeDataPackages* packages) {
        return FireObject(DISPID_SeveralDataPackagesFound, packages);
    }
    // DISPID 3: TypeDesignator first, ProductCode second (reversed in the argument array).
    HRESULT Fire_NoDataPackageFound(BSTR typeDesignator, BSTR productCode) {
        CComVariant reversed[2] = {CopyText(productCode), CopyText(typeDesignator)};
        return this->FireEvent(DISPID_NoDataPackageFound, reversed, 2);
    }

private:
    HRESULT FireObject(DISPID id, IDispatch* object) {
        CComVariant argument(object);
        return this->FireEvent(id, &argument, 1);
    }
    // A null text stays null; a copy that fails is out of memory.
    static CComVariant CopyText(BSTR text) {
        CComVariant value;
        value.vt = VT_BSTR;
        value.bstrVal = nullptr;
        if (text) {
            value.bstrVal = SysAllocStringLen(text, SysStringLen(text));
            if (!value.bstrVal)
                throw std::bad_alloc();
        }
        return value;
    }
};

}  // namespace ke::datapackage

using ke::datapackage::CProxy_IKeDataPackageEvents;
