#include "storage/ke_storage.h"

#include <stdexcept>
#include <type_traits>

#include "ke_common/errors/exception_mapping.h"
#include "ke_common/errors/method_boundary.h"
#include "platform/atl/com_text.h"
#include "platform/com/runtime.h"
#include "platform/win32/codepage.h"
#include "storage/canonical_path.h"
#include "storage/ke_stream.h"
#include "storage/storage_enum.h"
#include "storage/storage_hresults.h"

namespace ke::storage {
namespace {

// Folds only A-Z, one character to one character, so "É" and "é" stay different and a name never
// changes length.
wchar_t FoldAscii(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

std::wstring RawName(const OLECHAR* name) {
    return name ? std::wstring(name) : std::wstring();
}

// The open child of that name with one more reference, or null.
template <class Child>
CComPtr<Child> FindOpen(const std::vector<Child*>& children, const std::wstring& name) {
    for (Child* child : children) {
        // A matching name is not enough: a child whose last reference is gone may still be listed
        // while it waits for the tree's lock. InternalAddRefIfAlive refuses it and the search goes
        // on, since a live child of the same name may follow. Attach then takes over the reference
        // gained here without adding another.
        if (ElementNamesEqual(child->Name(), name) && child->InternalAddRefIfAlive()) {
            CComPtr<Child> found;
            found.Attach(child);
            return found;
        }
    }
    return nullptr;
}

// Children taken from a storage's lists, kept alive while they are marked deleted: a live one
// through the reference taken here, one being released because it cannot be freed before it
// gets the tree's lock, which the marking thread holds.
struct HeldChildren {
    std::vector<CComPtr<CKeStream>> streams;
    std::vector<CComPtr<CKeStorage>> storages;
};

HeldChildren MarkChildrenDeleted(const std::vector<CKeStream*>& streams,
                                 const std::vector<CKeStorage*>& storages) {
    HeldChildren held;
    for (CKeStream* stream : streams) {
        if (stream->InternalAddRefIfAlive())
            held.streams.emplace_back().Attach(stream);
        stream->MarkDeleted();
    }
    for (CKeStorage* storage : storages) {
        // A storage already in its final release yields no reference but is marked all the same.
        // When it gets the lock, LeaveParent finds it deleted and leaves the parent's list alone.
        if (storage->InternalAddRefIfAlive())
            held.storages.emplace_back().Attach(storage);
        storage->MarkDeleted();
    }
    return held;
}

}  // namespace

bool ElementNamesEqual(const std::wstring& a, const std::wstring& b) noexcept {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

void CKeStorage::RequireUsable() const {
    if (state_ == StorageState::kDeleted)
        throw std::runtime_error("Storage is deleted. It cannot be accessed. ");
    // Reached only when the storage is not deleted, so a deleted one keeps its own message.
    if (state_ != StorageState::kInitialized || !tree_)
        throw std::runtime_error("Storage is not initialized.");
}

void CKeStorage::RequireUnbound() const {
    if (state_ != StorageState::kNew || parent_ || !childStorages_.empty() ||
        !childStreams_.empty())
        throw std::runtime_error("Cannot initialize a used storage.");
}

void CKeStorage::Initialize(const std::wstring& path) {
    RequireUnbound();
    std::string canonical = CanonicalizePath(path);
    name_ = win32::NameFromDisk(canonical);
    tree_ = std::make_shared<StorageTree>(std::move(canonical));
    state_ = StorageState::kInitialized;
}

void CKeStorage::InitializeChild(const std::wstring& name, CKeStorage* parent) {
    RequireUnbound();
    name_ = name;
    parent_ = parent;
    // Sharing the parent's tree gives the child the same lock and the same written flag as every
    // other storage of that tree.
    tree_ = parent->Tree();
    state_ = StorageState::kInitialized;
}

void CKeStorage::MarkDeleted() {
    // The lists are emptied first, so releases that marking the children causes never change
    // a list being walked.
    std::vector<CKeStream*> streams;
    std::vector<CKeStorage*> storages;
    streams.swap(childStreams_);
    storages.swap(childStorages_);
    const HeldChildren held = MarkChildrenDeleted(streams, storages);
    // The tree pointer is kept on purpose: LockUsable can still lock, and later calls fail with
    // the "deleted" message instead of "not initialized".
    state_ = StorageState::kDeleted;
    name_.clear();
    // The reference moves into a local, so parent_ is already null when the release runs. Locals
    // are destroyed in reverse order, which puts this release before that of the held children.
    CComPtr<CKeStorage> parent;
    parent.Attach(parent_.Detach());
    // The parent goes last, then the references held above.
}

CComPtr<CKeStream> CKeStorage::FindOpenChildStream(const std::wstring& name) {
    return FindOpen(childStreams_, name);
}

CComPtr<CKeStorage> CKeStorage::FindOpenChildStorage(const std::wstring& name) {
    return FindOpen(childStorages_, name);
}

bool CKeStorage::IsStreamPresent(const std::wstring& name) {
    // An open child counts before the medium is asked, so a name held only by an open object is
    // taken as well.
    return FindOpenChildStream(name) || StreamExists(name);
}

bool CKeStorage::IsStoragePresent(const std::wstring& name) {
    return FindOpenChildStorage(name) || StorageExists(name);
}

void CKeStorage::RemoveChildStorage(CKeStorage* child) noexcept {
    std::erase(childStorages_, child);
}

void CKeStorage::RemoveChildStream(CKeStream* child) noexcept {
    std::erase(childStreams_, child);
}

void CKeStorage::LeaveParent() noexcept {
    // A deleted storage was already taken off its parent's list by whoever marked it. Only the
    // list entry goes here; the counted reference to the parent lasts until the member is
    // destroyed.
    if (state_ != StorageState::kDeleted && parent_)
        parent_->RemoveChildStorage(this);
}

void CKeStorage::ReleaseFromTree(const std::function<void()>& beforeLeaving) noexcept {
    if (!tree_)
        return;  // never bound
    try {
        std::lock_guard lock(tree_->lock);
        beforeLeaving();
        LeaveParent();
    } catch (const std::exception& e) {
        HrFromException(GetLogWrapper(), e);
    } catch (...) {
        HrFromUnknownException(GetLogWrapper());
    }
}

void CKeStorage::MarkOpenChildrenDeleted(const std::wstring& name, DWORD type) {
    std::vector<CKeStream*> streams;
    std::vector<CKeStorage*> storages;
    if (type != STGTY_STORAGE) {
        std::erase_if(childStreams_, [&](CKeStream* s) {
            return ElementNamesEqual(s->Name(), name) ? (streams.push_back(s), true) : false;
        });
    }
    if (type != STGTY_STREAM) {
        std::erase_if(childStorages_, [&](CKeStorage* s) {
            return ElementNamesEqual(s->Name(), name) ? (storages.push_back(s), true) : false;
        });
    }
    const HeldChildren held = MarkChildrenDeleted(streams, storages);
}

HRESULT CKeStorage::PrepareMoveOut(const StorageElementRecord& element) {
    auto lock = LockUsable();
    return PrepareMove(element);
}

HRESULT CKeStorage::DestroyMoved(const std::wstring& name, DWORD type) {
    auto lock = LockUsable();
    MarkOpenChildrenDeleted(name, type);
    return DestroyMovedOnMedium(name, type);
}

std::unique_lock<std::recursive_mutex> CKeStorage::LockUsable() {
    // The lock lives in the tree, so the pointer is tested first. The state is tested only under
    // the lock, because another thread may mark this storage deleted while the call waits. The
    // caller must keep the returned lock in a variable, or it is released at once.
    if (!tree_)
        throw std::runtime_error("Storage is not initialized.");
    std::unique_lock lock(tree_->lock);
    RequireUsable();
    return lock;
}

template <class Child, class Interface>
HRESULT CKeStorage::CreateChild(const OLECHAR* name, Interface** out) {
    constexpr bool kStream = std::is_same_v<Child, CKeStream>;
    if (!out)
        return MakeHr(E_POINTER);
    *out = nullptr;
    auto lock = LockUsable();
    const auto element = NormalizeElementName(name);
    if (!element)
        return Error(kStream ? KE_E_STG_NO_STREAM : KE_E_STG_NO_STORAGE, RawName(name), name_);
    if (kStream ? IsStreamPresent(*element) : IsStoragePresent(*element))
        return Error(kStream ? KE_E_STG_STREAM_EXISTS : KE_E_STG_STORAGE_EXISTS, *element, name_);
    CComPtr<Child> child;
    if constexpr (kStream) {
        child = CreateChildStream(*element);
    } else {
        const HRESULT prepared = PrepareNewStorage(*element);
        if (FAILED(prepared))
            return prepared;
        child = CreateChildStorage(*element);
    }
    *out = static_cast<Interface*>(child.Detach());
    return S_OK;
}

template <class Child, class Interface>
HRESULT CKeStorage::OpenChild(const OLECHAR* name, Interface** out) {
    constexpr bool kStream = std::is_same_v<Child, CKeStream>;
    constexpr HRESULT kMissing = kStream ? KE_E_STG_NO_STREAM : KE_E_STG_NO_STORAGE;
    if (!out)
        return MakeHr(E_POINTER);
    *out = nullptr;
    auto lock = LockUsable();
    const auto element = NormalizeElementName(name);
    if (!element)
        return Error(kMissing, RawName(name), name_);
    CComPtr<Child> child;
    if constexpr (kStream)
        child = FindOpenChildStream(*element);
    else
        child = FindOpenChildStorage(*element);
    if (!child) {
        if (!(kStream ? StreamExists(*element) : StorageExists(*element)))
            return Error(kMissing, *element, name_);
        if constexpr (kStream)
            child = OpenChildStream(*element);
        else
            child = CreateChildStorage(*element);
    }
    *out = static_cast<Interface*>(child.Detach());
    return S_OK;
}

// The mode and the reserved arguments have no effect here or in the three methods that follow.
STDMETHODIMP CKeStorage::CreateStream(const OLECHAR* name, DWORD, DWORD, DWORD, IStream** out) try {
    return CreateChild<CKeStream>(name, out);
}
KE_CATCH_RETURN()

STDMETHODIMP CKeStorage::OpenStream(const OLECHAR* name, void*, DWORD, DWORD, IStream** out) try {
    return OpenChild<CKeStream>(name, out);
}
KE_CATCH_RETURN()

STDMETHODIMP CKeStorage::CreateStorage(const OLECHAR* name, DWORD, DWORD, DWORD,
                                       IStorage** out) try {
    return CreateChild<CKeStorage>(name, out);
}
KE_CATCH_RETURN()

STDMETHODIMP CKeStorage::OpenStorage(const OLECHAR* name, IStorage*, DWORD, SNB, DWORD,
                                     IStorage** out) try {
    return OpenChild<CKeStorage>(name, out);
}
KE_CATCH_RETURN()

STDMETHODIMP CKeStorage::Commit(DWORD) {
    return MakeHr(E_NOTIMPL);
}
STDMETHODIMP CKeStorage::Revert() {
    return MakeHr(E_NOTIMPL);
}
STDMETHODIMP CKeStorage::SetElementTimes(const OLECHAR*, const FILETIME*, const FILETIME*,
                                         const FILETIME*) {
    return MakeHr(E_NOTIMPL);
}
STDMETHODIMP CKeStorage::SetClass(REFCLSID) {
    return MakeHr(E_NOTIMPL);
}
STDMETHODIMP CKeStorage::SetStateBits(DWORD, DWORD) {
    return MakeHr(E_NOTIMPL);
}

STDMETHODIMP CKeStorage::EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** out) try {
    if (!out)
        return MakeHr(E_POINTER);
    *out = nullptr;
    ElementRecords records;
    {
        auto lock = LockUsable();
        for (CKeStorage* storage : childStorages_)
            records.Add(win32::NameToDisk(storage->Name()), STGTY_STORAGE, 0);
        for (CKeStream* stream : childStreams_)
            records.Add(win32::NameToDisk(stream->Name()), STGTY_STREAM, stream->Size());
        AddMediumRecords(records);
    }
    return CKeZipStorageEnum::Create(records.Take(), out);
}
KE_CATCH_RETURN()

STDMETHODIMP CKeStorage::DestroyElement(const OLECHAR* name) try {
    auto lock = LockUsable();
    const auto element = NormalizeElementName(name);
    if (!element)
        return Error(KE_E_STG_NO_ELEMENT, RawName(name), name_);
    // Open objects of the name are cut off before the medium is touched, and they stay deleted
    // whatever the medium answers.
    MarkOpenChildrenDeleted(*element);
    return DestroyOnMedium(*element);
}
KE_CATCH_RETURN()

STDMETHODIMP CKeStorage::RenameElement(const OLECHAR* oldName, const OLECHAR* newName) try {
    auto lock = LockUsable();
    const auto from = NormalizeElementName(oldName);
    if (!from)
        return Error(KE_E_STG_NO_ELEMENT, RawName(oldName), name_);
    const auto to = NormalizeElementName(newName);
    if (!to)
        return Error(KE_E_STG_NO_ELEMENT, RawName(newName), name_);
    if (ElementNamesEqual(*from, *to))
        return S_OK;
    if (FindOpenChildStream(*from) || FindOpenChildStorage(*from))
        return Error(KE_E_STG_ELEMENT_OPEN, *from, name_);
    if (FindOpenChildStream(*to) || FindOpenChildStorage(*to) || ElementExists(*to))
        return Error(KE_E_STG_NAME_IN_USE, *to, name_);
    const std::string full = GetFullName();
    const HRESULT hr = RenameChild(full + win32::NameToDisk(*from), full + win32::NameToDisk(*to));
    if (SUCCEEDED(hr))
        MarkWritten();
    return hr;
}
KE_CATCH_RETURN()

STDMETHODIMP CKeStorage::Stat(STATSTG* stat, DWORD flags) try {
    if (!stat)
        return MakeHr(E_POINTER);
    auto lock = LockUsable();
    stat->type = STGTY_STORAGE;
    if (flags == STATFLAG_NONAME) {
        stat->pwcsName = nullptr;
        return S_OK;
    }
    OLECHAR* copy = atl::TaskMemCopy(name_);
    if (!copy)
        return Error(E_OUTOFMEMORY);
    stat->pwcsName = copy;
    return S_OK;
}
KE_CATCH_RETURN()

}  // namespace ke::storage
