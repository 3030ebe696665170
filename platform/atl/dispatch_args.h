// How each parameter type of an automation method travels in a VARIANT.
//
// DispType<T> for every type a parameter may have by value: its VARTYPE, an owned conversion
// from an argument (by-reference arguments dereferenced), the move of a value into a VARIANT,
// the store through a caller's by-reference argument, and the release of a value.
// Types: BSTR, LONG, BYTE, double, float, 16-bit (VT_BOOL: SHORT and VARIANT_BOOL are one C++
// type, and the system's 16-bit parameters are all VARIANT_BOOL), VARIANT, SAFEARRAY* and
// interface pointers (VT_DISPATCH for duals, else VT_UNKNOWN; converted by QueryInterface).
// A pointer to any of these is an out (or in/out) parameter.
#pragma once

#include <cstring>
#include <type_traits>

#include "platform/com/com.h"

namespace ke::atl::detail {

// VariantChangeType from a dereferenced copy of src.
HRESULT Coerce(const VARIANT& src, VARTYPE vt, VARIANT& out) noexcept;
// A dereferenced copy (VariantCopyInd).
HRESULT Deref(const VARIANT& src, VARIANT& out) noexcept;
// The interface iid of the object in a VT_DISPATCH / VT_UNKNOWN argument (null stays null).
HRESULT QueryArgument(const VARIANT& src, REFIID iid, void** out) noexcept;
// A non-owning view of what a VT_BYREF argument points at; false for a type that has none.
bool ShallowDeref(const VARIANT& byref, VARIANT& view) noexcept;
// Element type of an array (VT_VARIANT when unknown).
VARTYPE ArrayElementType(SAFEARRAY* psa) noexcept;

template <class T>
struct DispType {
    static constexpr bool supported = false;
};

#define KE_DISP_SCALAR(Type, VT, field, pfield)                                        \
    template <>                                                                        \
    struct DispType<Type> {                                                            \
        static constexpr bool supported = true;                                        \
        static constexpr VARTYPE vt = VT;                                              \
        static HRESULT From(const VARIANT& src, Type& out) noexcept {                  \
            VARIANT v;                                                                 \
            VariantInit(&v);                                                           \
            HRESULT hr = Coerce(src, VT, v);                                           \
            if (SUCCEEDED(hr))                                                         \
                out = v.field;                                                         \
            return hr;                                                                 \
        }                                                                              \
        static void To(Type& value, VARIANT& dst) noexcept {                           \
            dst.vt = VT;                                                               \
            dst.field = value;                                                         \
        }                                                                              \
        static bool AcceptsByRef(VARTYPE callerVt) noexcept { return callerVt == VT; } \
        static HRESULT StoreRaw(Type& value, VARIANT& byref) noexcept {                \
            *byref.pfield = value;                                                     \
            return S_OK;                                                               \
        }                                                                              \
        static bool Borrow(const VARIANT& v, Type& out) noexcept {                     \
            if (v.vt != VT)                                                            \
                return false;                                                          \
            out = v.field;                                                             \
            return true;                                                               \
        }                                                                              \
        static bool Same(Type a, Type b) noexcept { return a == b; }                   \
        static void Free(Type&) noexcept {}                                            \
    }

KE_DISP_SCALAR(LONG, VT_I4, lVal, plVal);
KE_DISP_SCALAR(BYTE, VT_UI1, bVal, pbVal);
KE_DISP_SCALAR(VARIANT_BOOL, VT_BOOL, boolVal, pboolVal);
KE_DISP_SCALAR(double, VT_R8, dblVal, pdblVal);
KE_DISP_SCALAR(float, VT_R4, fltVal, pfltVal);
#undef KE_DISP_SCALAR

template <>
struct DispType<BSTR> {
    static constexpr bool supported = true;
    static constexpr VARTYPE vt = VT_BSTR;
    static HRESULT From(const VARIANT& src, BSTR& out) noexcept {
        VARIANT v;
        VariantInit(&v);
        HRESULT hr = Coerce(src, VT_BSTR, v);
        if (SUCCEEDED(hr))
            out = v.bstrVal;
        return hr;
    }
    static void To(BSTR& value, VARIANT& dst) noexcept {
        dst.vt = VT_BSTR;
        dst.bstrVal = value;
        value = nullptr;
    }
    static bool AcceptsByRef(VARTYPE callerVt) noexcept { return callerVt == VT_BSTR; }
    static bool Borrow(const VARIANT& v, BSTR& out) noexcept {
        if (v.vt != VT_BSTR)
            return false;
        out = v.bstrVal;
        return true;
    }
    static bool Same(BSTR a, BSTR b) noexcept { return a == b; }
    static HRESULT StoreRaw(BSTR& value, VARIANT& byref) noexcept {
        SysFreeString(*byref.pbstrVal);
        *byref.pbstrVal = value;
        value = nullptr;
        return S_OK;
    }
    static void Free(BSTR& value) noexcept {
        SysFreeString(value);
        value = nullptr;
    }
};

template <>
struct DispType<VARIANT> {
    static constexpr bool supported = true;
    static constexpr VARTYPE vt = VT_VARIANT;
    static HRESULT From(const VARIANT& src, VARIANT& out) noexcept { return Deref(src, out); }
    static void To(VARIANT& value, VARIANT& dst) noexcept {
        dst = value;
        value.vt = VT_EMPTY;
    }
    static bool AcceptsByRef(VARTYPE) noexcept { return false; }  // only VT_BYREF|VT_VARIANT
    static bool Borrow(const VARIANT& v, VARIANT& out) noexcept {
        if (v.vt & VT_BYREF)
            return false;
        out = v;
        return true;
    }
    static bool Same(const VARIANT& a, const VARIANT& b) noexcept {
        return std::memcmp(&a, &b, sizeof(VARIANT)) == 0;
    }
    static HRESULT StoreRaw(VARIANT&, VARIANT&) noexcept { return DISP_E_TYPEMISMATCH; }
    static void Free(VARIANT& value) noexcept { VariantClear(&value); }
};

template <>
struct DispType<SAFEARRAY*> {
    static constexpr bool supported = true;
    static constexpr VARTYPE vt = VT_ARRAY;
    static HRESULT From(const VARIANT& src, SAFEARRAY*& out) noexcept {
        VARIANT v;
        VariantInit(&v);
        HRESULT hr = Deref(src, v);
        if (FAILED(hr))
            return hr;
        if (!(v.vt & VT_ARRAY)) {
            VariantClear(&v);
            return DISP_E_TYPEMISMATCH;
        }
        out = v.parray;  // the copy made by Deref
        return S_OK;
    }
    // A null array travels as VT_EMPTY.
    static void To(SAFEARRAY*& value, VARIANT& dst) noexcept {
        if (value) {
            dst.vt = static_cast<VARTYPE>(VT_ARRAY | ArrayElementType(value));
            dst.parray = value;
        } else {
            dst.vt = VT_EMPTY;
        }
        value = nullptr;
    }
    static bool AcceptsByRef(VARTYPE callerVt) noexcept { return (callerVt & VT_ARRAY) != 0; }
    static bool Borrow(const VARIANT& v, SAFEARRAY*& out) noexcept {
        if ((v.vt & VT_BYREF) || !(v.vt & VT_ARRAY))
            return false;
        out = v.parray;
        return true;
    }
    static bool Same(SAFEARRAY* a, SAFEARRAY* b) noexcept { return a == b; }
    static HRESULT StoreRaw(SAFEARRAY*& value, VARIANT& byref) noexcept {
        if (*byref.pparray)
            SafeArrayDestroy(*byref.pparray);
        *byref.pparray = value;
        value = nullptr;
        return S_OK;
    }
    static void Free(SAFEARRAY*& value) noexcept {
        if (value)
            SafeArrayDestroy(value);
        value = nullptr;
    }
};

template <class I>
requires std::is_base_of_v<IUnknown, I>
struct DispType<I*> {
    static constexpr bool supported = true;
    static constexpr bool dual = std::is_base_of_v<IDispatch, I>;
    static constexpr VARTYPE vt = dual ? VT_DISPATCH : VT_UNKNOWN;
    static HRESULT From(const VARIANT& src, I*& out) noexcept {
        return QueryArgument(src, uuidof<I>(), reinterpret_cast<void**>(&out));
    }
    static void To(I*& value, VARIANT& dst) noexcept {
        dst.vt = vt;
        if constexpr (dual)
            dst.pdispVal = value;
        else
            dst.punkVal = value;
        value = nullptr;
    }
    static bool AcceptsByRef(VARTYPE callerVt) noexcept {
        return callerVt == VT_DISPATCH || callerVt == VT_UNKNOWN;
    }
    // Always converted: QueryInterface gives the parameter's interface and a reference.
    static bool Borrow(const VARIANT&, I*&) noexcept { return false; }
    static bool Same(I* a, I* b) noexcept { return a == b; }
    static HRESULT StoreRaw(I*& value, VARIANT& byref) noexcept {
        if ((byref.vt & ~VT_BYREF) == VT_DISPATCH) {
            IDispatch* disp = nullptr;
            if constexpr (dual) {
                disp = value;
                value = nullptr;
            } else if (value) {
                HRESULT hr = value->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp));
                if (FAILED(hr))
                    return DISP_E_TYPEMISMATCH;
                Free(value);
            }
            if (*byref.ppdispVal)
                (*byref.ppdispVal)->Release();
            *byref.ppdispVal = disp;
        } else {
            if (*byref.ppunkVal)
                (*byref.ppunkVal)->Release();
            *byref.ppunkVal = value;
            value = nullptr;
        }
        return S_OK;
    }
    static void Free(I*& value) noexcept {
        if (value)
            value->Release();
        value = nullptr;
    }
};

// An in parameter: an owned converted copy, released after the call.
template <class T>
class InSlot {
public:
    InSlot() = default;
    InSlot(const InSlot&) = delete;
    InSlot& operator=(const InSlot&) = delete;
    ~InSlot() { DispType<T>::Free(m_value); }

    HRESULT Prepare(VARIANT* arg) noexcept { return DispType<T>::From(*arg, m_value); }
    T Get() noexcept { return m_value; }
    HRESULT Finish(bool, VARIANT*) noexcept { return S_OK; }

private:
    T m_value{};
};

// An out parameter, an in parameter passed by reference, or the [retval] (no argument).
//
// The member gets the address of a value taken from the argument: borrowed when the argument
// holds the parameter's type, else a converted copy of our own. A member treats the pointer
// either as [out] (it overwrites without freeing) or as [in] (it only reads); the slot sees
// which by comparing the value after the call. A replaced value is moved to the caller after
// a successful call: into the result, into the VARIANT a VT_BYREF|VT_VARIANT argument points
// at, or through a VT_BYREF argument of the value's type, freeing what the caller held
// there. Copies of our own and values a failed call produced are freed; nothing leaks.
template <class T>
class RefSlot {
public:
    RefSlot() = default;
    RefSlot(const RefSlot&) = delete;
    RefSlot& operator=(const RefSlot&) = delete;
    // Without Finish (the member failed, or a later argument did not convert) a borrowed value
    // still belongs to the caller and must not be freed here.
    ~RefSlot() {
        if (!m_settled)
            Settle();
        DispType<T>::Free(m_value);
    }

    HRESULT Prepare(VARIANT* arg) noexcept {
        if (!arg)
            return S_OK;  // the [retval]
        const VARIANT* src = arg;
        VARIANT view;
        if (arg->vt & VT_BYREF) {
            if (!arg->byref)
                return DISP_E_TYPEMISMATCH;
            const VARTYPE inner = static_cast<VARTYPE>(arg->vt & ~VT_BYREF);
            m_target = arg;
            if (inner == VT_VARIANT) {
                m_targetIsVariant = true;
                src = arg->pvarVal;
                if (src->vt == VT_EMPTY)
                    return S_OK;  // nothing to read: a pure out value
            } else {
                if (!DispType<T>::AcceptsByRef(inner) || !ShallowDeref(*arg, view))
                    return DISP_E_TYPEMISMATCH;
                src = &view;
            }
        }
        if (DispType<T>::Borrow(*src, m_value)) {
            m_initial = m_value;
            return S_OK;
        }
        HRESULT hr = DispType<T>::From(*src, m_value);
        if (SUCCEEDED(hr)) {
            m_initial = m_value;
            m_owned = true;
        } else if (m_targetIsVariant) {
            // A variable of another type: taken as a pure out value, which replaces it.
            m_value = T{};
            return S_OK;
        }
        return hr;
    }
    T* Get() noexcept { return &m_value; }
    HRESULT Finish(bool succeeded, VARIANT* result) noexcept {
        const bool replaced = Settle();
        if (!succeeded)
            return S_OK;
        if (result) {
            DispType<T>::To(m_value, *result);
            return S_OK;
        }
        if (!m_target || !replaced)
            return S_OK;
        if (m_targetIsVariant) {
            HRESULT hr = VariantClear(m_target->pvarVal);
            if (FAILED(hr))
                return hr;
            DispType<T>::To(m_value, *m_target->pvarVal);
            return S_OK;
        }
        return DispType<T>::StoreRaw(m_value, *m_target);
    }

private:
    // Drops our copy where the member replaced it and gives a borrowed value back to the
    // caller where it did not; afterwards m_value is ours to hand on or free. Runs once.
    bool Settle() noexcept {
        m_settled = true;
        const bool replaced = !DispType<T>::Same(m_value, m_initial);
        if (m_owned && replaced)
            DispType<T>::Free(m_initial);  // our copy, dropped by the member
        if (!m_owned && !replaced)
            m_value = T{};  // still the caller's
        return replaced;
    }

    T m_value{};
    T m_initial{};
    bool m_settled = false;
    bool m_owned = false;
    VARIANT* m_target = nullptr;
    bool m_targetIsVariant = false;
};

template <class P>
struct ArgSlotFor {
    static_assert(DispType<P>::supported || std::is_pointer_v<P>,
                  "parameter type cannot travel in a VARIANT");
    using type = InSlot<P>;
};
template <class P>
requires(!DispType<P>::supported && std::is_pointer_v<P>) struct ArgSlotFor<P> {
    using Pointee = std::remove_pointer_t<P>;
    static_assert(DispType<Pointee>::supported, "parameter type cannot travel in a VARIANT");
    using type = RefSlot<Pointee>;
};

template <class P>
using ArgSlot = typename ArgSlotFor<P>::type;

}  // namespace ke::atl::detail
