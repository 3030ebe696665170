/*
 * Serves one element's bytes from memory through IStream and hands them to the derived class's
 * Save at the end. BindLoaded or InitializeNew binds name, parent, tree and content; the interface
 * methods then work on that content and one shared position under mutex_. Write and SetSize can
 * turn the state to modified, which is what FinalRelease tests before it calls Save. MarkDeleted
 * takes mutex_ while the tree's lock is already held, so code that holds mutex_ must not wait for
 * the tree's lock. mutex_ is not recursive either: a method holding it must not call Name, Size,
 * Snapshot or IsDeleted.
 */
#include "storage/ke_stream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "ke_common/errors/method_boundary.h"
#include "platform/atl/best_effort.h"
#include "platform/atl/com_text.h"
#include "platform/com/runtime.h"
#include "platform/win32/codepage.h"
#include "storage/ke_storage.h"
#include "storage/storage_hresults.h"
#include "storage/stream_limit.h"

namespace ke::storage {
namespace {

// Seek's upper bound, the largest value a 32-bit position can hold. Write and SetSize are bounded
// by StreamMemoryLimit() instead.
constexpr std::uint64_t kMaxContent = 0xFFFFFFFFu;

}  // namespace

// Callers hold mutex_, since state_ is read here without a lock. In the interface methods
// KE_CATCH_RETURN catches the exception; Snapshot lets it through to its caller.
void CKeStream::ThrowIfDeleted() const {
    if (state_ == StreamState::kDeleted)
        throw std::runtime_error("Stream is deleted. It cannot be accessed. ");
}

HRESULT CKeStream::ErrorAtStream(HRESULT hr) {
    return Error(hr, name_, GetArchivePath());
}

std::string CKeStream::GetArchivePath() const {
    return tree_ ? tree_->rootName : std::string();
}

// Climbs parent by parent to the root: below a storage whose full name is "a\b\", a stream "c"
// gives "a\b\c".
std::string CKeStream::GetFullName() {
    const std::string name = win32::NameToDisk(name_);
    return parent_ ? parent_->GetFullName() + name : name;
}

void CKeStream::BindElement(std::wstring name, CKeStorage* parent,
                            std::vector<std::uint8_t> content, StreamState state) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
    parent_ = parent;
    // The stream shares ownership of the tree, so the tree's lock and log still exist in
    // FinalRelease even after DropElement has given up the parent.
    tree_ = parent ? parent->Tree() : nullptr;
    content_ = std::move(content);
    position_ = 0;
    state_ = state;
}

void CKeStream::DropElement(StreamState state) {
    // Declared before the lock, so the parent goes last, outside the stream's lock: it may be
    // its last reference.
    CComPtr<CKeStorage> parent;
    std::lock_guard lock(mutex_);
    state_ = state;
    // Moves the reference without touching the count; parent_ is null from here on.
    parent.Attach(parent_.Detach());
    name_.clear();
    // Swapping with an empty temporary frees the memory at once; clear() would keep the capacity
    // for as long as a client holds the dead stream.
    std::vector<std::uint8_t>().swap(content_);
    position_ = 0;
}

void CKeStream::InitializeNew(const std::wstring& name, CKeStorage* parent) {
    BindElement(name, parent, {}, StreamState::kModified);
}

void CKeStream::BindLoaded(std::wstring name, CKeStorage* parent,
                           std::vector<std::uint8_t> content) {
    BindElement(std::move(name), parent, std::move(content), StreamState::kLoaded);
}

// Leaving the modified state also cancels a pending write-back: FinalRelease will not call Save
// for this element.
void CKeStream::MarkDeleted() {
    DropElement(StreamState::kDeleted);
}

void CKeStream::Reset() {
    DropElement(StreamState::kNew);
}

void CKeStream::MarkSaved() {
    state_ = StreamState::kLoaded;
}

std::wstring CKeStream::Name() {
    std::lock_guard lock(mutex_);
    return name_;
}

std::vector<std::uint8_t> CKeStream::Snapshot() {
    std::lock_guard lock(mutex_);
    ThrowIfDeleted();
    return content_;
}

// Does not throw for a deleted stream: the content was dropped with the element, so the answer is
// 0.
std::uint64_t CKeStream::Size() {
    std::lock_guard lock(mutex_);
    return content_.size();
}

bool CKeStream::IsDeleted() {
    std::lock_guard lock(mutex_);
    return state_ == StreamState::kDeleted;
}

void CKeStream::LogFailedWriteBack(const char* reason) noexcept {
    // Building the text allocates and may throw, and an exception that left this noexcept function
    // would end the process.
    ke::atl::BestEffort([&] {
        if (!tree_ || !tree_->log)
            return;
        const std::string text = "The stream " + GetFullName() + " could not be written to " +
                                 GetArchivePath() + "; it keeps what it held before: " + reason;
        CDiagnosticLogWrapper log;
        log.Attach(tree_->log, KeTypeName<CKeStream>(), GetInstanceNumber());
        log.Log(1, CLogEntry::FromText(text.c_str()));
    });
}

void CKeStream::FinalRelease() {
    // The tree's lock keeps the parent's list and this stream's state still while it goes: a
    // storage walking its children never meets a stream half released.
    std::unique_lock<std::recursive_mutex> treeLock;
    if (tree_)
        treeLock = std::unique_lock(tree_->lock);
    CKeStorage* parent = parent_.p;
    if (state_ == StreamState::kModified && !name_.empty()) {
        // Nobody is left to tell but the log; the element keeps what it held before.
        try {
            // Save is pure virtual, so it has to run here, while the derived object is still
            // whole; in this class's destructor the override would be gone.
            Save();
        } catch (const std::exception& e) {
            LogFailedWriteBack(e.what());
        } catch (...) {
            LogFailedWriteBack("an exception that is no standard exception");
        }
    }
    // Done even when Save failed: the parent's list does not count references, and an entry left
    // there would point to a destroyed stream.
    if (parent)
        parent->RemoveChildStream(this);
}

STDMETHODIMP CKeStream::Read(void* buffer, ULONG count, ULONG* read) try {
    std::lock_guard lock(mutex_);
    ThrowIfDeleted();
    if (read)
        *read = 0;
    // Seek or a shrinking SetSize can leave the position beyond the end, so this test also keeps
    // the subtraction below from wrapping.
    if (position_ >= content_.size())
        return S_FALSE;
    // A read across the end is cut short: with 10 bytes, position 8 and count 5, n is 2 and the
    // result is still S_OK.
    const ULONG n = static_cast<ULONG>(std::min<std::uint64_t>(count, content_.size() - position_));
    if (n > 0 && !buffer)
        return MakeHr(STG_E_INVALIDPOINTER);
    std::memcpy(buffer, content_.data() + position_, n);
    position_ += n;
    if (read)
        *read = n;
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CKeStream::Write(const void* buffer, ULONG count, ULONG* written) try {
    std::lock_guard lock(mutex_);
    ThrowIfDeleted();
    if (written)
        *written = 0;
    if (count > 0 && !buffer)
        return MakeHr(STG_E_INVALIDPOINTER);
    // Added in 64 bits: position 0xFFFFFFFF plus 2 would wrap to 1 in 32 bits and pass the limit
    // test.
    const std::uint64_t end = std::uint64_t{position_} + count;
    if (end > StreamMemoryLimit())
        return Error(STG_E_MEDIUMFULL);
    // Grows only, so overwriting in the middle keeps the tail. With 4 bytes, position 6 and count
    // 2, end is 8 and bytes 4 and 5 become 0.
    if (end > content_.size())
        content_.resize(static_cast<std::size_t>(end), 0);  // a gap after the end reads as 0
    if (count > 0)
        std::memcpy(content_.data() + position_, buffer, count);
    state_ = StreamState::kModified;
    position_ = static_cast<ULONG>(end);
    if (written)
        *written = count;
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CKeStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) try {
    std::lock_guard lock(mutex_);
    ThrowIfDeleted();
    // The low half is read as signed: 0xFFFFFFFC is -4, which from the end of 10 bytes gives
    // position 6.
    const auto offset = static_cast<std::int32_t>(move.u.LowPart);
    std::int64_t base = 0;
    switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = position_;
            break;
        case STREAM_SEEK_END:
            base = static_cast<std::int64_t>(content_.size());
            break;
        default:
            return ErrorAtStream(KE_E_STM_BAD_ORIGIN);
    }
    const std::int64_t target = base + offset;
    // A target past the end of the content is allowed; on failure the position stays where it was.
    if (target < 0 || target > static_cast<std::int64_t>(kMaxContent))
        return ErrorAtStream(KE_E_STM_NEGATIVE_SEEK);
    position_ = static_cast<ULONG>(target);
    if (newPosition)
        newPosition->QuadPart = position_;
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CKeStream::SetSize(ULARGE_INTEGER newSize) try {
    std::lock_guard lock(mutex_);
    ThrowIfDeleted();
    if (newSize.u.LowPart > StreamMemoryLimit())
        return Error(STG_E_MEDIUMFULL);
    // The position is not moved. After a cut below it, Read returns S_FALSE until a Seek or a
    // Write.
    content_.resize(newSize.u.LowPart, 0);
    // A size change alone is a change of the element: it is written back at release.
    if (state_ == StreamState::kLoaded)
        state_ = StreamState::kModified;
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CKeStream::CopyTo(IStream* destination, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                               ULARGE_INTEGER* written) try {
    if (!destination)
        return Error(E_INVALIDARG);
    {
        // COM identity: one object may show different pointers for different interfaces, but its
        // IUnknown pointer is the same each time.
        CComPtr<IUnknown> self, other;
        QueryInterface(uuidof<IUnknown>(), reinterpret_cast<void**>(&self));
        destination->QueryInterface(uuidof<IUnknown>(), reinterpret_cast<void**>(&other));
        if (self == other)
            return Error(E_INVALIDARG);
    }
    std::vector<std::uint8_t> bytes;
    ULONG start = 0;
    {
        std::lock_guard lock(mutex_);
        ThrowIfDeleted();
        if (position_ >= content_.size())
            return ErrorAtStream(KE_E_STM_COPY_AT_END);
        // A count larger than the rest means "to the end": at position 3 of 10 bytes, a count of
        // 100 copies 7.
        const std::uint64_t n =
            std::min<std::uint64_t>(count.QuadPart, content_.size() - position_);
        start = position_;
        bytes.assign(content_.begin() + start, content_.begin() + start + static_cast<long>(n));
    }
    // The destination is written without this stream's lock: it may be a stream of this
    // system that copies into this one at the same time.
    ULONG done = 0;
    const HRESULT hr = destination->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &done);
    if (FAILED(hr))
        return hr;
    {
        std::lock_guard lock(mutex_);
        position_ = start + static_cast<ULONG>(bytes.size());
    }
    if (read)
        read->QuadPart = bytes.size();
    if (written)
        written->QuadPart = done;
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CKeStream::Commit(DWORD) {
    // Changes stay in memory until the final release; committing does not bring the write-back
    // forward.
    return MakeHr(E_NOTIMPL);
}
STDMETHODIMP CKeStream::Revert() {
    return MakeHr(E_NOTIMPL);
}
STDMETHODIMP CKeStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return MakeHr(E_NOTIMPL);
}
STDMETHODIMP CKeStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return MakeHr(E_NOTIMPL);
}
STDMETHODIMP CKeStream::Clone(IStream**) {
    return MakeHr(E_NOTIMPL);
}

STDMETHODIMP CKeStream::Stat(STATSTG* stat, DWORD flags) try {
    if (!stat)
        return MakeHr(E_POINTER);
    std::lock_guard lock(mutex_);
    ThrowIfDeleted();
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = content_.size();
    if (flags != STATFLAG_NONAME) {
        OLECHAR* copy = atl::TaskMemCopy(name_);
        // The size reported with the failure includes the terminating null, hence the + 1.
        if (!copy)
            return Error(E_OUTOFMEMORY, (name_.size() + 1) * sizeof(OLECHAR));
        stat->pwcsName = copy;
    }
    return S_OK;
}
KE_CATCH_RETURN()

}  // namespace ke::storage
