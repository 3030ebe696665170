// IStorage::CopyTo and IStorage::MoveElementTo: walks of a storage tree through the public
// interface of the destination, which may be any storage.
//
// Streams are copied from their content as it stands (an open stream's unsaved changes
// included), from the start and without moving the position of a client that holds the stream
// open. The first element that fails ends the walk with its code, so a move destroys its
// source only after a complete copy, and then only what it copied: a form whose medium holds
// more of the element than the listing shows refuses the move before anything is copied.
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "ke_common/errors/error_info.h"
#include "ke_common/errors/method_boundary.h"
#include "platform/win32/codepage.h"
#include "storage/canonical_path.h"
#include "storage/ke_storage.h"
#include "storage/ke_stream.h"
#include "storage/storage_hresults.h"

namespace ke::storage {
namespace {

bool SameObject(IUnknown* a, IUnknown* b) {
    CComPtr<IUnknown> left, right;
    a->QueryInterface(uuidof<IUnknown>(), reinterpret_cast<void**>(&left));
    b->QueryInterface(uuidof<IUnknown>(), reinterpret_cast<void**>(&right));
    return left && left == right;
}

bool Lists(const std::vector<StorageElementRecord>& records, const std::string& key) {
    return std::any_of(records.begin(), records.end(),
                       [&](const StorageElementRecord& r) { return r.key == key; });
}

// Whether `ancestor` is a storage above `storage` (a storage of this system; any other has no
// ancestor here).
bool IsAncestorOf(CKeStorage* ancestor, IStorage* storage) {
    auto* own = dynamic_cast<CKeStorage*>(storage);
    if (!own || !own->Tree())
        return false;
    std::lock_guard lock(own->Tree()->lock);
    for (CKeStorage* p = own->Parent(); p; p = p->Parent())
        if (p == ancestor)
            return true;
    return false;
}

// The whole content of an open stream of this system.
std::vector<std::uint8_t> ContentOf(IStream* stream) {
    auto* own = dynamic_cast<CKeStream*>(stream);
    if (!own)
        throw std::logic_error("a child stream of another kind");
    return own->Snapshot();
}

HRESULT WriteAll(IStream* target, const std::vector<std::uint8_t>& content) {
    if (content.empty())
        return S_OK;
    ULONG written = 0;
    const HRESULT hr = target->Write(content.data(), static_cast<ULONG>(content.size()), &written);
    if (FAILED(hr))
        return hr;
    return written == content.size() ? S_OK : MakeHr(STG_E_WRITEFAULT);
}

}  // namespace

std::pair<std::wstring, MediumLocation> CKeStorage::UsableWhereabouts() {
    auto lock = LockUsable();
    return {name_, Location()};
}

HRESULT CKeStorage::CopyElement(const StorageElementRecord& element, IStorage* destination,
                                const std::wstring& target, bool listed, bool refusalUnexpected) {
    // Moves have always answered a destination that cannot make room for the target, or make
    // it, as an unexpected failure, whatever the destination said.
    const auto refused = [&](HRESULT hr) {
        return refusalUnexpected ? ReportHr(GetLogWrapper(), KE_E_STD_EXCEPTION) : hr;
    };
    const std::wstring name = win32::NameFromDisk(element.name);
    if (element.type == STGTY_STREAM) {
        CComPtr<IStream> source;
        HRESULT hr = OpenStream(name.c_str(), nullptr, STGM_READWRITE, 0, &source);
        if (FAILED(hr))
            return hr;
        const std::vector<std::uint8_t> content = ContentOf(source);
        if (listed) {
            hr = destination->DestroyElement(target.c_str());
            if (FAILED(hr))
                return refused(hr);
        }
        CComPtr<IStream> copy;
        hr = destination->CreateStream(target.c_str(), STGM_READWRITE, 0, 0, &copy);
        if (FAILED(hr))
            return refused(hr);
        return WriteAll(copy, content);
    }
    CComPtr<IStorage> source;
    HRESULT hr = OpenStorage(name.c_str(), nullptr, STGM_READWRITE, nullptr, 0, &source);
    if (FAILED(hr))
        return hr;
    CComPtr<IStorage> copy;
    hr = listed
             ? destination->OpenStorage(target.c_str(), nullptr, STGM_READWRITE, nullptr, 0, &copy)
             : destination->CreateStorage(target.c_str(), STGM_READWRITE, 0, 0, &copy);
    if (FAILED(hr))
        return refused(hr);
    return source->CopyTo(0, nullptr, nullptr, copy);
}

STDMETHODIMP CKeStorage::CopyTo(DWORD, const IID*, SNB, IStorage* destination) try {
    if (!destination)
        return MakeHr(STG_E_INVALIDPOINTER);
    const auto [name, here] = UsableWhereabouts();
    // The storage itself, or one inside it, through this tree or through another one.
    const MediumRelation relation = RelationOf(here, LocationOf(destination));
    if (SameObject(static_cast<IStorage*>(this), destination) || relation == MediumRelation::kSame)
        return Error(KE_E_STG_COPY_ONTO_SELF, name);
    if (IsAncestorOf(this, destination) || relation == MediumRelation::kInside)
        return Error(KE_E_STG_COPY_INTO_SELF, name);

    const RecordsByType mine = ListStorageElementsByType(this);
    const RecordsByType theirs = ListStorageElementsByType(destination);
    for (const auto& [records, existing] :
         {std::pair{&mine.streams, &theirs.streams}, std::pair{&mine.storages, &theirs.storages}}) {
        for (const StorageElementRecord& element : *records) {
            const HRESULT hr = CopyElement(element, destination, win32::NameFromDisk(element.name),
                                           Lists(*existing, element.key), false);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CKeStorage::MoveElementTo(const OLECHAR* name, IStorage* destination,
                                       const OLECHAR* newName, DWORD flags) try {
    if (!destination)
        return MakeHr(STG_E_INVALIDPOINTER);
    const auto [storageName, here] = UsableWhereabouts();
    const auto element = NormalizeElementName(name);
    if (!element)
        return Error(KE_E_STG_NO_ELEMENT, name ? name : L"", storageName);
    const auto target = NormalizeElementName(newName);
    if (!target)
        return Error(KE_E_STG_NO_ELEMENT, newName ? newName : L"", storageName);
    // Onto itself, through this tree or another one over the same medium: nothing to copy, and
    // destroying the source would lose the element.
    const bool sameStorage = SameObject(static_cast<IStorage*>(this), destination) ||
                             RelationOf(here, LocationOf(destination)) == MediumRelation::kSame;
    if (sameStorage && ElementNamesEqual(*element, *target))
        return S_OK;

    const std::string key = ElementKey(win32::NameToDisk(*element));
    const std::vector<StorageElementRecord> records = ListStorageElements(this);
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&](const StorageElementRecord& r) { return r.key == key; });
    if (found == records.end())
        return Error(KE_E_STG_NO_ELEMENT, *element, storageName);

    const bool move = flags == STGMOVE_MOVE;
    if (move) {
        const HRESULT refused = PrepareMoveOut(*found);
        if (FAILED(refused))
            return refused;
    }
    const std::string targetKey = ElementKey(win32::NameToDisk(*target));
    const std::vector<StorageElementRecord> theirs = ListStorageElements(destination);
    const bool listed = std::any_of(
        theirs.begin(), theirs.end(),
        [&](const StorageElementRecord& r) { return r.key == targetKey && r.type == found->type; });
    const HRESULT hr = CopyElement(*found, destination, *target, listed, true);
    if (FAILED(hr))
        return hr;
    // Only what was copied goes: the element as the type it was listed as.
    return move ? DestroyMoved(*element, found->type) : S_OK;
}
KE_CATCH_RETURN()

}  // namespace ke::storage
