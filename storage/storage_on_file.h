// CKeStorageOnFile (coclass KeStorageOnFile, whose class identity is that of the folder storage
// factory): a folder on disk. The root stands for the folder given to the factory, a child for
// a sub-folder, and its streams for files. A file and a folder of one name are one element.
#pragma once

#include "platform/atl/co_class.h"
#include "storage/ke_storage.h"
#include "typelib/ids.h"

namespace ke::storage {

class CKeStorageOnFile : public CKeStorage,
                         public CComCoClass<CKeStorageOnFile, &CLSID_KeStorageOnFile> {
public:
    void FinalRelease();

    // The disk path of the folder, ending in "\".
    std::string GetFullName() override;
    MediumLocation Location() override;

protected:
    bool StorageExists(const std::wstring& name) override;
    bool StreamExists(const std::wstring& name) override;
    bool ElementExists(const std::wstring& name) override;
    CComPtr<CKeStorage> CreateChildStorage(const std::wstring& name) override;
    CComPtr<CKeStream> CreateChildStream(const std::wstring& name) override;
    CComPtr<CKeStream> OpenChildStream(const std::wstring& name) override;
    HRESULT RenameChild(const std::string& oldFullName, const std::string& newFullName) override;
    // Makes the folder, so that streams saved into the new storage have a place to go.
    HRESULT PrepareNewStorage(const std::wstring& name) override;
    HRESULT DestroyOnMedium(const std::wstring& name) override;
    void AddMediumRecords(ElementRecords& records) override;

private:
    std::string PathOf(const std::wstring& name);
};

}  // namespace ke::storage

using ke::storage::CKeStorageOnFile;
