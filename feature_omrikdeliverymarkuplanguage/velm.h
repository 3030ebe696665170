// CVelm (coclass KeVelm): one delivery entry, the root element of a markup file or a nested
// Velm element, with its name, type, element, listed files and nested entries.
//
// An entry is filled once by LoadConfiguration, before the search hands it out, and only read
// afterwards; so it takes no lock. A client-created entry is never loaded: its name, type and
// element fail with 0x840E0003 and its lists answer S_FALSE.
#pragma once

#include <string>

#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/com_ptr.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/delivery_markup.h"
#include "typelib/ids.h"

namespace ke::markup {

class CVelm : public CComObjectRootEx<CComMultiThreadModel>,
              public CComCoClass<CVelm, &CLSID_KeVelm>,
              public ISupportErrorInfoImpl<&IID_IKeVelm>,
              public COxletFeatureLite<CVelm>,
              public IDispatchImpl<IKeVelm, &IID_IKeVelm, &LIBID_KeFrameworkLib, 1, 0> {
public:
    BEGIN_COM_MAP(CVelm)
    COM_INTERFACE_ENTRY(IKeVelm)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    // Description/ReleaseName and Description/VelmType; a failure of the element's GetString
    // is returned.
    STDMETHOD(get_Name)(BSTR* name) override;
    STDMETHOD(get_TypeStr)(BSTR* type) override;
    STDMETHOD(get_Configuration)(IKeConfiguration** configuration) override;
    STDMETHOD(get_VelmList)(IKeVelmList** list) override;
    STDMETHOD(get_FileList)(IKeVelmFileList** list) override;

    // Keeps the element and the folder of the root markup file, then reads the files of
    // FileList/File and the nested entries of FileList/Velm, each resolved against that same
    // folder; an element that fails to load is left out, its siblings stay. 0x840E0705 without
    // an element.
    virtual HRESULT LoadConfiguration(std::wstring folder, IKeConfiguration* node) noexcept;

private:
    CComPtr<IKeConfiguration> node_;
    std::wstring folder_;
    CComPtr<IKeVelmList> entries_;
    CComPtr<IKeVelmFileList> files_;
};

}  // namespace ke::markup

using ke::markup::CVelm;
