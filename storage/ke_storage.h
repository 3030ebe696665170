// CKeStorage: the IStorage shared by the zip form (a folder inside an archive) and the folder
// form (a folder on disk). It keeps the element's name, its parent and its open children, and
// leaves every access to the medium to the virtual operations that each form implements.
//
// Lifetime: a child holds a counted reference to its parent; the parent's lists of open
// children are not counted, and a child leaves them in its final release. A name is served by
// one open object at a time: OpenStream and OpenStorage hand out the open child of that name.
//
// Threads: every storage method runs under its tree's lock (StorageTree), which guards the
// lists and the states of all storages and streams of the tree. Streams guard their content
// with a lock of their own and take the tree's lock only for their final release.
//
// Names: every element name passes NormalizeElementName first; a name that would leave the
// storage is refused with the not-found code of the method and touches nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ke_common/objects/oxlet_feature.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/com_object.h"
#include "platform/atl/class_info.h"
#include "platform/atl/com_ptr.h"
#include "platform/atl/object_root.h"
#include "platform/com/storage.h"
#include "storage/element_records.h"
#include "storage/medium_location.h"
#include "storage/storage_tree.h"

namespace ke::storage {

class CKeStream;

enum class StorageState : std::uint32_t { kNew = 0, kInitialized = 1, kDeleted = 2 };

class CKeStorage : public CComObjectRootEx<CComMultiThreadModel>,
                   public ISupportErrorInfoImpl<&IID_IStorage>,
                   public IStorage,
                   public COxletFeatureLite<CKeStorage> {
public:
    BEGIN_COM_MAP(CKeStorage)
    COM_INTERFACE_ENTRY(IStorage)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // IStorage
    STDMETHOD(CreateStream)
    (const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2, IStream** out) override;
    STDMETHOD(OpenStream)
    (const OLECHAR* name, void* reserved1, DWORD mode, DWORD reserved2, IStream** out) override;
    STDMETHOD(CreateStorage)
    (const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2, IStorage** out) override;
    STDMETHOD(OpenStorage)
    (const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
     IStorage** out) override;
    STDMETHOD(CopyTo)
    (DWORD excludedCount, const IID* excludedIids, SNB excludedNames,
     IStorage* destination) override;
    STDMETHOD(MoveElementTo)
    (const OLECHAR* name, IStorage* destination, const OLECHAR* newName, DWORD flags) override;
    STDMETHOD(Commit)(DWORD flags) override;
    STDMETHOD(Revert)() override;
    STDMETHOD(EnumElements)
    (DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** out) override;
    STDMETHOD(DestroyElement)(const OLECHAR* name) override;
    STDMETHOD(RenameElement)(const OLECHAR* oldName, const OLECHAR* newName) override;
    STDMETHOD(SetElementTimes)
    (const OLECHAR* name, const FILETIME* created, const FILETIME* accessed,
     const FILETIME* modified) override;
    STDMETHOD(SetClass)(REFCLSID clsid) override;
    STDMETHOD(SetStateBits)(DWORD bits, DWORD mask) override;
    STDMETHOD(Stat)(STATSTG* stat, DWORD flags) override;

    // Binds a new root storage to the canonical form of `path` (a tree of its own), or a new
    // child under `parent`. A storage is bound once: a second binding throws
    // std::runtime_error "Cannot initialize a used storage.".
    void Initialize(const std::wstring& path);
    void InitializeChild(const std::wstring& name, CKeStorage* parent);

    // This storage and everything open below it: state deleted, name, parent and lists gone.
    // Call with the tree's lock held.
    void MarkDeleted();

    // The open child of that name (case-insensitive) with one more reference, or null; a
    // child that is being released is not handed out. Call with the tree's lock held.
    CComPtr<CKeStream> FindOpenChildStream(const std::wstring& name);
    CComPtr<CKeStorage> FindOpenChildStorage(const std::wstring& name);
    bool IsStreamPresent(const std::wstring& name);
    bool IsStoragePresent(const std::wstring& name);
    void RemoveChildStorage(CKeStorage* child) noexcept;
    void RemoveChildStream(CKeStream* child) noexcept;

    // The path of this folder on the medium: "" or "A\B\" inside an archive, a disk path
    // ending in "\" for the folder form. Call with the tree's lock held.
    virtual std::string GetFullName() = 0;

    // Where this storage lies on its medium, the same for every tree that reaches it. Call
    // with the tree's lock held.
    virtual MediumLocation Location() = 0;

    const std::wstring& Name() const noexcept { return name_; }
    const std::shared_ptr<StorageTree>& Tree() const noexcept { return tree_; }
    StorageState State() const noexcept { return state_; }
    CKeStorage* Parent() const noexcept { return parent_.p; }

protected:
    CKeStorage() = default;
    ~CKeStorage() override = default;

    // The medium, implemented by each form. Names are normalised element names.
    virtual bool StorageExists(const std::wstring& name) = 0;
    virtual bool StreamExists(const std::wstring& name) = 0;
    virtual bool ElementExists(const std::wstring& name) = 0;
    virtual CComPtr<CKeStorage> CreateChildStorage(const std::wstring& name) = 0;
    virtual CComPtr<CKeStream> CreateChildStream(const std::wstring& name) = 0;
    virtual CComPtr<CKeStream> OpenChildStream(const std::wstring& name) = 0;
    virtual HRESULT RenameChild(const std::string& oldFullName, const std::string& newFullName) = 0;
    // Creating a new child storage: what the medium needs before the object exists (S_OK or a
    // reported failure).
    virtual HRESULT PrepareNewStorage(const std::wstring& name) = 0;
    // DestroyElement once the open children of the name are marked deleted.
    virtual HRESULT DestroyOnMedium(const std::wstring& name) = 0;
    // The records of the medium for EnumElements.
    virtual void AddMediumRecords(ElementRecords& records) = 0;
    // Before an element is moved out of this storage: S_OK, or a reported refusal when the
    // medium holds more of the element than its listing shows, which the move would not copy
    // and must therefore not destroy. The folder form's listing shows all.
    virtual HRESULT PrepareMove(const StorageElementRecord&) { return S_OK; }
    // The end of a move: removes what the medium holds of the element under that name as the
    // moved type (a stream or a storage) only; the open children are already marked deleted.
    virtual HRESULT DestroyMovedOnMedium(const std::wstring& name, DWORD) {
        return DestroyOnMedium(name);
    }

    // Appends a new child to the lists (call with the tree's lock held).
    void AddChild(CKeStorage* child) { childStorages_.push_back(child); }
    void AddChild(CKeStream* child) { childStreams_.push_back(child); }
    // A new child of class Child (a storage or a stream of the form), bound by
    // (child->*bind)(name, this) and appended to the lists (call with the tree's lock held).
    // Throws when it cannot be made or bound.
    template <class Child, class Bind>
    auto NewChild(Bind bind, const std::wstring& name) {
        using Base =
            std::conditional_t<std::is_base_of_v<CKeStorage, Child>, CKeStorage, CKeStream>;
        CComPtr<CComObject<Child>> child;
        KE_THROW_IF_FAILED(atl::CreateObject<Child>(child));
        (child.p->*bind)(name, this);
        AddChild(static_cast<Base*>(child.p));
        return CComPtr<Base>(child.p);
    }
    // Leaves the parent's list unless deleted; the final release of both forms ends in it.
    void LeaveParent() noexcept;
    // The final release of both forms: under the tree's lock, beforeLeaving (what the medium
    // still needs), then LeaveParent. A failure is logged, never thrown; a storage never bound
    // does nothing.
    void ReleaseFromTree(const std::function<void()>& beforeLeaving) noexcept;
    void MarkWritten() noexcept { tree_->written.store(true); }

    // Throws when the storage is not usable (never bound, or deleted): such a storage touches
    // no element of any medium.
    void RequireUsable() const;
    // The tree's lock, once the storage is known to be usable.
    std::unique_lock<std::recursive_mutex> LockUsable();

private:
    // CreateStream/CreateStorage and OpenStream/OpenStorage, one body each: Child is CKeStream
    // or CKeStorage, handed out as Interface.
    template <class Child, class Interface>
    HRESULT CreateChild(const OLECHAR* name, Interface** out);
    template <class Child, class Interface>
    HRESULT OpenChild(const OLECHAR* name, Interface** out);
    // Throws unless the storage is new and holds nothing: a storage is bound once.
    void RequireUnbound() const;
    // Marks deleted and drops from the lists every open child of that name (of that type only,
    // unless 0), those being released included (they are not freed before they get the tree's
    // lock).
    void MarkOpenChildrenDeleted(const std::wstring& name, DWORD type = 0);
    // A move's two ends in this storage, each under the tree's lock.
    HRESULT PrepareMoveOut(const StorageElementRecord& element);
    HRESULT DestroyMoved(const std::wstring& name, DWORD type);
    // Copies one element of this storage into `destination` as `target`, replacing a stream or
    // merging into a storage that the destination lists under that name (`listed`). Failures
    // are returned as they came, except that with `refusalUnexpected` a destination that cannot
    // make room for the target or make it answers 0x840E0001, as moves report it.
    HRESULT CopyElement(const StorageElementRecord& element, IStorage* destination,
                        const std::wstring& target, bool listed, bool refusalUnexpected);
    // The name and where the storage lies on its medium, read under the tree's lock once the
    // storage is known to be usable (the start of a copy or a move).
    std::pair<std::wstring, MediumLocation> UsableWhereabouts();

    StorageState state_ = StorageState::kNew;
    std::wstring name_;
    CComPtr<CKeStorage> parent_;
    std::shared_ptr<StorageTree> tree_;
    std::vector<CKeStorage*> childStorages_;
    std::vector<CKeStream*> childStreams_;
};

// Element names compare as the system compares them: A-Z folded, otherwise exact.
bool ElementNamesEqual(const std::wstring& a, const std::wstring& b) noexcept;

}  // namespace ke::storage
