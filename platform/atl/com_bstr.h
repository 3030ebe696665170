// An owned BSTR. Copies are deep; a null BSTR and an empty one stay distinct. Constructors
// throw std::bad_alloc when the text cannot be copied, so a text is never lost silently.
#pragma once

#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "platform/com/runtime.h"

// Wraps one BSTR in a raw pointer that is freed on destruction. Copying and assigning build a
// temporary first and then Swap it in, so a failed allocation throws with the target unchanged;
// Append and CopyTo report failure as an HRESULT instead. Attach and Detach move ownership in and
// out without copying. View and Length read a null string as empty text, so code that must tell
// the two apart tests the pointer itself.
class CComBSTR {
public:
    CComBSTR() noexcept = default;
    CComBSTR(std::nullptr_t) noexcept {}
    CComBSTR(LPCOLESTR text) : m_str(Alloc(text, text ? std::wcslen(text) : 0, text != nullptr)) {}
    // A default view has a null data pointer but still yields an allocated empty BSTR, unlike a
    // null LPCOLESTR.
    CComBSTR(std::wstring_view text) : m_str(Alloc(text.data(), text.size(), true)) {}
    CComBSTR(UINT length, LPCOLESTR text) : m_str(Alloc(text, length, true)) {}
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {
        // Copy returns null both for a null source and for a failed allocation; only the second is
        // an error.
        if (other.m_str && !m_str)
            throw std::bad_alloc();
    }
    CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
    ~CComBSTR() { SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& other) {
        if (this != &other)
            CComBSTR(other).Swap(*this);
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& other) noexcept {
        CComBSTR(std::move(other)).Swap(*this);
        return *this;
    }
    CComBSTR& operator=(LPCOLESTR text) {
        CComBSTR(text).Swap(*this);
        return *this;
    }

    operator BSTR() const noexcept { return m_str; }
    // Frees the held string and gives the address to be filled as an out parameter.
    BSTR* operator&() noexcept {
        Empty();
        return &m_str;
    }
    bool operator!() const noexcept { return m_str == nullptr; }

    UINT Length() const noexcept { return SysStringLen(m_str); }
    UINT ByteLength() const noexcept { return SysStringByteLen(m_str); }
    std::wstring_view View() const noexcept { return {m_str ? m_str : L"", Length()}; }

    void Empty() noexcept {
        SysFreeString(m_str);
        m_str = nullptr;
    }
    void Attach(BSTR s) noexcept {
        // Attaching the string already held must do nothing, otherwise it would be freed and then
        // kept as a dangling pointer.
        if (s == m_str)
            return;
        SysFreeString(m_str);
        m_str = s;
    }
    [[nodiscard]] BSTR Detach() noexcept { return std::exchange(m_str, nullptr); }
    // A new copy the caller owns (null for a null string, or when memory runs out).
    [[nodiscard]] BSTR Copy() const noexcept {
        return m_str ? SysAllocStringLen(m_str, Length()) : nullptr;
    }
    HRESULT CopyTo(BSTR* out) const noexcept {
        if (!out)
            return E_POINTER;
        *out = Copy();
        return (m_str && !*out) ? E_OUTOFMEMORY : S_OK;
    }
    HRESULT Append(std::wstring_view text) noexcept {
        const UINT old = Length();
        // Empty text on a null string falls through and allocates, so the result is an empty,
        // non-null BSTR.
        if (text.empty() && m_str)
            return S_OK;
        BSTR joined = SysAllocStringLen(nullptr, old + static_cast<UINT>(text.size()));
        if (!joined)
            return E_OUTOFMEMORY;
        if (old)
            std::memcpy(joined, m_str, old * sizeof(OLECHAR));
        if (!text.empty())
            std::memcpy(joined + old, text.data(), text.size() * sizeof(OLECHAR));
        // Freed only after both copies, so text may be a view into this very string: appending
        // View() to "ab" gives "abab".
        SysFreeString(m_str);
        m_str = joined;
        return S_OK;
    }
    HRESULT Append(const CComBSTR& other) noexcept { return Append(other.View()); }
    HRESULT Append(LPCOLESTR text) noexcept { return Append(std::wstring_view(text ? text : L"")); }
    HRESULT Append(OLECHAR ch) noexcept { return Append(std::wstring_view(&ch, 1)); }

    void Swap(CComBSTR& other) noexcept { std::swap(m_str, other.m_str); }

    friend bool operator==(const CComBSTR& a, const CComBSTR& b) noexcept {
        // Null and empty strings have equal views, so the null states are compared as well.
        return (a.m_str == nullptr) == (b.m_str == nullptr) && a.View() == b.View();
    }
    friend bool operator==(const CComBSTR& a, std::wstring_view b) noexcept {
        // A null string equals no text, not even an empty view.
        return a.m_str && a.View() == b;
    }

    BSTR m_str = nullptr;

private:
    static BSTR Alloc(const OLECHAR* text, std::size_t length, bool wanted) {
        if (!wanted)
            return nullptr;
        BSTR s = SysAllocStringLen(text, static_cast<UINT>(length));
        if (!s)
            throw std::bad_alloc();
        return s;
    }
};
