// CFilePackage (coclass FilePackage): one signed file package, loaded once from its manifest
// by the search that finds it.
//
// Loading reads the manifest once, checks the signature over those bytes and parses the very
// same bytes (from a stream) into the package's configuration, so what is read is what was
// signed. The flat file collection then holds, for each top-level File in document order: the
// file, its listed archive entries in document order and, for an archive (Format "Zip" or
// "Kvo" in any case), the archive's other elements in the storage's enumeration order. An
// archive with a Digest that does not match lists no other elements; one that is missing or
// cannot be read lists none either, and loading goes on.
//
// The fields are guarded by the object's own lock; the getters may run on several threads.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "crypto/rsa_verify.h"
#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/com_ptr.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/file_package.h"
#include "typelib/ids.h"

namespace ke::filepackage {

class CFilePackageFile;
class CFilePackageFiles;

// The settings that hold the manifest key (see crypto/rsa_key_setting.h).
inline constexpr const char* kFilePackageKeyValue = "FilePackageKey";
inline constexpr const char* kFilePackageKeyExponentValue = "FilePackageKeyExponent";

class CFilePackage : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CFilePackage, &CLSID_FilePackage>,
                     public ISupportErrorInfoImpl<&IID_IFilePackage>,
                     public COxletFeatureLite<CFilePackage>,
                     public IDispatchImpl<IFilePackage, &IID_IFilePackage, &LIBID_KeFrameworkLib> {
public:
    BEGIN_COM_MAP(CFilePackage)
    COM_INTERFACE_ENTRY(IFilePackage)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    // get_Files, get_Configuration and get_PackageType fail with 0x840E0003 on a package that
    // was never loaded; get_Filename gives the manifest's file name (empty until loaded).
    STDMETHOD(get_Files)(IFilePackageFiles** files) override;
    STDMETHOD(get_Configuration)(IKeConfiguration** root) override;
    STDMETHOD(get_Filename)(BSTR* name) override;
    STDMETHOD(get_PackageType)(BSTR* type) override;

    // Loads the manifest at `path` (its folder is the text up to the last "\"); 0x840E2000 for
    // a null access; the signature's and the configuration's failures are passed on.
    HRESULT LoadPackage(const std::wstring& path, IKeConfigurationAccess2* access);

    // Reads the manifest whole and checks its signature: S_OK with the bytes as read;
    // 0x840E2003 when it cannot be read, 0x840E2004 when no valid signature is found (also
    // without a usable key), each with the manifest's path.
    HRESULT CheckFplSignature(std::vector<std::uint8_t>& manifest);
    // The key from the settings, read at every check. Without a usable one: nothing, and one
    // level-1 log line that names the setting.
    std::optional<crypto::RsaPublicKeyRecord> BuildSignatureKey();

protected:
    CFilePackage() = default;
    ~CFilePackage() override = default;

private:
    HRESULT GetFileConfiguration(LONG i, IKeConfiguration** out);
    HRESULT GetFileConfiguration(LONG i, LONG j, IKeConfiguration** out);
    HRESULT GetFileNode(const std::string& path, IKeConfiguration** out);
    CComPtr<CFilePackageFile> NewFile(CFilePackageFiles* files);
    HRESULT AddArchiveEntries(const std::wstring& folder, IKeConfiguration* node,
                              const std::set<std::wstring>& names, CFilePackageFile* archive,
                              CFilePackageFiles* files);
    CComPtr<IKeConfiguration> Root();

    std::mutex lock_;
    std::wstring path_;
    CComPtr<IKeConfiguration> root_;
    CComPtr<IFilePackageFiles> files_;
};

}  // namespace ke::filepackage

using ke::filepackage::CFilePackage;
