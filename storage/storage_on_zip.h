// CKeStorageOnZip (coclass KeStorageOnZip): a folder inside a zip archive. The root stands for
// the whole archive, a child for the folder that is the common prefix of entry names ("A\B\").
// Folders without files are kept alive by empty placeholder entries, "Ignore" at the root and
// "IgnoreThis" in a folder, which its final release writes or removes, in an archive that its
// tree has written to; every entry whose lower-cased name contains "ignore" is hidden from
// listings as a stream.
#pragma once

#include "platform/atl/co_class.h"
#include "storage/ke_storage.h"
#include "typelib/ids.h"

namespace ke::storage {

inline constexpr char kRootPlaceholder[] = "Ignore";
inline constexpr char kFolderPlaceholder[] = "IgnoreThis";

bool IsPlaceholderEntryName(std::string_view entry);

class CKeStorageOnZip : public CKeStorage,
                        public CComCoClass<CKeStorageOnZip, &CLSID_KeStorageOnZip> {
public:
    void FinalRelease();

    std::string GetFullName() override;
    MediumLocation Location() override;
    // The archive's path: the root storage's name.
    std::string GetArchivePath() const;
    // The file the tree's reads are held to; null for a tree without a pin.
    const ArchivePin* Pin() const;

protected:
    bool StorageExists(const std::wstring& name) override;
    bool StreamExists(const std::wstring& name) override;
    bool ElementExists(const std::wstring& name) override;
    CComPtr<CKeStorage> CreateChildStorage(const std::wstring& name) override;
    CComPtr<CKeStream> CreateChildStream(const std::wstring& name) override;
    CComPtr<CKeStream> OpenChildStream(const std::wstring& name) override;
    HRESULT RenameChild(const std::string& oldFullName, const std::string& newFullName) override;
    HRESULT PrepareNewStorage(const std::wstring& name) override;
    HRESULT DestroyOnMedium(const std::wstring& name) override;
    void AddMediumRecords(ElementRecords& records) override;
    HRESULT PrepareMove(const StorageElementRecord& element) override;
    HRESULT DestroyMovedOnMedium(const std::wstring& name, DWORD type) override;

private:
    std::string EntryName(const std::wstring& name);
    void KeepPlaceholder();
};

}  // namespace ke::storage
