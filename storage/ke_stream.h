// CKeStream: the IStream of both storage forms. The whole content of one element is held in
// memory, read and written there, and written back to the medium in one piece when the last
// reference goes, only when the stream was created or changed (Write or SetSize).
//
// Positions and sizes are 32-bit: only the low halves of 64-bit arguments are used, except
// that CopyTo takes its byte count whole. Write and SetSize never grow the content beyond what
// a stream may hold (stream_limit.h): they fail with STG_E_MEDIUMFULL and change nothing. The
// content, position and state are guarded by the stream's own lock, so clients sharing a stream
// share one position safely.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/com_ptr.h"
#include "platform/atl/object_root.h"
#include "platform/com/storage.h"
#include "storage/storage_tree.h"

namespace ke::storage {

class CKeStorage;

enum class StreamState : std::uint32_t { kNew = 0, kLoaded = 1, kModified = 2, kDeleted = 3 };

class CKeStream : public CComObjectRootEx<CComMultiThreadModel>,
                  public ISupportErrorInfoImpl<&IID_IStream>,
                  public IStream,
                  public COxletFeatureLite<CKeStream> {
public:
    BEGIN_COM_MAP(CKeStream)
    COM_INTERFACE_ENTRY(IStream)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // ISequentialStream, IStream
    STDMETHOD(Read)(void* buffer, ULONG count, ULONG* read) override;
    STDMETHOD(Write)(const void* buffer, ULONG count, ULONG* written) override;
    STDMETHOD(Seek)(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    STDMETHOD(SetSize)(ULARGE_INTEGER newSize) override;
    STDMETHOD(CopyTo)
    (IStream* destination, ULARGE_INTEGER count, ULARGE_INTEGER* read,
     ULARGE_INTEGER* written) override;
    STDMETHOD(Commit)(DWORD flags) override;
    STDMETHOD(Revert)() override;
    STDMETHOD(LockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD type) override;
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD type) override;
    STDMETHOD(Stat)(STATSTG* stat, DWORD flags) override;
    STDMETHOD(Clone)(IStream** out) override;

    // Saves a created or changed stream (failures swallowed) and leaves the parent's list.
    void FinalRelease();

    // A new, empty element of `parent` (state modified: it is written even when untouched).
    void InitializeNew(const std::wstring& name, CKeStorage* parent);
    // State deleted; parent, name and content gone. Call with the tree's lock held.
    void MarkDeleted();

    // The element name, or the canonical path of a file stream without parent.
    std::wstring Name();
    // The whole content as it is now, the position untouched (copies and moves read this).
    std::vector<std::uint8_t> Snapshot();
    std::uint64_t Size();
    bool IsDeleted();

protected:
    CKeStream() = default;
    ~CKeStream() override = default;

    // Writes the content to the medium (state modified only); the tree's lock is held when
    // the stream has a parent.
    virtual void Save() = 0;

    // The parent's full name and the stream's name: the entry name or the disk path.
    std::string GetFullName();
    // The root storage's name (narrow): the archive's path for a zip stream.
    std::string GetArchivePath() const;
    // Binds a loaded stream: name, parent (may be null), content; state loaded.
    void BindLoaded(std::wstring name, CKeStorage* parent, std::vector<std::uint8_t> content);
    // Back to state new: no parent, name or content.
    void Reset();
    // Called by a successful Save.
    void MarkSaved();
    CKeStorage* Parent() const noexcept { return parent_.p; }
    const std::vector<std::uint8_t>& Content() const noexcept { return content_; }

private:
    // Under the stream's lock: name, parent, content and state set, the position at 0.
    void BindElement(std::wstring name, CKeStorage* parent, std::vector<std::uint8_t> content,
                     StreamState state);
    // Under the stream's lock: name, parent and content gone, the position at 0, state set.
    void DropElement(StreamState state);
    void ThrowIfDeleted() const;
    // Level 1 of the tree's log: the element, the root's path and why the write failed.
    void LogFailedWriteBack(const char* reason) noexcept;
    // The inserts of the stream's own codes: its name and the root storage's name.
    HRESULT ErrorAtStream(HRESULT hr);

    std::mutex mutex_;
    StreamState state_ = StreamState::kNew;
    std::wstring name_;
    std::vector<std::uint8_t> content_;
    ULONG position_ = 0;
    CComPtr<CKeStorage> parent_;
    std::shared_ptr<StorageTree> tree_;
};

}  // namespace ke::storage
