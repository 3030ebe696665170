// An owned one-dimensional SAFEARRAY of element type T. Copies are deep (SafeArrayCopy),
// moves steal; no copy ever shares the raw array.
//
// 16-bit elements are VT_BOOL: SHORT and VARIANT_BOOL are one C++ type, and every 16-bit
// array of the system holds VARIANT_BOOL values.
#pragma once

#include <type_traits>
#include <utility>

#include "platform/atl/hr_error.h"
#include "platform/com/runtime.h"

namespace ke::atl {

// One row of the element table: a C++ element type and the VARTYPE of its arrays.
template <class T, VARTYPE V>
struct SafeArrayElement {
    using type = T;
    static constexpr VARTYPE vt = V;
};

// The VARTYPE of the row for T, VT_EMPTY when no row has it.
template <class T, class... Rows>
constexpr VARTYPE FindVartype() noexcept {
    VARTYPE found = VT_EMPTY;
    ((found = std::is_same_v<T, typename Rows::type> ? Rows::vt : found), ...);
    return found;
}

template <class T>
inline constexpr VARTYPE kSafeArrayVartype =
    FindVartype<T, SafeArrayElement<BYTE, VT_UI1>, SafeArrayElement<VARIANT_BOOL, VT_BOOL>,
                SafeArrayElement<LONG, VT_I4>, SafeArrayElement<ULONG, VT_UI4>,
                SafeArrayElement<LONGLONG, VT_I8>, SafeArrayElement<float, VT_R4>,
                SafeArrayElement<double, VT_R8>, SafeArrayElement<BSTR, VT_BSTR>,
                SafeArrayElement<VARIANT, VT_VARIANT>, SafeArrayElement<IUnknown*, VT_UNKNOWN>,
                SafeArrayElement<IDispatch*, VT_DISPATCH>>();

}  // namespace ke::atl

template <class T>
class CComSafeArray {
public:
    static constexpr VARTYPE vt = ke::atl::kSafeArrayVartype<T>;
    static_assert(vt != VT_EMPTY, "no SAFEARRAY element type for T");

    CComSafeArray() noexcept = default;
    explicit CComSafeArray(ULONG count, LONG lowerBound = 0) {
        ke::atl::CheckHResult(Create(count, lowerBound));
    }
    explicit CComSafeArray(const SAFEARRAY* src) { ke::atl::CheckHResult(CopyFrom(src)); }
    CComSafeArray(const CComSafeArray& other) { ke::atl::CheckHResult(CopyFrom(other.m_psa)); }
    CComSafeArray(CComSafeArray&& other) noexcept : m_psa(std::exchange(other.m_psa, nullptr)) {}
    ~CComSafeArray() { Destroy(); }

    CComSafeArray& operator=(const CComSafeArray& other) {
        if (this != &other)
            CComSafeArray(other).Swap(*this);
        return *this;
    }
    CComSafeArray& operator=(CComSafeArray&& other) noexcept {
        CComSafeArray(std::move(other)).Swap(*this);
        return *this;
    }

    HRESULT Create(ULONG count, LONG lowerBound = 0) noexcept {
        Destroy();
        m_psa = SafeArrayCreateVector(vt, lowerBound, count);
        return m_psa ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT Destroy() noexcept {
        HRESULT hr = m_psa ? SafeArrayDestroy(m_psa) : S_OK;
        m_psa = nullptr;
        return hr;
    }
    // Takes over an array of this element type and one dimension.
    HRESULT Attach(SAFEARRAY* psa) noexcept {
        if (!psa)
            return E_POINTER;
        HRESULT hr = Check(psa);
        if (FAILED(hr))
            return hr;
        if (psa != m_psa) {
            Destroy();
            m_psa = psa;
        }
        return S_OK;
    }
    [[nodiscard]] SAFEARRAY* Detach() noexcept { return std::exchange(m_psa, nullptr); }
    HRESULT CopyFrom(const SAFEARRAY* src) noexcept {
        if (!src) {
            Destroy();
            return S_OK;
        }
        HRESULT hr = Check(const_cast<SAFEARRAY*>(src));
        if (FAILED(hr))
            return hr;
        SAFEARRAY* copy = nullptr;
        hr = SafeArrayCopy(const_cast<SAFEARRAY*>(src), &copy);
        if (FAILED(hr))
            return hr;
        Destroy();
        m_psa = copy;
        return S_OK;
    }
    HRESULT CopyTo(SAFEARRAY** out) const noexcept {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        return m_psa ? SafeArrayCopy(m_psa, out) : S_OK;
    }

    operator SAFEARRAY*() const noexcept { return m_psa; }
    SAFEARRAY* m_psa = nullptr;
    // Destroys the held array and gives the address to be filled as an out parameter.
    SAFEARRAY** GetSafeArrayPtr() noexcept {
        Destroy();
        return &m_psa;
    }

    ULONG GetCount() const noexcept { return m_psa ? m_psa->rgsabound[0].cElements : 0; }
    LONG GetLowerBound() const noexcept { return m_psa ? m_psa->rgsabound[0].lLbound : 0; }
    LONG GetUpperBound() const noexcept {
        return GetLowerBound() + static_cast<LONG>(GetCount()) - 1;
    }

    // The element at an index counted from the lower bound; throws for an index outside.
    T& GetAt(LONG index) const {
        if (!m_psa || index < GetLowerBound() || index > GetUpperBound())
            throw ke::atl::HResultError(DISP_E_BADINDEX);
        return static_cast<T*>(m_psa->pvData)[index - GetLowerBound()];
    }
    T& operator[](LONG index) const { return GetAt(index); }

    // Stores a copy of value (a new string, an added reference, a deep VARIANT copy); the
    // element's old value is freed.
    HRESULT SetAt(LONG index, const T& value) noexcept {
        if (!m_psa || index < GetLowerBound() || index > GetUpperBound())
            return DISP_E_BADINDEX;
        T& slot = static_cast<T*>(m_psa->pvData)[index - GetLowerBound()];
        if constexpr (vt == VT_BSTR) {
            BSTR copy = value ? SysAllocStringLen(value, SysStringLen(value)) : nullptr;
            if (value && !copy)
                return E_OUTOFMEMORY;
            SysFreeString(slot);
            slot = copy;
        } else if constexpr (vt == VT_VARIANT) {
            return VariantCopy(&slot, &value);
        } else if constexpr (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
            if (value)
                value->AddRef();
            if (slot)
                slot->Release();
            slot = value;
        } else {
            slot = value;
        }
        return S_OK;
    }

    void Swap(CComSafeArray& other) noexcept { std::swap(m_psa, other.m_psa); }

private:
    static HRESULT Check(SAFEARRAY* psa) noexcept {
        VARTYPE actual = VT_EMPTY;
        HRESULT hr = SafeArrayGetVartype(psa, &actual);
        if (FAILED(hr))
            return hr;
        if (actual != vt)
            return DISP_E_TYPEMISMATCH;
        if (SafeArrayGetDim(psa) != 1)
            return DISP_E_TYPEMISMATCH;
        return S_OK;
    }
};
