// IStorage::CopyTo and IStorage::MoveElementTo: walks of a storage tree through the public
// interface of the destination, which may be any storage.
//
// Streams are copied from their content as it stands (an open stream's unsaved changes
// included), from the start and without moving the position of a client that holds the stream
// open. The first element that fails ends the walk with its code, so a move destroys its
// source only after a complete copy.
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "ke_common/method_boundary.h"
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

[[noreturn]] void ThrowHResult(HRESULT hr) {
    char text[32];
    std::snprintf(text, sizeof text, "HRESULT: %x", static_cast<unsigned>(hr));
    throw std::runtime_error(text);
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
    return written == content.size() ? S_OK : STG_E_WRITEFAULT;
}

}  // namespace

HRESULT CKeStorage::CopyStream(const StorageElementRecord& record, IStorage* destination,
                               const RecordsByType& existing) {
    const std::wstring name = win32::Utf8ToWide(record.name);
    CComPtr<IStream> source;
    HRESULT hr = OpenStream(name.c_str(), nullptr, 0, 0, &source);
    if (FAILED(hr))
        return hr;
    const std::vector<std::uint8_t> content = ContentOf(source);
    if (Lists(existing.streams, record.key)) {
        hr = destination->DestroyElement(name.c_str());
        if (FAILED(hr))
            return hr;
    }
    CComPtr<IStream> target;
    hr = destination->CreateStream(name.c_str(), STGM_READWRITE, 0, 0, &target);
    if (FAILED(hr))
        return hr;
    return WriteAll(target, content);
}

STDMETHODIMP CKeStorage::CopyTo(DWORD, const IID*, SNB, IStorage* destination) try {
    if (!destination)
        return STG_E_INVALIDPOINTER;
    std::wstring name;
    {
        auto lock = LockUsable();
        name = name_;
    }
    if (SameObject(static_cast<IStorage*>(this), destination))
        return Error(KE_E_STG_COPY_ONTO_SELF, name);
    if (IsAncestorOf(this, destination))
        return Error(KE_E_STG_COPY_INTO_SELF, name);

    const RecordsByType mine = ListStorageElementsByType(this);
    const RecordsByType theirs = ListStorageElementsByType(destination);
    for (const StorageElementRecord& stream : mine.streams) {
        const HRESULT hr = CopyStream(stream, destination, theirs);
        if (FAILED(hr))
            return hr;
    }
    for (const StorageElementRecord& storage : mine.storages) {
        const std::wstring child = win32::Utf8ToWide(storage.name);
        CComPtr<IStorage> source;
        HRESULT hr = OpenStorage(child.c_str(), nullptr, 0, nullptr, 0, &source);
        if (FAILED(hr))
            return hr;
        CComPtr<IStorage> target;
        hr = Lists(theirs.storages, storage.key)
                 ? destination->OpenStorage(child.c_str(), nullptr, STGM_READWRITE, nullptr, 0,
                                            &target)
                 : destination->CreateStorage(child.c_str(), STGM_READWRITE, 0, 0, &target);
        if (FAILED(hr))
            return hr;
        hr = source->CopyTo(0, nullptr, nullptr, target);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CKeStorage::MoveElementTo(const OLECHAR* name, IStorage* destination,
                                       const OLECHAR* newName, DWORD flags) try {
    if (!destination)
        return STG_E_INVALIDPOINTER;
    std::wstring storageName;
    {
        auto lock = LockUsable();
        storageName = name_;
    }
    const auto element = NormalizeElementName(name);
    if (!element)
        return Error(KE_E_STG_NO_ELEMENT, name ? name : L"", storageName);
    const auto target = NormalizeElementName(newName);
    if (!target)
        return Error(KE_E_STG_NO_ELEMENT, newName ? newName : L"", storageName);
    // Onto itself: nothing to copy, and destroying the source would lose the element.
    if (SameObject(static_cast<IStorage*>(this), destination) &&
        ElementNamesEqual(*element, *target))
        return S_OK;

    const std::string key = ElementKey(win32::WideToUtf8(*element));
    const std::vector<StorageElementRecord> records = ListStorageElements(this);
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&](const StorageElementRecord& r) { return r.key == key; });
    if (found == records.end())
        return Error(KE_E_STG_NO_ELEMENT, *element, storageName);

    const std::string targetKey = ElementKey(win32::WideToUtf8(*target));
    const std::vector<StorageElementRecord> theirs = ListStorageElements(destination);
    const auto theirsHas = [&](DWORD type) {
        return std::any_of(theirs.begin(), theirs.end(), [&](const StorageElementRecord& r) {
            return r.key == targetKey && r.type == type;
        });
    };
    if (found->type == STGTY_STREAM) {
        CComPtr<IStream> source;
        HRESULT hr = OpenStream(element->c_str(), nullptr, STGM_READWRITE, 0, &source);
        if (FAILED(hr))
            return hr;
        const std::vector<std::uint8_t> content = ContentOf(source);
        if (theirsHas(STGTY_STREAM)) {
            hr = destination->DestroyElement(target->c_str());
            if (FAILED(hr))
                ThrowHResult(hr);
        }
        CComPtr<IStream> copy;
        hr = destination->CreateStream(target->c_str(), STGM_READWRITE, 0, 0, &copy);
        if (FAILED(hr))
            ThrowHResult(hr);
        hr = WriteAll(copy, content);
        if (FAILED(hr))
            return hr;
    } else {
        CComPtr<IStorage> source;
        HRESULT hr = OpenStorage(element->c_str(), nullptr, STGM_READWRITE, nullptr, 0, &source);
        if (FAILED(hr))
            return hr;
        CComPtr<IStorage> copy;
        hr = theirsHas(STGTY_STORAGE)
                 ? destination->OpenStorage(target->c_str(), nullptr, STGM_READWRITE, nullptr, 0,
                                            &copy)
                 : destination->CreateStorage(target->c_str(), STGM_READWRITE, 0, 0, &copy);
        if (FAILED(hr))
            ThrowHResult(hr);
        hr = source->CopyTo(0, nullptr, nullptr, copy);
        if (FAILED(hr))
            return hr;
    }
    if (flags == STGMOVE_MOVE)
        return DestroyElement(element->c_str());
    return S_OK;
}
KE_CATCH_RETURN()

}  // namespace ke::storage
