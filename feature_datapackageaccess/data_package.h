// CDataPackage (coclass KeDataPackage): one data package as data package access hands it to
// its clients: the package folder, the product's TypeDesignator (kept in upper case), the
// format (1 a plain XML package, 2 a packing-list package) and what loading put into it. Data
// package access fills it through the setters below; clients only read it.
//
// For a packing-list package the product configuration is a cache: built from the variant
// configuration on the first request and kept until ClearConfigurations.
//
// Threads: free-threaded. One lock guards every member, so a getter never reads a member while
// a setter replaces it, and concurrent first requests build the product configuration once.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "feature_datapackageaccess/own_objects.h"
#include "feature_datapackageaccess/variant_configuration.h"
#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_ptr.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/data_package.h"
#include "typelib/ids.h"

namespace ke::datapackage {

class CDataPackage
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CDataPackage, &CLSID_KeDataPackage>,
      public ISupportErrorInfoImpl<&IID_IKeDataPackage>,
      public COxletFeatureLite<CDataPackage>,
      public IDispatchImpl<IKeDataPackage, &IID_IKeDataPackage, &LIBID_KeFrameworkLib, 1, 0>,
      public IDispatchImpl<IKeDataPackage2, &IID_IKeDataPackage2, &LIBID_KeFrameworkLib, 1, 0> {
public:
    BEGIN_COM_MAP(CDataPackage)
    COM_INTERFACE_ENTRY(IKeDataPackage)
    COM_INTERFACE_ENTRY2(IDispatch, IKeDataPackage)
    COM_INTERFACE_ENTRY(IKeDataPackage2)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    COM_INTERFACE_ENTRY_FUNC(kDataPackageIdentity, AnswerOwnIdentity<CDataPackage>)
    END_COM_MAP()

    static constexpr LONG kPlainXmlFormat = 1;
    static constexpr LONG kPackingListFormat = 2;

    void FinalRelease();

    // Null while unset.
    STDMETHOD(get_TypeDesignator)(BSTR* typeDesignator) override;
    // The empty text while unset.
    STDMETHOD(get_Directory)(BSTR* directory) override;
    STDMETHOD(get_Format)(LONG* format) override;
    // Format 1: the product configuration, 0x840E080A without one. Any other format: built
    // from the variant configuration (0x840E0808 without one) on the first request; a failed
    // build passes its code on and keeps nothing.
    STDMETHOD(get_ProductConfiguration)(IKeConfiguration** configuration) override;
    // Format 1: 0x840E0802. Otherwise 0x840E0808 / 0x840E0803 while unset.
    STDMETHOD(get_VariantConfiguration)(IKeVariantConfiguration** variant) override;
    STDMETHOD(get_Variants)(IKeVariants** variants) override;
    STDMETHOD(get_DeliveryMarkup)(IKeVelmList** markup) override;

    void SetFormat(LONG format);
    // A copy of the text (null stays null), upper-cased.
    void SetTypeDesignator(BSTR text);
    // The text, upper-cased (never null).
    void SetTypeDesignator(std::wstring_view text);
    void SetDirectory(std::wstring folder);
    void SetProductConfiguration(IKeConfiguration* configuration);
    // Only the library's own configurations: the product configuration is built from them.
    void SetVariantConfiguration(CKeVariantConfiguration* configuration);
    void SetVariants(IKeVariants* variants);
    void SetDeliveryMarkup(IKeVelmList* markup);
    // Drops the product configuration, then the variant configuration.
    void ClearConfigurations();

private:
    // Upper-cases the text and keeps it.
    void StoreTypeDesignator(CComBSTR text);
    // A member of packing-list packages: 0x840E0802 for a plain package, `missing` while unset.
    template <class Member, class I>
    HRESULT HandOutPackingListMember(const char* method, const CComPtr<Member>& member,
                                     HRESULT missing, I** out) noexcept;

    std::mutex lock_;
    std::wstring directory_;
    CComBSTR typeDesignator_;
    LONG format_ = kPlainXmlFormat;
    CComPtr<IKeConfiguration> productConfiguration_;
    CComPtr<CKeVariantConfiguration> variantConfiguration_;
    CComPtr<IKeVariants> variants_;
    CComPtr<IKeVelmList> deliveryMarkup_;
};

}  // namespace ke::datapackage
