/*
 * Stores the parts of a data package and hands them out through COM getters. Setters and getters
 * share lock_, and pointers that get replaced are released only after it is free. The format
 * decides what can be reached: a plain XML package offers the product configuration it was given
 * and refuses its variant parts, while in other formats the product configuration is built from
 * the variant configuration on first request, unless one has been set, and then kept.
 */
#include "feature_datapackageaccess/data_package.h"

#include <algorithm>
#include <utility>

#include "feature_datapackageaccess/variant_configuration.h"
#include "feature_datapackageaccess/variant_hresults.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/errors/throw.h"
#include "platform/win32/codepage.h"
#include "platform/win32/strings.h"

namespace ke::datapackage {

namespace {

// Replaces the member under the lock; the former pointer is released after it.
template <class I>
void Replace(std::mutex& lock, CComPtr<I>& member, I* value) {
    // Declared before the guard and therefore destroyed after it. In the opposite order the last
    // reference to the former object could go, and its destructor run, while the mutex is held.
    CComPtr<I> old(value);
    std::lock_guard guard(lock);
    member.Swap(old);
}

// Callers hold lock_ across this call. Otherwise a setter on another thread could drop the last
// reference between reading the pointer and AddRef.
template <class Member, class I>
HRESULT HandOut(const CComPtr<Member>& member, I** out) {
    if (!out)
        return MakeHr(E_POINTER);
    I* handed = member.p;
    *out = handed;
    if (handed)
        handed->AddRef();
    return S_OK;
}

}  // namespace

void CDataPackage::FinalRelease() {
    CFunctionTrace trace("CDataPackage::FinalRelease", GetLogWrapper());
}

STDMETHODIMP CDataPackage::get_TypeDesignator(BSTR* typeDesignator) try {
    CFunctionTrace trace("CDataPackage::get_TypeDesignator", GetLogWrapper());
    if (!typeDesignator)
        return MakeHr(E_POINTER);
    *typeDesignator = nullptr;
    // The string is copied under the lock, since StoreTypeDesignator may swap it from another
    // thread.
    std::lock_guard lock(lock_);
    return typeDesignator_.CopyTo(typeDesignator);
}
KE_CATCH_RETURN()

STDMETHODIMP CDataPackage::get_Directory(BSTR* directory) try {
    CFunctionTrace trace("CDataPackage::get_Directory", GetLogWrapper());
    if (!directory)
        return MakeHr(E_POINTER);
    *directory = nullptr;
    std::lock_guard lock(lock_);
    return CComBSTR(std::wstring_view(directory_)).CopyTo(directory);
}
KE_CATCH_RETURN()

STDMETHODIMP CDataPackage::get_Format(LONG* format) {
    CFunctionTrace trace("CDataPackage::get_Format", GetLogWrapper());
    if (!format)
        return MakeHr(E_POINTER);
    std::lock_guard lock(lock_);
    *format = format_;
    return S_OK;
}

STDMETHODIMP CDataPackage::get_ProductConfiguration(IKeConfiguration** configuration) try {
    CFunctionTrace trace("CDataPackage::get_ProductConfiguration", GetLogWrapper());
    // Cleared before any check can fail, so the caller never keeps a stale pointer. A null
    // argument gets past this point and is refused by HandOut, after the checks for a missing
    // configuration.
    if (configuration)
        *configuration = nullptr;
    std::lock_guard lock(lock_);
    if (format_ == kPlainXmlFormat) {
        KE_THROW_UNHANDLED_IF_FALSE(productConfiguration_ != nullptr,
                                    KE_E_DP_NO_PRODUCT_CONFIGURATION);
    } else {
        KE_THROW_UNHANDLED_IF_FALSE(variantConfiguration_ != nullptr,
                                    KE_E_DP_NO_VARIANT_CONFIGURATION);
        // Later calls return this same object until SetProductConfiguration or ClearConfigurations
        // replaces it. The build runs with lock_ held, and std::mutex is not recursive, so it must
        // not call back into methods of this package that lock.
        if (!productConfiguration_)
            productConfiguration_ = variantConfiguration_->BuildProductConfiguration();
    }
    return HandOut(productConfiguration_, configuration);
}
KE_CATCH_RETURN()

template <class Member, class I>
HRESULT CDataPackage::HandOutPackingListMember(const char* method, const CComPtr<Member>& member,
                                               HRESULT missing, I** out) noexcept try {
    CFunctionTrace trace(method, GetLogWrapper());
    if (out)
        *out = nullptr;
    // The member parameter refers to the package's own pointer, so it may be read only once the
    // lock is taken.
    std::unique_lock lock(lock_);
    // Tested before the member, so a plain package answers KE_E_DP_PLAIN_PACKAGE even where the
    // member is null as well.
    if (format_ == kPlainXmlFormat) {
        // Error is called without the lock, which is why this is a unique_lock and not a
        // lock_guard.
        lock.unlock();
        return Error(KE_E_DP_PLAIN_PACKAGE);
    }
    KE_THROW_UNHANDLED_IF_FALSE(member != nullptr, missing);
    return HandOut(member, out);
}
KE_CATCH_RETURN()

STDMETHODIMP CDataPackage::get_VariantConfiguration(IKeVariantConfiguration** variant) {
    return HandOutPackingListMember("CDataPackage::get_VariantConfiguration", variantConfiguration_,
                                    KE_E_DP_NO_VARIANT_CONFIGURATION, variant);
}

STDMETHODIMP CDataPackage::get_Variants(IKeVariants** variants) {
    return HandOutPackingListMember("CDataPackage::get_Variants", variants_, KE_E_DP_NO_VARIANTS,
                                    variants);
}

// Applies no format check and has no code of its own for a missing list; the result is what CopyTo
// returns.
STDMETHODIMP CDataPackage::get_DeliveryMarkup(IKeVelmList** markup) {
    if (!markup)
        return MakeHr(E_POINTER);
    std::lock_guard lock(lock_);
    return deliveryMarkup_.CopyTo(markup);
}

void CDataPackage::SetFormat(LONG format) {
    std::lock_guard lock(lock_);
    format_ = format;
}

void CDataPackage::SetTypeDesignator(BSTR text) {
    // A null text leaves the copy null, so a null copy signals a failed allocation only when there
    // was a text. Copying by byte length keeps embedded null characters.
    CComBSTR copy;
    if (text)
        copy.Attach(
            SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text)));
    if (text && !copy)
        throw std::bad_alloc();
    StoreTypeDesignator(std::move(copy));
}

void CDataPackage::SetTypeDesignator(std::wstring_view text) {
    CComBSTR copy(text);
    StoreTypeDesignator(std::move(copy));
}

void CDataPackage::StoreTypeDesignator(CComBSTR text) {
    const std::wstring_view view = text.View();
    // The test for c >= 0 matters where wchar_t is signed: a negative value would otherwise pass
    // as ASCII. An empty text takes this branch too and stays as it is.
    if (std::all_of(view.begin(), view.end(), [](wchar_t c) { return c >= 0 && c < 0x80; })) {
        // ASCII text reads the same in the code page, and its upper-casing there is A-Z's:
        // done in place, without the two conversions.
        std::transform(view.begin(), view.end(), text.m_str,
                       [](wchar_t c) { return win32::AsciiToUpper(c); });
    } else {
        std::string narrow = win32::WideToUtf8(view);
        // Upper-cases the UTF-8 bytes in place, so their number cannot change; the result is then
        // converted into a new string.
        win32::CharUpperBuffA(narrow.data(), static_cast<DWORD>(narrow.size()));
        text = CComBSTR(win32::Utf8ToWide(narrow));
    }
    // Everything that can throw is done by now, so a failure leaves the former designator in
    // place. After the swap the old string sits in the parameter and is freed once the lock is
    // released.
    std::lock_guard lock(lock_);
    typeDesignator_.Swap(text);
}

void CDataPackage::SetDirectory(std::wstring folder) {
    std::lock_guard lock(lock_);
    directory_.swap(folder);
}

void CDataPackage::SetProductConfiguration(IKeConfiguration* configuration) {
    Replace(lock_, productConfiguration_, configuration);
}

void CDataPackage::SetVariantConfiguration(CKeVariantConfiguration* configuration) {
    Replace(lock_, variantConfiguration_, configuration);
}

void CDataPackage::SetVariants(IKeVariants* variants) {
    Replace(lock_, variants_, variants);
}

void CDataPackage::SetDeliveryMarkup(IKeVelmList* markup) {
    Replace(lock_, deliveryMarkup_, markup);
}

void CDataPackage::ClearConfigurations() {
    CComPtr<IKeConfiguration> product;
    CComPtr<CKeVariantConfiguration> variant;
    {
        std::lock_guard lock(lock_);
        // Both are taken out under one lock. With two separate locks, a getter in between could
        // rebuild the product configuration from the variant configuration about to be dropped.
        productConfiguration_.Swap(product);
        variantConfiguration_.Swap(variant);
    }
    // Released outside the lock, the product configuration first.
    product.Release();
    variant.Release();
}

}  // namespace ke::datapackage
