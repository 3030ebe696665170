// CKeVariantConfiguration (coclass KeVariantConfiguration): one variant packing list (*.vpl).
// Its only input is the packing list's path; the packing list, its ProductCode and
// VariantVersion and the merged VariantConfiguration document are read on first use and kept.
// The ProductConfiguration and VariantConfiguration documents are assembled from the DCP
// archives that the packing list names: every *.xml stream of the archive's sub-storage named
// after the document ("K" at the archive's top level, else "stem\K"), merged in archive order
// and, within an archive, in the sub-storage's enumeration order.
//
// The object only reads: archives are opened as storages and nothing is written to them.
//
// Threads: free-threaded. One lock guards the path and every cache; a first use from several
// threads builds each cache once (the builds run under the lock).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "feature_datapackageaccess/own_objects.h"
#include "feature_datapackageaccess/signature_files.h"
#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_ptr.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/data_package.h"
#include "typelib/ids.h"
#include "typelib/storage_factories.h"

namespace ke::datapackage {

class CKeVariantConfiguration
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CKeVariantConfiguration, &CLSID_KeVariantConfiguration>,
      public ISupportErrorInfoImpl<&IID_IKeVariantConfiguration, &IID_IKeVariantConfiguration2,
                                   &IID_IKeVariantConfiguration3, &IID_IKeVariantConfiguration4>,
      public COxletFeatureLite<CKeVariantConfiguration>,
      public IDispatchImpl<IKeVariantConfiguration, &IID_IKeVariantConfiguration,
                           &LIBID_KeFrameworkLib, 1, 0>,
      public IDispatchImpl<IKeVariantConfiguration2, &IID_IKeVariantConfiguration2,
                           &LIBID_KeFrameworkLib, 1, 0>,
      public IDispatchImpl<IKeVariantConfiguration3, &IID_IKeVariantConfiguration3,
                           &LIBID_KeFrameworkLib, 1, 0>,
      public IDispatchImpl<IKeVariantConfiguration4, &IID_IKeVariantConfiguration4,
                           &LIBID_KeFrameworkLib, 1, 0> {
public:
    BEGIN_COM_MAP(CKeVariantConfiguration)
    COM_INTERFACE_ENTRY(IKeVariantConfiguration)
    COM_INTERFACE_ENTRY2(IDispatch, IKeVariantConfiguration)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IKeVariantConfiguration2)
    COM_INTERFACE_ENTRY(IKeVariantConfiguration3)
    COM_INTERFACE_ENTRY(IKeVariantConfiguration4)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    COM_INTERFACE_ENTRY_FUNC(kVariantConfigurationIdentity,
                             AnswerOwnIdentity<CKeVariantConfiguration>)
    END_COM_MAP()

    // /VariantPackingList/Variant/VariantIdentification/ProductCode; read again while empty.
    STDMETHOD(get_ProductCode)(BSTR* code) override;
    // The merged VariantConfiguration document: 0x840E0809 without DCP entries, 0x840E080C
    // without any document, 0x840E0902 for a missing archive.
    STDMETHOD(get_Configuration)(IKeConfiguration** configuration) override;
    STDMETHOD(get_PackingList)(IKeConfiguration** packingList) override;
    // /VariantPackingList/Variant/VariantVersion as a number (-1 is read again at every call)
    // and as text (read again while empty).
    STDMETHOD(get_Version)(LONG* version) override;
    STDMETHOD(get_VersionString)(BSTR* version) override;
    // Both texts cleaned, then compared as texts without regard to ASCII letter case: 1.10
    // sorts before 1.9. The cleaning codes are returned as CleanVersionText gives them.
    STDMETHOD(CompareVersions)(BSTR first, BSTR second, LONG* result) override;
    // The file storages of an owner's File entries (file_storage_search.cpp).
    STDMETHOD(FindStorages)(BSTR owner, IKeFileStorages** storages) override;
    // A new, empty collection for the client to fill.
    STDMETHOD(CreateKeFileStorages)(IKeFileStorages2** storages) override;

    void OnFeatureInitialize() override;

    // The only input; set once, right after creation.
    void SetPackingListPath(const std::wstring& path);
    std::wstring GetPackingListPath() const;
    // Installs what a passing signature check read: the packing list is from then on the
    // document of the verified bytes (never one cached for its path before), its texts are read
    // anew from it, and each signed DCP archive is opened where the check read it and only while
    // it is still that file (0x840E0814 naming it otherwise).
    void InstallVerified(std::shared_ptr<const Verified> verified);
    // The same with the document of the verified bytes made already (VerifiedDocument).
    void InstallVerified(std::shared_ptr<const Verified> verified,
                         CComPtr<IKeConfiguration> document);
    // The document of a check's verified packing-list bytes, unbound to any file.
    static CComPtr<IKeConfiguration> VerifiedDocument(IKeConfigurationAccess2* access,
                                                      const Verified& verified);

    // A newly built ProductConfiguration document (0x840E080B without any); not kept here.
    CComPtr<IKeConfiguration> BuildProductConfiguration();

    // Removes every "!...!" segment, trims white space and checks that only ".", blanks and
    // ASCII letters and digits remain. Failures are reported (error information, a level-1
    // line) and returned: null or empty 0x840E070D/E, an unpaired "!" 0x840E070F/0x840E0710
    // (%1 the text then), another character 0x840E070B/C (%1 it, %2 the text); the first of
    // each pair when `first`.
    HRESULT CleanVersionText(BSTR text, BSTR* cleaned, bool first) noexcept;

    // True when an element of the storage has the name, ASCII letters folded; streams and
    // sub-storages alike. A name with a folder part never matches.
    static bool ContainsElement(const std::wstring& name, IStorage* storage);

private:
    using StreamList = std::vector<CComPtr<IStream>>;

    CComPtr<IKeConfigurationAccess2> GetConfigurationAccess();
    CComPtr<IKeConfiguration> LoadPackingList();
    // The text at `path` of the packing list, read into `cache` while that is empty; a copy is
    // handed out (E_POINTER for a null out, after the read).
    HRESULT HandOutPackingListText(CComBSTR& cache, const wchar_t* path, BSTR* out);
    // The Name texts of the packing list's DCP entries, in document order; 0x840E0809 without.
    std::vector<std::wstring> GetDcpFileNames();
    CComPtr<IKeConfiguration> BuildDocument(const wchar_t* kind, HRESULT noDocumentCode);
    StreamList OpenDcpStreams(const std::wstring& folder, const std::vector<std::wstring>& names,
                              const wchar_t* kind);
    static void CollectXmlStreams(IStorage* storage, StreamList& streams);
    CComPtr<IKeConfiguration> MergeDocuments(const StreamList& streams);
    // The first archive's sub-storage at `location` (top level, else below the archive's stem)
    // that holds the file `name`; null when none does.
    CComPtr<IStorage> FindStorageInDcpFiles(const std::wstring& name, const std::wstring& folder,
                                            const std::vector<std::wstring>& dcpNames,
                                            const std::wstring& location);
    // The DCP archive of a packing-list name: where the check read it, while it is unchanged, or
    // (never checked) beneath the folder.
    CComPtr<IStorage> OpenDcp(IKeZipStorage* zip, const std::wstring& folder,
                              const std::wstring& name);
    // Throws 0x840E0814 naming the archive when the file at the name is no longer the one the
    // check read; nothing for an archive the check did not read.
    void RequireUnchanged(const std::wstring& name);
    CComPtr<IStorage> OpenFileFolder(IKeFileSystemStorage* folders, const std::wstring& folder,
                                     const std::wstring& name, const std::wstring& location,
                                     const std::vector<std::wstring>& dcpNames);

    mutable std::recursive_mutex lock_;
    CComBSTR productCode_;
    LONG version_ = -1;
    CComPtr<IKeConfiguration> variantConfiguration_;
    CComPtr<IKeConfiguration> packingList_;
    CComPtr<IKeConfigurationAccess2> configurationAccess_;
    std::wstring packingListPath_;
    CComBSTR versionText_;
    std::shared_ptr<const Verified> verified_;
};

}  // namespace ke::datapackage
