// CVelmFile (coclass KeVelmFile): one File element of a delivery entry. It names the listed
// file, resolved against the folder of the root markup file, and checks the file on disk
// against the digests that the element stores.
//
// The element and the folder are set once by the entry that builds its file list, before the
// file is handed out, and only read afterwards; so the object takes no lock. A file created by
// a client is never loaded: its getters fail with 0x840E0003, its checks with 0x840E0705.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/com_ptr.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/delivery_markup.h"
#include "typelib/ids.h"

namespace ke::markup {

class CVelmFile : public CComObjectRootEx<CComMultiThreadModel>,
                  public CComCoClass<CVelmFile, &CLSID_KeVelmFile>,
                  public ISupportErrorInfoImpl<&IID_IKeVelmFile>,
                  public COxletFeatureLite<CVelmFile>,
                  public IDispatchImpl<IKeVelmFile, &IID_IKeVelmFile, &LIBID_KeFrameworkLib, 1, 0> {
public:
    BEGIN_COM_MAP(CVelmFile)
    COM_INTERFACE_ENTRY(IKeVelmFile)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    // The Name text; a failure of the element's GetString is returned.
    STDMETHOD(get_Name)(BSTR* name) override;
    STDMETHOD(get_Configuration)(IKeConfiguration** configuration) override;
    // Folder + Name as they stand (the folder alone without a Name); 0x840E3000 for a null out.
    STDMETHOD(get_Filename)(BSTR* filename) override;
    // S_OK only when at least one digest of Crc32, Sha1 or Sha256 is stored and every stored
    // one of them, each Digest element of each method, matches the file; otherwise 0x840E3001
    // naming the file. A CRC-32 alone is enough only when it is the only digest listed.
    STDMETHOD(CheckDigest)() override;
    // The check with the named method (a name outside the table checks with SHA-1): every
    // Digest element of that name must match; 0x840E3001 when none is stored or one does not.
    STDMETHOD(CheckDigestByMethod)(BSTR method) override;

    // Keeps the element and the folder of the root markup file (with its trailing "\");
    // 0x840E0705 without an element.
    HRESULT LoadConfiguration(std::wstring folder, IKeConfiguration* node) noexcept;

private:
    // The file a check reads: its full name, and the folder and listed name it is opened by.
    struct CheckedFile {
        std::wstring path;
        std::wstring folder;
        std::wstring name;
    };

    // The file named by get_Filename (traced as the call it is).
    CheckedFile FileToCheck();
    // The texts of every Digest element of that method, in document order; empty when none
    // is stored.
    std::vector<std::wstring> StoredDigests(std::string_view method);
    // Whether digests of the method are stored and each of them matches the file.
    static bool AllMatch(const CheckedFile& file, std::string_view method,
                         const std::vector<std::wstring>& expected);
    static bool Matches(const CheckedFile& file, std::string_view method,
                        std::wstring_view expected);
    HRESULT DigestFailed(const CheckedFile& file) noexcept;

    CComPtr<IKeConfiguration> node_;
    std::wstring folder_;
};

}  // namespace ke::markup
