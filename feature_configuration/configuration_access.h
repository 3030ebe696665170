// The factory of configuration documents (coclass KeConfigurationAccess): opens XML files and
// file URLs as configurations, writes new empty configuration files, reads documents from
// streams and offers the merges. It keeps one shared record per path text in its cache, so all
// configurations of one path share one document and one lock.
//
// The cache is guarded by the object's own lock; records are shared with the configurations,
// so they outlive the access object when configurations do.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "feature_configuration/configuration_xml_file.h"
#include "ke_common/objects/oxlet_feature.h"
#include "ke_common/objects/own_identity.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/configuration.h"
#include "typelib/ids.h"

namespace ke::configuration {

class CConfiguration;

// The private identity through which the library finds its own access object behind an
// interface pointer.
KE_DEFINE_GUID(kConfigurationAccessIdentity, "5b0c6f1e-93a4-4d2e-b7c8-2f61d0a4e915");

class CConfigurationAccess
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CConfigurationAccess, &CLSID_KeConfigurationAccess>,
      public ISupportErrorInfoImpl<&IID_IKeConfigurationAccess, &IID_IKeConfigurationAccess2>,
      public IDispatchImpl<IKeConfigurationAccess, &IID_IKeConfigurationAccess,
                           &LIBID_KeFrameworkLib>,
      public IDispatchImpl<IKeConfigurationAccess2, &IID_IKeConfigurationAccess2,
                           &LIBID_KeFrameworkLib>,
      public COxletFeatureLite<CConfigurationAccess> {
public:
    BEGIN_COM_MAP(CConfigurationAccess)
    COM_INTERFACE_ENTRY(IKeConfigurationAccess)
    COM_INTERFACE_ENTRY2(IDispatch, IKeConfigurationAccess2)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    COM_INTERFACE_ENTRY(IKeConfigurationAccess2)
    COM_INTERFACE_ENTRY_FUNC(kConfigurationAccessIdentity, AnswerOwnIdentity<CConfigurationAccess>)
    END_COM_MAP()

    // The library's own access object behind the pointer, or null.
    static CConfigurationAccess* FromInterface(IKeConfigurationAccess2* access) noexcept;

    void FinalRelease() { ReleaseXMLFileCache(); }

    // IKeConfigurationAccess, IKeConfigurationAccess2 (slots 7 and 8 of both)
    STDMETHOD(GetConfiguration)(BSTR path, IKeConfiguration** configuration) override;
    STDMETHOD(CreateConfiguration)
    (BSTR path, BSTR rootName, IKeConfiguration** configuration) override;
    // IKeConfigurationAccess2
    STDMETHOD(MergeFile)(IKeConfiguration* target, BSTR path, IKeConfiguration** result) override;
    STDMETHOD(MergeStream)
    (IKeConfiguration* target, IStream* stream, IKeConfiguration** result) override;
    STDMETHOD(GetConfigurationFromStream)
    (IStream* stream, IKeConfiguration** configuration) override;

    // GetConfiguration(path) for a file whose name came from outside: path is root + name, and
    // the file is opened beneath the folder root (no name or link leads out of it, regular files
    // only, never blocking) and read from that open file; a cached document of path is shared as
    // GetConfiguration shares it. A name that leaves, or a file that is no regular file, answers
    // as a file that cannot be read (0x840E0705); a missing one as GetConfiguration answers it.
    HRESULT GetConfigurationBeneath(const std::wstring& path, std::wstring_view root,
                                    std::wstring_view name, IKeConfiguration** configuration);

    // The number of records in the cache, dead ones included (for tests).
    // The records alive (dead ones are dropped first).
    std::size_t CachedRecordCount();

private:
    // Gives the document of a record that is not cached yet (read by the call, or read before).
    using DocumentLoad = std::function<std::unique_ptr<CMSXML6Wrapper>()>;
    // The document of file, read now. Throws what the read throws.
    static std::unique_ptr<CMSXML6Wrapper> LoadDocument(const std::wstring& file);
    // The same, or null when the read fails in any way.
    static std::unique_ptr<CMSXML6Wrapper> TryLoadDocument(const std::wstring& file) noexcept;
    // Whether the cache holds a living record of path (nothing is added or dropped).
    bool IsCachedAlive(const std::wstring& path);
    // The living record of path (a use added), or a new one that load fills. Throws what the
    // load throws; the cache is then unchanged.
    std::shared_ptr<CConfigurationXMLFile> OpenXMLFile(const std::wstring& path,
                                                       const DocumentLoad& load);
    // A new configuration of file whose document is the cached one or one that load fills.
    HRESULT NewFileConfiguration(const std::wstring& file, const DocumentLoad& load,
                                 IKeConfiguration** configuration);
    // Gives target the document of file (the cached one, or one that load fills). A document
    // that does not parse answers 0x840E0705, any other failure 0x840E0703.
    HRESULT AttachFileDocument(CConfiguration& target, const std::wstring& file,
                               const DocumentLoad& load);
    // Gives target a document of its own read from stream, with the same codes.
    HRESULT AttachStreamDocument(CConfiguration& target, IStream* stream);
    // Call with cacheLock_ held. A dead record of the path is dropped; all dead records are
    // dropped whenever the cache has doubled since the last sweep.
    std::shared_ptr<CConfigurationXMLFile> FindCachedXMLFile(const std::wstring& path);
    void DropDeadRecords();
    void ReleaseXMLFileCache();

    static constexpr std::size_t kFirstPrune = 64;
    mutable std::mutex cacheLock_;
    // One record per path text (another spelling of the same file is another record).
    std::unordered_map<std::wstring, std::shared_ptr<CConfigurationXMLFile>> cache_;
    std::size_t pruneAt_ = kFirstPrune;
};

}  // namespace ke::configuration
