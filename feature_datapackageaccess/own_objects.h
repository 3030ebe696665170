// The library's own objects behind interface pointers that clients hand back: a private
// identity that only this library's classes answer, by QueryInterface, with the object
// itself. A pointer that does not answer it belongs to an object made elsewhere and is never
// cast to one of the library's classes.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/types.h"

namespace ke::datapackage {

KE_DEFINE_GUID(kDataPackageIdentity, "0c5d1a53-892f-48de-9a12-011247cd6367");
KE_DEFINE_GUID(kVariantConfigurationIdentity, "3967fbab-8c4b-4c37-b3d0-c8d198214bd4");

// The COM map entry's answer: the object itself, with a reference added.
//     COM_INTERFACE_ENTRY_FUNC(kDataPackageIdentity, AnswerOwnIdentity<CDataPackage>)
template <class T>
HRESULT AnswerOwnIdentity(T* self, REFIID, void** ppv) noexcept {
    *ppv = self;
    self->GetUnknown()->AddRef();
    return S_OK;
}

// The object of class T behind the pointer, or null (also for a null pointer). The caller's
// own reference keeps it alive.
template <class T, class I>
T* OwnObjectOf(I* pointer, const IID& identity) noexcept {
    if (!pointer)
        return nullptr;
    void* self = nullptr;
    if (FAILED(pointer->QueryInterface(identity, &self)) || !self)
        return nullptr;
    T* object = static_cast<T*>(self);
    object->GetUnknown()->Release();
    return object;
}

}  // namespace ke::datapackage
