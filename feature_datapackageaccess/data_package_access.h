// CDataPackageAccess: the data package access service (coclass KeDataPackageAccess). It keeps
// the search path, the automatic selection flag and the current data package, and selects the
// package for the product that the host's product-information feature reports: when the
// broker arrives, when the search path is set, when the client asks and when the product
// changes. Clients learn the outcome through _IKeDataPackageEvents and get_CurrentDataPackage.
// It checks the signatures of packing lists before a variant configuration is used; the text
// that the check leaves for its last failure stays until the next check.
//
// Threads: free-threaded. One recursive lock guards the selection state (current package, its
// object, package folder, search path, the flag, the last selection result and the cached
// outside objects); client calls and product events from the host's thread take it for the
// whole call, so they never race, and it is released while events are fired, so handlers may
// call back into the object from any thread. While a call or a product event fires to clients,
// the object holds a reference to itself: a handler may drop the last one its client held. A
// signature check builds its error text on its own and publishes it under a lock of its own
// when it ends.
//
// It listens to the host's product detection (advised when the broker arrives) and carries the
// connection client of its feature base (advised when the global connection is first asked
// for). FinalRelease closes both clients before any member goes, so an event that arrives on
// another thread meanwhile either finishes first or is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "crypto/rsa_verify.h"
#include "feature_datapackageaccess/data_package_events.h"
#include "feature_datapackageaccess/package_discovery.h"
#include "feature_datapackageaccess/packing_list_key.h"
#include "feature_datapackageaccess/product_detection_client.h"
#include "feature_datapackageaccess/selection_lock.h"
#include "feature_datapackageaccess/signature_check_result.h"
#include "feature_datapackageaccess/signature_files.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/co_class.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_map.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "storage/sa_dir_read.h"
#include "typelib/configuration.h"
#include "typelib/dispatch/data_package_selection.h"
#include "typelib/host_features.h"
#include "typelib/ids.h"

namespace ke::datapackage {

class CDataPackage;
class CKeVariantConfiguration;

class CDataPackageAccess
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CDataPackageAccess, &CLSID_KeDataPackageAccess>,
      public ISupportErrorInfo,
      public COxletFeature<CDataPackageAccess>,
      public IDispatchImpl<IKeDataPackageAccess, &IID_IKeDataPackageAccess, &LIBID_KeFrameworkLib>,
      public IConnectionPointContainerImpl<CDataPackageAccess>,
      public CProxy_IKeDataPackageEvents<CDataPackageAccess>,
      public IDispatchImpl<IKeDataPackageControl, &IID_IKeDataPackageControl,
                           &LIBID_KeFrameworkLib>,
      public CProductDetectionClientImpl<CDataPackageAccess>,
      public IDispatchImpl<IKeDataPackageControl2, &IID_IKeDataPackageControl2,
                           &LIBID_KeFrameworkLib> {
public:
    BEGIN_COM_MAP(CDataPackageAccess)
    COM_INTERFACE_ENTRY(IKeDataPackageAccess)
    COM_INTERFACE_ENTRY(IKeDataPackageControl)
    COM_INTERFACE_ENTRY2(IDispatch, IKeDataPackageAccess)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(IKeDataPackageControl2)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CDataPackageAccess)
    CONNECTION_POINT_ENTRY(DIID__IKeDataPackageEvents)
    END_CONNECTION_POINT_MAP()

    CDataPackageAccess();
    ~CDataPackageAccess() override;

    // S_OK for IKeDataPackageAccess and IKeDataPackageControl only.
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID iid) override;

    // IKeDataPackageAccess. Without a current package: null, and the last selection result
    // when a selection failed (reported, with the signature error text for 0x840E0812,
    // 0x840E0814 and 0x840E0819), S_OK when none did.
    STDMETHOD(get_CurrentDataPackage)(IKeDataPackage** package) override;

    // IKeDataPackageControl and IKeDataPackageControl2.
    // Stores the normalised search path (its existing folders as written, sorted and each once
    // without regard to case), drops the current package and selects anew, also for the same
    // value.
    STDMETHOD(put_SearchPath)(BSTR searchPath) override;
    STDMETHOD(get_SearchPath)(BSTR* searchPath) override;
    // Starts nothing; while off, only SelectVariantConfiguration selects.
    STDMETHOD(put_AutomaticSelection)(VARIANT_BOOL automatic) override;
    STDMETHOD(get_AutomaticSelection)(VARIANT_BOOL* automatic) override;
    // One selection, also while automatic selection is off; its outcome is told by the events.
    STDMETHOD(SelectVariantConfiguration)() override;
    // The explicit choices (variant_configuration_choice.cpp): the packing list's signatures
    // are checked first; then the package becomes current, automatic selection goes off, the
    // product-detection control is told the product and DISPID 1 is fired. SetVariantConfiguration
    // takes only packages and configurations of this library (E_INVALIDARG otherwise).
    STDMETHOD(SetVariantConfiguration)
    (IKeDataPackage* package, IKeVariantConfiguration* configuration) override;
    STDMETHOD(LoadVariantConfiguration)(BSTR packingListPath) override;
    // One package per package folder of the search path, sorted by TypeDesignator
    // (data_package_list.cpp); 0x840E080E for an empty search path.
    STDMETHOD(GetListOfDataPackages)(IKeDataPackages** packages) override;
    // Two variant version texts, cleaned, compared as texts without regard to ASCII case
    // (newest_variant_version.cpp).
    STDMETHOD(CompareVersions)(BSTR first, BSTR second, LONG* result) override;

    // The product-detection and connection clients (data_package_access_clients.cpp).
    // Advises the product-detection events and makes the first selection; a failure is
    // reported and ends the initialisation.
    void OnFeatureInitialize() override;
    void FinalRelease();
    void OnProductDetectionProductInformationChangeStarted(bool, bool, bool, LONG, LONG) override;
    // A product change (data_package_selection.cpp): with the second flag, or without a
    // current package, a new selection; otherwise a packing-list package whose configuration
    // has another ProductCode chooses its variant configuration anew.
    void OnProductDetectionProductInformationChanged(bool flag1, bool newSelection, bool flag3,
                                                     LONG value1, LONG value2) override;
    // The global connection's name, empty when the chain to it lacks an interface or its last
    // calls fail (a level-2 line says why); the broker's and the features' failures are thrown.
    std::string GetGlobalConnection();

    // The packing-list signature check (signature_check.cpp). The result number of
    // signature_check_result.h; never throws: whatever breaks the check off is reported (error
    // information and a log line) and gives 9.
    // `verified`, when given, receives what a passing check read (null after a failed one).
    SignatureCheckResult PerformSignatureCheck(
        const std::wstring& packingListPath,
        std::shared_ptr<const Verified>* verified = nullptr) noexcept;
    // The HRESULT of the check's result; sets no error information of its own.
    HRESULT PerformSignatureCheck2(const std::wstring& packingListPath,
                                   std::shared_ptr<const Verified>* verified = nullptr) noexcept;
    // Two characters per byte, positions 0, 2, ... below length. Only "0123456789ABCDEF" count:
    // any other character (lower-case digits too) adds nothing and does not shift the byte.
    void HexStringToByteArray(const char* hex, std::uint8_t* out, std::size_t length) noexcept;
    // The quoted names of the signed files that are missing on disk, joined by ",". Reads the
    // packing list through the framework's configuration access; its failures are thrown.
    std::wstring GetSignedFileNames(const std::wstring& packingListPath);

    // The text that the last check left: the quoted names of the files it failed on.
    std::wstring GetSignatureErrorText() const;
    // Why the last check had no usable key (naming the setting and the settings file); empty
    // when it had one.
    std::string GetSignatureKeyProblem() const;

    // One selection (data_package_selection.cpp); never fails: whatever ends it is reported
    // and recorded as the last selection result.
    void StartSelectingDataPackage() noexcept;

private:
    using PackageObject = CDataPackage;

    // A reference to the object itself while it calls out: a handler may release the last one
    // that its client held, and the object must outlive the call that fired to it. Null once the
    // last reference is gone (an event that races with the object's end).
    CComPtr<IUnknown> HoldSelf() noexcept;
    // body() as a method body that fires events: run with the object held, its exceptions mapped
    // while it is still held.
    template <class Body>
    HRESULT WhileHeld(Body&& body) noexcept {
        const CComPtr<IUnknown> self = HoldSelf();
        try {
            return body();
        }
        KE_CATCH_RETURN()
    }

    // The outside objects (data_package_access.cpp); failures are thrown. The product
    // information is fetched anew for every call.
    CComPtr<IProductInformation> GetProductInformation();
    CComPtr<IProductDetectionControl> GetProductDetectionControl();
    CComPtr<IKeConfigurationAccess2> GetConfigurationAccess();

    // The current package and its object, replaced together.
    void SetCurrentPackage(IKeDataPackage* package, PackageObject* object) noexcept;
    void ReleaseCurrentPackage() noexcept;
    // A road that drops the current package answers for itself: nothing has failed so far.
    void DropCurrentPackage() noexcept;
    // The rest of a road after DropCurrentPackage: a failure is its outcome, recorded as the
    // last selection result, reported and returned.
    template <class Rest>
    HRESULT AfterDrop(Rest&& rest) noexcept {
        try {
            rest();
            return S_OK;
        } catch (...) {
            return m_lastSelectionResult = HrFromCurrentException(GetLogWrapper());
        }
    }
    // Records hr as the last selection result and reports it (error information, a log line).
    void RecordSelectionResult(HRESULT hr) noexcept;
    // Reports hr; a signature check's verdict as ReportSignatureVerdict does.
    HRESULT ReportSelectionResult(HRESULT hr) noexcept;
    // Reports the verdict of the last signature check with the check's text as its insert when
    // there is one; when nothing verified because no usable key is set, the insert says so too.
    HRESULT ReportSignatureVerdict(HRESULT hr) noexcept;
    // The three events, fired with the selection lock released.
    void FireDataPackageSelected(IKeDataPackage* package);
    void FireSeveralDataPackagesFound(IKeDataPackages* packages);
    void FireNoDataPackageFound(BSTR typeDesignator, BSTR productCode);

    // The bodies of the two explicit choices (variant_configuration_choice.cpp).
    HRESULT LoadPackingListChoice(BSTR packingListPath);
    HRESULT SetConfigurationChoice(IKeDataPackage* package, IKeVariantConfiguration* configuration);
    // A choice that passed its check switches automatic selection off, and it stays off after
    // a requested selection in whose handler the choice was made.
    void SwitchOffForChoice() noexcept;

    // The selection road (data_package_selection.cpp).
    void ReadProduct(CComBSTR& typeDesignator, CComBSTR& productCode);
    bool FindDataPackageFolder(CComBSTR& typeDesignator, BSTR productCode);
    int CountDataPackageFolders(BSTR typeDesignator, std::wstring_view folderList);
    void SelectDataPackageFormat(BSTR typeDesignator, BSTR productCode);

    // The newest variant version of the name among the variants; records 0x840E0808 or the
    // failed signature check as the last selection result and drops the current package then.
    void SelectNewestVariantVersion(const std::string& name, IKeVariants* variants);
    static CComPtr<IKeVariant> FindVariantByName(const std::string& name, IKeVariants* variants);

    // Content loading (data_package_content.cpp). Strict: every failure of a configuration
    // document is thrown. Tolerant: a document that cannot be opened or merged is passed over.
    // The XML files are those of the package folder, as ListPackageFilesBelow gives them.
    void BuildXmlPackage(const PathList& files);
    void BuildXmlPackageFor(PackageObject& package, const PathList& files);
    CComPtr<IKeConfiguration> LoadProductConfiguration(const PathList& files, bool tolerant);
    // A ProductConfiguration file with the document opened to look at its root, which serves
    // as the first document of the merge.
    struct ProductConfigurationFile {
        std::wstring path;
        CComPtr<IKeConfiguration> document;
    };
    std::vector<ProductConfigurationFile> SelectProductConfigurationFiles(const PathList& files,
                                                                          bool tolerant);
    void BuildPackingListPackage(BSTR typeDesignator, BSTR productCode);
    CComPtr<IKeVariants> BuildVariants(PackageObject& package, const std::wstring& folder);
    void AttachDeliveryMarkup(PackageObject& package, const std::wstring& folder,
                              BSTR typeDesignator);

    // The list of packages (data_package_list.cpp).
    static CComPtr<IKeDataPackages> FilterDataPackagesByTypeDesignator(BSTR typeDesignator,
                                                                       IKeDataPackages* list);

    // The packing-list key from the settings, read anew for every check; without a usable one
    // nothing verifies and one level-1 log line names the setting.
    PackingListKey BuildSignatureKey();
    // The two forms of signature file; key null verifies nothing.
    int CheckSignatureList(const PackingList& list, const crypto::RsaPublicKeyRecord* key,
                           std::wstring& text, Verified& verified);
    int CheckRawSignature(const PackingList& list, const crypto::RsaPublicKeyRecord* key,
                          std::wstring& text, Verified& verified);
    // A DigitalSignature text of the list, decoded, over the bytes.
    bool VerifyDigits(const std::string& digits, const std::vector<std::uint8_t>& bytes,
                      const crypto::RsaPublicKeyRecord* key) noexcept;
    // The error text of an open failure: the refused name, or the signed files missing on disk.
    std::wstring OpenFailureText(const std::wstring& path, const std::wstring& refusedName);

    // The check's text and, when its key was unusable, why (published together).
    void SetSignatureErrorText(std::wstring text, std::string keyProblem = {}) noexcept;

    SelectionLock m_stateLock;
    CComPtr<IKeDataPackage> m_currentPackage;
    CComPtr<IProductInformation> m_productInformation;
    CComPtr<IKeConfigurationAccess2> m_configurationAccess;
    CComPtr<IProductDetectionControl> m_productDetectionControl;
    CComPtr<IProductDetection> m_productDetection;
    PackageObject* m_currentPackageObject = nullptr;  // not counted: m_currentPackage holds it
    std::wstring m_packageFolder;
    CComBSTR m_searchPath;
    bool m_automaticSelection = true;
    unsigned m_explicitChoices = 0;  // counts the choices that switched automatic selection off
    storage::CSADirRead m_dirReader;
    HRESULT m_lastSelectionResult = S_OK;

    mutable std::mutex m_signatureErrorLock;
    std::wstring m_signatureErrorText;
    std::string m_signatureKeyProblem;
};

}  // namespace ke::datapackage
