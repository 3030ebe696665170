// A read-only IStream over bytes in memory, with a name for Stat.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/com/com.h"
#include "platform/com/runtime.h"
#include "platform/com/storage.h"

namespace ke::test {

// Bytes and name are fixed at construction, and the read position is the only reading state. One
// pass of Read calls uses the object up: a later reader gets no bytes until Rewind is called.
class MemoryStream final : public IStream {
public:
    MemoryStream(std::string bytes, std::wstring name)
        : bytes_(std::move(bytes)), name_(std::move(name)) {}

    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (iid != IID_IUnknown && iid != IID_ISequentialStream && iid != IID_IStream)
            return E_NOINTERFACE;
        *ppv = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    // Reaching zero deletes nothing, so the object must outlive each pointer taken to it. The
    // count starts at 0, not 1.
    STDMETHOD_(ULONG, Release)() override { return --refs_; }  // lives on the test's stack

    STDMETHOD(Read)(void* buffer, ULONG count, ULONG* read) override {
        // position_ never passes the size, so the subtraction cannot wrap. With 5 bytes, position
        // 3 and count 4, n is 2.
        const std::size_t n = std::min<std::size_t>(count, bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        if (read)
            *read = static_cast<ULONG>(n);
        // A read that ends exactly at the last byte still answers S_OK; the next one copies 0
        // bytes and answers S_FALSE.
        return n < count ? S_FALSE : S_OK;
    }
    STDMETHOD(Write)(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(Seek)(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHOD(SetSize)(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHOD(CopyTo)(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    STDMETHOD(Commit)(DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Revert)() override { return E_NOTIMPL; }
    STDMETHOD(LockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Stat)(STATSTG* stat, DWORD) override {
        *stat = STATSTG{};
        // The size is in bytes and includes the terminator: "part" needs 5 * sizeof(wchar_t).
        const std::size_t size = (name_.size() + 1) * sizeof(wchar_t);
        // The caller owns this copy and frees it with CoTaskMemFree. The flag argument is ignored,
        // so a name is allocated on each call.
        stat->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(size));
        std::memcpy(stat->pwcsName, name_.c_str(), size);
        return S_OK;
    }
    STDMETHOD(Clone)(IStream**) override { return E_NOTIMPL; }

    void Rewind() { position_ = 0; }

private:
    std::string bytes_;
    std::wstring name_;
    std::size_t position_ = 0;
    std::atomic<ULONG> refs_{0};
};

}  // namespace ke::test
