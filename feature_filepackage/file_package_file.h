// CFilePackageFile (coclass FilePackageFile): one file of a loaded package, of three kinds:
//
//   top-level file        listed, its File element, no parent    content: the disk file
//   listed archive entry  listed, its File element, the archive  content: the archive's entry
//   unlisted entry        not listed, its entry name, the archive
//
// The content of a top-level file is read once per request into one buffer whose SHA-256 is
// compared with the manifest's Digest; that very buffer becomes the stream, so a file changed
// on disk is never handed out unchecked. An archive entry is opened in the archive anew for
// each request, after the archive's own Digest (when the manifest gives one) has matched.
//
// Every field is set before the file is handed out and only read afterwards, so requests on
// one file may run on several threads; no request relies on an earlier one's check.
#pragma once

#include "platform/win32/confined_file.h"

#include <optional>

#include <cstdint>
#include <string>
#include <vector>

#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/com_ptr.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/file_package.h"
#include "typelib/ids.h"

namespace ke::filepackage {

class CFilePackageFile
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CFilePackageFile, &CLSID_FilePackageFile>,
      public ISupportErrorInfoImpl<&IID_IFilePackageFile>,
      public COxletFeatureLite<CFilePackageFile>,
      public IDispatchImpl<IFilePackageFile, &IID_IFilePackageFile, &LIBID_KeFrameworkLib> {
public:
    BEGIN_COM_MAP(CFilePackageFile)
    COM_INTERFACE_ENTRY(IFilePackageFile)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    // With a File element its Name, otherwise the stored entry name.
    STDMETHOD(get_Name)(BSTR* name) override;
    // The content (see above). Top-level: 0x840E2003 (%1 name) when the name leaves the
    // package folder or the file cannot be read whole, 0x840E2001 (%1 name) when its digest
    // differs. Entries: the archive's digest check, then the zip storage's own failures.
    STDMETHOD(get_Stream)(IStream** stream) override;
    // The File element; 0x840E0003 for an unlisted entry.
    STDMETHOD(get_Configuration)(IKeConfiguration** node) override;
    // The archive holding this entry; 0x840E0003 for a top-level file.
    STDMETHOD(get_ParentFile)(IFilePackageFile** parent) override;
    STDMETHOD(get_IsListed)(VARIANT_BOOL* listed) override;

    // A listed file: the folder (a "\" appended when missing), its File element and, for an
    // archive entry, the archive.
    HRESULT Initialize(std::wstring folder, IKeConfiguration* node, CFilePackageFile* parent,
                       bool listed);
    // An unlisted archive entry: the folder as given, the entry name, the archive.
    HRESULT InitializeArchiveEntry(std::wstring folder, std::wstring name,
                                   CFilePackageFile* parent);

    // For a top-level file whose File element gives a Digest: the whole file read and its
    // SHA-256 compared (the codes of get_Stream). S_OK when no Digest is given.
    HRESULT CheckArchiveDigest();
    // This archive opened beneath the folder, and checked when its File element gives a Digest:
    // its entries are then read from the very file whose digest was computed.
    HRESULT OpenArchive(std::optional<win32::ConfinedFile>& opened);
    // The whole content of a top-level file, checked against its Digest; a missing Digest or
    // Name fails as the configuration reports it.
    HRESULT CheckDigest(std::vector<std::uint8_t>& content);

protected:
    CFilePackageFile() = default;
    ~CFilePackageFile() override = default;

private:
    std::wstring NameText();
    // Opens the file `name` beneath the folder and, when `expected` is given, compares the
    // SHA-256 text of its content with it; the content is kept when `content` is given (held
    // within the stream memory limit), the open file when `opened` is.
    HRESULT ReadAndCompare(const std::wstring& name, const std::wstring* expected,
                           std::vector<std::uint8_t>* content,
                           std::optional<win32::ConfinedFile>* opened);
    HRESULT OpenArchiveEntry(IStream** stream);

    std::wstring name_;
    std::wstring folder_;
    CComPtr<IKeConfiguration> node_;
    CComPtr<CFilePackageFile> parent_;
    bool listed_ = false;
};

}  // namespace ke::filepackage
