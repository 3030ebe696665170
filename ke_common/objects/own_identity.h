// The library's own object behind an interface pointer that a client hands back: a private
// identity that only the library's class answers, by QueryInterface, with the object itself.
// A pointer that does not answer it belongs to an object made elsewhere and is never cast to
// the library's class.
//
//     COM_INTERFACE_ENTRY_FUNC(kThingIdentity, AnswerOwnIdentity<CThing>)
//     CThing* thing = OwnObjectOf<CThing>(pointer, kThingIdentity);
#pragma once

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/types.h"

namespace ke {

// The COM map entry's answer: the object itself, with a reference added.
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

}  // namespace ke

using ke::AnswerOwnIdentity;
using ke::OwnObjectOf;
