// SAFEARRAY. A descriptor is allocated behind a 16-byte prefix whose last 4 bytes hold the
// element VARTYPE (FADF_HAVEVARTYPE), the element data separately:
//
//   [ reserved : 12 ][ vt : 4 ][ cDims fFeatures cbElements cLocks pvData rgsabound[cDims] ]
//   ^ block                    ^ SAFEARRAY*
//
// rgsabound holds the rightmost dimension first, so dimension n (1 = leftmost) is
// rgsabound[cDims - n]. Index vectors list dimension 1 first, and dimension 1 varies fastest.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/com/runtime.h"
#include "platform/com/vartype_rules.h"

using ke::com_detail::CopyBstr;
using ke::com_detail::ElementSize;
using ke::com_detail::OwnershipFeature;

namespace {

// Allocation, release and SafeArrayCopy all count on this same distance between the block and the
// descriptor.
constexpr std::size_t kPrefix = 16;
// With any of these flags the descriptor and data belong to someone else, so destroying the array
// releases its elements but frees neither block.
constexpr USHORT kForeignStorage = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;
constexpr ULONG kMaxLocks = 0xFFFF;

// sizeof(SAFEARRAY) already includes one bound, so three dimensions add two more. cDims must be at
// least 1, or the subtraction wraps; both creating functions check this first.
std::size_t DescriptorBytes(UINT cDims) {
    return sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
}

// The zeroed block starts with no locks, no features and null data. The result points past the
// prefix, so it must go back through FreeDescriptor and not straight to free.
SAFEARRAY* AllocateDescriptor(UINT cDims) {
    auto* block = static_cast<unsigned char*>(std::calloc(1, kPrefix + DescriptorBytes(cDims)));
    if (block == nullptr)
        return nullptr;
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
    psa->cDims = static_cast<USHORT>(cDims);
    return psa;
}

void FreeDescriptor(SAFEARRAY* psa) {
    std::free(reinterpret_cast<unsigned char*>(psa) - kPrefix);
}

// Holds a VARTYPE only where FADF_HAVEVARTYPE is set; a descriptor without that flag need not have
// a prefix at all.
DWORD* VartypeSlot(SAFEARRAY* psa) {
    return reinterpret_cast<DWORD*>(reinterpret_cast<unsigned char*>(psa) - sizeof(DWORD));
}

// Gives atomic access to a plain field, so the descriptor's layout stays as it is while several
// threads count locks.
std::atomic_ref<ULONG> Locks(SAFEARRAY* psa) {
    return std::atomic_ref<ULONG>(psa->cLocks);
}

// Moves the lock count one step up or down; E_UNEXPECTED where the step would pass the count's
// bounds (kMaxLocks going up, zero going down).
HRESULT StepLocks(SAFEARRAY* psa, bool up) {
    if (psa == nullptr)
        return E_INVALIDARG;
    auto locks = Locks(psa);
    ULONG current = locks.load();
    // A failed exchange reloads `current`, so the bound is tested again on each try and a
    // competing thread cannot push the count past it.
    do {
        if (up ? current >= kMaxLocks : current == 0)
            return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(current, up ? current + 1 : current - 1));
    return S_OK;
}

// Bounds of 3 and 4 elements give 12; one empty dimension gives 0, and the element loops then do
// nothing.
std::size_t ElementCount(const SAFEARRAY* psa) {
    std::size_t count = 1;
    for (USHORT i = 0; i < psa->cDims; ++i)
        count *= psa->rgsabound[i].cElements;
    return count;
}

// Clears every element the array owns (BSTRs, interfaces, VARIANTs) and zeroes it.
void ReleaseElements(SAFEARRAY* psa) {
    if (psa->pvData == nullptr)
        return;
    const std::size_t count = ElementCount(psa);
    if ((psa->fFeatures & FADF_BSTR) != 0) {
        auto* items = static_cast<BSTR*>(psa->pvData);
        for (std::size_t i = 0; i < count; ++i)
            SysFreeString(std::exchange(items[i], nullptr));
    } else if ((psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) != 0) {
        auto* items = static_cast<IUnknown**>(psa->pvData);
        // Each slot is nulled before Release runs, so code called from Release finds no stale
        // pointer in the array.
        for (std::size_t i = 0; i < count; ++i)
            if (IUnknown* item = std::exchange(items[i], nullptr))
                item->Release();
    } else if ((psa->fFeatures & FADF_VARIANT) != 0) {
        auto* items = static_cast<VARIANT*>(psa->pvData);
        for (std::size_t i = 0; i < count; ++i)
            VariantClear(&items[i]);
    }
}

// The caller must have checked the lock count or be the sole holder. Elements go first, because
// releasing them reads the data block and the bounds in the descriptor.
void DestroyUnlocked(SAFEARRAY* psa) {
    ReleaseElements(psa);
    if ((psa->fFeatures & kForeignStorage) == 0) {
        std::free(psa->pvData);
        FreeDescriptor(psa);
    }
}

// Byte offset of the element at rgIndices, or DISP_E_BADINDEX when an index is out of bounds.
HRESULT CellOffset(const SAFEARRAY* psa, const LONG* rgIndices, std::size_t* offset) {
    // With dimension 1 from 0 holding 3 elements and dimension 2 from 1 holding 4, the indices {2,
    // 3} give 2 * 1 + (3 - 1) * 3 = cell 8, which is byte 32 for 4-byte elements.
    std::size_t cell = 0, stride = 1;
    for (USHORT i = 0; i < psa->cDims; ++i) {
        const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - 1 - i];
        // Widened first, because the difference may not fit a LONG: 2147483647 minus a lower bound
        // of -1 is 2147483648.
        const long long index = static_cast<long long>(rgIndices[i]) - bound.lLbound;
        if (index < 0 || index >= static_cast<long long>(bound.cElements))
            return DISP_E_BADINDEX;
        cell += static_cast<std::size_t>(index) * stride;
        stride *= bound.cElements;
    }
    *offset = cell * psa->cbElements;
    return S_OK;
}

// Holds a lock on an array for the length of an element access.
class ScopedLock {
public:
    // The result of the lock is kept so that the destructor undoes only a lock that was really
    // taken.
    explicit ScopedLock(SAFEARRAY* psa) : psa_(psa), hr_(SafeArrayLock(psa)) {}
    ~ScopedLock() {
        if (SUCCEEDED(hr_))
            SafeArrayUnlock(psa_);
    }
    // A copy would unlock the same array a second time.
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    HRESULT status() const { return hr_; }

private:
    SAFEARRAY* psa_;
    HRESULT hr_;
};

// Runs `access` on the element at rgIndices while the array is locked, so that it cannot be
// destroyed meanwhile; DISP_E_BADINDEX for an index out of bounds.
template <class Access>
HRESULT WithCell(SAFEARRAY* psa, const LONG* rgIndices, Access access) {
    // Locking comes before the bounds are read and lasts until `access` has returned. The lock is
    // a count and not a mutex: it holds off SafeArrayDestroy but does not keep two threads from
    // using the same element.
    ScopedLock lock(psa);
    if (FAILED(lock.status()))
        return lock.status();
    std::size_t offset = 0;
    const HRESULT hr = CellOffset(psa, rgIndices, &offset);
    if (FAILED(hr))
        return hr;
    return access(static_cast<unsigned char*>(psa->pvData) + offset);
}

// Fills a zeroed element block with deep copies of `count` elements of `source`.
HRESULT CopyElements(const SAFEARRAY* source, void* target, std::size_t count) {
    // The target must be zeroed: VariantCopy clears its destination first, and after a failure
    // half-way the untouched rest can be released as null or empty elements.
    const std::size_t bytes = count * source->cbElements;
    if ((source->fFeatures & FADF_BSTR) != 0) {
        auto* from = static_cast<BSTR*>(source->pvData);
        auto* to = static_cast<BSTR*>(target);
        for (std::size_t i = 0; i < count; ++i) {
            const HRESULT hr = CopyBstr(from[i], &to[i]);
            if (FAILED(hr))
                return hr;
        }
    } else if ((source->fFeatures & FADF_VARIANT) != 0) {
        auto* from = static_cast<VARIANT*>(source->pvData);
        auto* to = static_cast<VARIANT*>(target);
        for (std::size_t i = 0; i < count; ++i) {
            const HRESULT hr = VariantCopy(&to[i], &from[i]);
            if (FAILED(hr))
                return hr;
        }
    } else {
        // Plain values need no more than the byte copy. Copied interface pointers gain a second
        // holder, so each non-null one is given its own reference.
        std::memcpy(target, source->pvData, bytes);
        if ((source->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) != 0) {
            auto* items = static_cast<IUnknown**>(target);
            for (std::size_t i = 0; i < count; ++i)
                if (items[i] != nullptr)
                    items[i]->AddRef();
        }
    }
    return S_OK;
}

}  // namespace

KE_COM_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
    const ULONG elementSize = ElementSize(vt);
    // The descriptor keeps cDims in a USHORT, hence the limit of 0xFFFF. An element size of 0
    // marks a type that cannot be stored in an array.
    if (rgsabound == nullptr || cDims == 0 || cDims > 0xFFFF || elementSize == 0)
        return nullptr;
    std::size_t count = 1;
    for (UINT i = 0; i < cDims; ++i) {
        // A lower bound of 2147483647 allows one element; two would need the index 2147483648 and
        // are refused. An empty dimension is accepted.
        const SAFEARRAYBOUND& b = rgsabound[i];
        // Every index of the dimension must be expressible as a LONG.
        if (static_cast<long long>(b.lLbound) + b.cElements - 1 > std::numeric_limits<LONG>::max())
            return nullptr;
        if (__builtin_mul_overflow(count, b.cElements, &count))
            return nullptr;
    }
    std::size_t bytes;
    if (__builtin_mul_overflow(count, elementSize, &bytes))
        return nullptr;

    SAFEARRAY* psa = AllocateDescriptor(cDims);
    if (psa == nullptr)
        return nullptr;
    // Zeroed data: null BSTRs and interfaces, VT_EMPTY variants.
    psa->pvData = std::calloc(1, bytes == 0 ? 1 : bytes);
    // At least one byte is requested, since calloc may answer null for a size of zero and an empty
    // array would then look like exhausted memory.
    if (psa->pvData == nullptr) {
        FreeDescriptor(psa);
        return nullptr;
    }
    // The ownership flag decides later how elements are released, copied and replaced, so it must
    // match the type stored in the prefix.
    psa->fFeatures = FADF_HAVEVARTYPE | OwnershipFeature(vt);
    psa->cbElements = elementSize;
    *VartypeSlot(psa) = vt;
    // The caller lists dimension 1 first and the descriptor stores it last: bounds {3, 4} are kept
    // as {4, 3}.
    for (UINT i = 0; i < cDims; ++i)
        psa->rgsabound[cDims - 1 - i] = rgsabound[i];
    return psa;
}

KE_COM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    SAFEARRAYBOUND bound{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &bound);
}

KE_COM_API HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (psa == nullptr)
        return S_OK;
    // A locked array is left untouched, so the caller can unlock it and try again.
    if (Locks(psa).load() > 0)
        return DISP_E_ARRAYISLOCKED;
    DestroyUnlocked(psa);
    return S_OK;
}

KE_COM_API UINT SafeArrayGetDim(SAFEARRAY* psa) {
    return psa == nullptr ? 0 : psa->cDims;
}

KE_COM_API UINT SafeArrayGetElemsize(SAFEARRAY* psa) {
    return psa == nullptr ? 0 : psa->cbElements;
}

KE_COM_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (psa == nullptr || plLbound == nullptr)
        return E_INVALIDARG;
    // Dimension numbers start at 1, so 0 is out of range as well.
    if (nDim == 0 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

KE_COM_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (psa == nullptr || plUbound == nullptr)
        return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    // A lower bound of 1 with 5 elements gives 5; a lower bound of 0 with none gives -1.
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
    // An empty dimension has an upper bound one below its lower bound.
    *plUbound = static_cast<LONG>(static_cast<long long>(b.lLbound) + b.cElements - 1);
    return S_OK;
}

KE_COM_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (psa == nullptr || pvt == nullptr)
        return E_INVALIDARG;
    // The stored type is exact and comes first. The flags can name only the four owning types, so
    // a plain array without a stored type fails and leaves *pvt unchanged.
    if ((psa->fFeatures & FADF_HAVEVARTYPE) != 0) {
        *pvt = static_cast<VARTYPE>(*VartypeSlot(psa));
    } else if ((psa->fFeatures & FADF_BSTR) != 0) {
        *pvt = VT_BSTR;
    } else if ((psa->fFeatures & FADF_UNKNOWN) != 0) {
        *pvt = VT_UNKNOWN;
    } else if ((psa->fFeatures & FADF_DISPATCH) != 0) {
        *pvt = VT_DISPATCH;
    } else if ((psa->fFeatures & FADF_VARIANT) != 0) {
        *pvt = VT_VARIANT;
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

// Locks nest: each successful call needs its own SafeArrayUnlock before the array can be
// destroyed.
KE_COM_API HRESULT SafeArrayLock(SAFEARRAY* psa) {
    return StepLocks(psa, true);
}

KE_COM_API HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    return StepLocks(psa, false);
}

KE_COM_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (psa == nullptr || ppvData == nullptr)
        return E_INVALIDARG;
    // On success the lock stays in place until SafeArrayUnaccessData; on failure the caller gets a
    // null pointer and must not unlock.
    const HRESULT hr = SafeArrayLock(psa);
    *ppvData = SUCCEEDED(hr) ? psa->pvData : nullptr;
    return hr;
}

KE_COM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
    return SafeArrayUnlock(psa);
}

KE_COM_API HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    if (psa == nullptr || rgIndices == nullptr || pv == nullptr)
        return E_INVALIDARG;
    return WithCell(psa, rgIndices, [&](void* cell) -> HRESULT {
        if ((psa->fFeatures & FADF_VARIANT) != 0) {
            // As VariantCopy: the caller's VARIANT is cleared first and must be initialised.
            return VariantCopy(static_cast<VARIANT*>(pv), static_cast<VARIANT*>(cell));
        }
        if ((psa->fFeatures & FADF_BSTR) != 0)
            return CopyBstr(*static_cast<BSTR*>(cell), static_cast<BSTR*>(pv));
        // An interface pointer already in *pv is overwritten without a Release. The caller owns
        // the reference added below.
        std::memcpy(pv, cell, psa->cbElements);
        if ((psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) != 0) {
            if (IUnknown* item = *static_cast<IUnknown**>(pv))
                item->AddRef();
        }
        return S_OK;
    });
}

KE_COM_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    // Computed before the argument check, which depends on it, so it needs its own null test of
    // psa.
    const bool byPointer =
        psa != nullptr && (psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH)) != 0;
    // BSTR and interface arrays take the element itself (null is a valid one); the others
    // take a pointer to it.
    if (psa == nullptr || rgIndices == nullptr || (pv == nullptr && !byPointer))
        return E_INVALIDARG;
    return WithCell(psa, rgIndices, [&](void* cell) -> HRESULT {
        if ((psa->fFeatures & FADF_VARIANT) != 0)
            return VariantCopy(static_cast<VARIANT*>(cell), static_cast<VARIANT*>(pv));
        if ((psa->fFeatures & FADF_BSTR) != 0) {
            // The copy is made before the old string is freed, so a failed copy leaves the element
            // as it was.
            BSTR copy = nullptr;
            const HRESULT hr = CopyBstr(static_cast<BSTR>(pv), &copy);
            if (SUCCEEDED(hr))
                SysFreeString(std::exchange(*static_cast<BSTR*>(cell), copy));
            return hr;
        }
        if (byPointer) {
            // The new reference is taken before the old one is dropped; if both are the same
            // object, releasing first could destroy it.
            auto* item = static_cast<IUnknown*>(pv);
            if (item != nullptr)
                item->AddRef();
            if (IUnknown* old = std::exchange(*static_cast<IUnknown**>(cell), item))
                old->Release();
            return S_OK;
        }
        std::memcpy(cell, pv, psa->cbElements);
        return S_OK;
    });
}

KE_COM_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (ppsaOut == nullptr)
        return E_INVALIDARG;
    *ppsaOut = nullptr;
    // Copying a null array succeeds and yields a null array.
    if (psa == nullptr)
        return S_OK;
    if (psa->cDims == 0 || (psa->fFeatures & FADF_RECORD) != 0)
        return E_INVALIDARG;

    SAFEARRAY* copy = AllocateDescriptor(psa->cDims);
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    // The prefix (VARTYPE or IID) exists only where the features say so.
    if ((psa->fFeatures & (FADF_HAVEVARTYPE | FADF_HAVEIID)) != 0)
        std::memcpy(reinterpret_cast<unsigned char*>(copy) - kPrefix,
                    reinterpret_cast<unsigned char*>(psa) - kPrefix, kPrefix);
    // The copy lives on the heap, so the foreign-storage flags must go, or DestroyUnlocked would
    // never free it. The lock count is not carried over: the copy starts unlocked.
    copy->fFeatures = psa->fFeatures & ~(kForeignStorage | FADF_FIXEDSIZE);
    copy->cbElements = psa->cbElements;
    // Both descriptors use the same reversed order, so the bounds are copied as they stand.
    std::memcpy(copy->rgsabound, psa->rgsabound, psa->cDims * sizeof(SAFEARRAYBOUND));

    const std::size_t count = ElementCount(psa);
    const std::size_t bytes = count * psa->cbElements;
    copy->pvData = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (copy->pvData == nullptr) {
        FreeDescriptor(copy);
        return E_OUTOFMEMORY;
    }
    if (psa->pvData != nullptr && bytes != 0) {
        const HRESULT hr = CopyElements(psa, copy->pvData, count);
        if (FAILED(hr)) {
            // Releases the elements copied so far along with both blocks; the zeroed remainder
            // holds nothing to release.
            DestroyUnlocked(copy);
            return hr;
        }
    }
    *ppsaOut = copy;
    return S_OK;
}
