#include "storage/storage_enum.h"

#include "ke_common/errors/error_info.h"
#include "platform/atl/com_text.h"
#include "platform/com/runtime.h"
#include "platform/win32/codepage.h"

namespace ke::storage {

HRESULT CKeZipStorageEnum::Create(std::vector<StorageElementRecord> records,
                                  IEnumSTATSTG** out) noexcept {
    if (!out)
        return MakeHr(E_POINTER);
    *out = nullptr;
    CComPtr<CComObject<CKeZipStorageEnum>> object;
    const HRESULT hr = atl::CreateObject<CKeZipStorageEnum>(object);
    if (FAILED(hr))
        return hr;
    object->records_ = std::move(records);
    *out = static_cast<IEnumSTATSTG*>(object.Detach());
    return S_OK;
}

STDMETHODIMP CKeZipStorageEnum::Next(ULONG count, STATSTG* elements, ULONG* fetched) {
    if (fetched)
        *fetched = 0;
    if (!elements && count > 0)
        return MakeHr(E_POINTER);
    try {
        std::lock_guard lock(mutex_);
        const std::size_t left = records_.size() - cursor_;
        const ULONG n = count <= left ? count : static_cast<ULONG>(left);
        for (ULONG i = 0; i < n; ++i) {
            const StorageElementRecord& record = records_[cursor_ + i];
            OLECHAR* copy = atl::TaskMemCopy(win32::NameFromDisk(record.name));
            if (!copy) {
                for (ULONG j = 0; j < i; ++j) {
                    CoTaskMemFree(elements[j].pwcsName);
                    elements[j].pwcsName = nullptr;
                }
                return MakeHr(E_FAIL);  // "Out of memeory."
            }
            elements[i].pwcsName = copy;
            elements[i].type = record.type;
            elements[i].cbSize.QuadPart = record.size;
        }
        cursor_ += n;
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    } catch (...) {
        return MakeHr(E_FAIL);
    }
}

STDMETHODIMP CKeZipStorageEnum::Skip(ULONG count) {
    std::lock_guard lock(mutex_);
    // Comparing with what is left, rather than adding count to the cursor first, rules out an
    // overflow for a huge count.
    if (count <= records_.size() - cursor_) {
        cursor_ += count;
        return S_OK;
    }
    cursor_ = records_.size();
    return S_FALSE;
}

STDMETHODIMP CKeZipStorageEnum::Reset() {
    std::lock_guard lock(mutex_);
    cursor_ = 0;
    return S_OK;
}

STDMETHODIMP CKeZipStorageEnum::Clone(IEnumSTATSTG** out) {
    if (!out)
        return MakeHr(E_POINTER);
    *out = nullptr;
    std::vector<StorageElementRecord> copy;
    try {
        std::lock_guard lock(mutex_);
        copy = records_;
    } catch (...) {
        return MakeHr(E_OUTOFMEMORY);
    }
    return Create(std::move(copy), out);
}

}  // namespace ke::storage
