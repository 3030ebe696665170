#include "storage/element_records.h"

#include "ke_common/errors/hresults.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/com_text.h"
#include "platform/com/runtime.h"
#include "platform/com/storage.h"
#include "platform/atl/com_ptr.h"
#include "platform/win32/codepage.h"
#include "storage/ke_storage.h"
#include "storage/zip_names.h"

namespace ke::storage {
namespace {

bool IsPinRefusal(IStorage* storage, HRESULT hr) {
    auto* own = dynamic_cast<CKeStorage*>(storage);
    const ArchivePin* pin = own && own->Tree() ? own->Tree()->Pin() : nullptr;
    return pin && hr == pin->refusal;
}

bool IsTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\\';
}

}  // namespace

std::string ElementKey(std::string_view name) {
    return ZipLowerCase(name);
}

void ElementRecords::Add(std::string name, DWORD type, std::uint64_t size) {
    // The key is made before the name is moved away, and its insertion decides the outcome: after
    // "Docs", a later "docs" is dropped even if its type or size differs.
    std::string key = ElementKey(name);
    if (!keys_.insert(key).second)
        return;
    records_.push_back(StorageElementRecord{std::move(name), std::move(key), type, size});
}

bool IsDirectChildEntry(std::string_view entry, std::string_view fullName) {
    while (!entry.empty() && IsTrimmed(entry.front()))
        entry.remove_prefix(1);
    // Trimming the trailing backslash lets a folder entry count as a child of its parent: "A\B\"
    // becomes "A\B", whose folder part is "A\".
    while (!entry.empty() && IsTrimmed(entry.back()))
        entry.remove_suffix(1);
    const std::size_t last = entry.rfind('\\');
    const std::string_view folder =
        last == std::string_view::npos ? std::string_view() : entry.substr(0, last + 1);
    return ZipNamesEqual(folder, fullName);
}

std::string FirstComponentBelow(std::string_view entry, std::string_view fullName) {
    // The length test comes first so that the prefix can be cut out and compared. Below "A\", the
    // entry "a\B\c.txt" leaves "B\c.txt" and gives "B", while "A\c.txt" has no further backslash
    // and gives "".
    if (entry.size() < fullName.size() ||
        !ZipNamesEqual(entry.substr(0, fullName.size()), fullName))
        return {};
    const std::string_view rest = entry.substr(fullName.size());
    const std::size_t slash = rest.find('\\');
    if (slash == std::string_view::npos || slash == 0)
        return {};
    return std::string(rest.substr(0, slash));
}

std::vector<StorageElementRecord> ListStorageElements(IStorage* storage) {
    CComPtr<IEnumSTATSTG> enumerator;
    const HRESULT hr = storage->EnumElements(0, nullptr, 0, &enumerator);
    // A storage that cannot be listed ends the walk that lists it as an unexpected failure,
    // except an archive held to a verified file and found changed: the walk ends with that
    // refusal, its error information kept.
    if (FAILED(hr) && IsPinRefusal(storage, hr))
        KE_THROW_IF_FAILED(hr);
    KE_THROW_UNHANDLED_IF_FALSE(SUCCEEDED(hr) && enumerator, KE_E_STD_EXCEPTION);
    std::vector<StorageElementRecord> records;
    for (;;) {
        STATSTG st{};
        ULONG fetched = 0;
        if (enumerator->Next(1, &st, &fetched) != S_OK || fetched != 1)
            break;
        std::string name = win32::NameToDisk(atl::TakeTaskMemText(st.pwcsName));
        std::string key = ElementKey(name);
        records.push_back(
            StorageElementRecord{std::move(name), std::move(key), st.type, st.cbSize.QuadPart});
    }
    return records;
}

RecordsByType ListStorageElementsByType(IStorage* storage) {
    RecordsByType byType;
    for (StorageElementRecord& record : ListStorageElements(storage)) {
        // Elements of any other type go into neither list.
        if (record.type == STGTY_STREAM)
            byType.streams.push_back(std::move(record));
        else if (record.type == STGTY_STORAGE)
            byType.storages.push_back(std::move(record));
    }
    return byType;
}

}  // namespace ke::storage
