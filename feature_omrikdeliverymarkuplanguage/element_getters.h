// The getters that entries and files share: a text of their element, the element itself and
// the lists they hold.
// An object whose element was never set reports 0x840E0003 through its own error handler; a
// failure of the element's own call is returned as that call left it.
#pragma once

#include "ke_common/errors/error_info.h"
#include "ke_common/errors/hresults.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_ptr.h"
#include "typelib/configuration.h"

namespace ke::markup {

template <class Owner>
HRESULT ElementText(Owner& owner, IKeConfiguration* element, const wchar_t* path, BSTR* text) {
    if (!text)
        return MakeHr(E_POINTER);
    *text = nullptr;
    if (!element)
        return owner.Error(KE_E_UNKNOWN_EXCEPTION);
    return element->GetString(CComBSTR(path), text);
}

template <class Owner>
HRESULT ElementItself(Owner& owner, IKeConfiguration* element, IKeConfiguration** out) {
    if (!out)
        return MakeHr(E_POINTER);
    *out = nullptr;
    if (!element)
        return owner.Error(KE_E_UNKNOWN_EXCEPTION);
    return element->QueryInterface(uuidof<IKeConfiguration>(), reinterpret_cast<void**>(out));
}

// A list the object holds; S_FALSE with the out value untouched while it holds none.
template <class I>
HRESULT HeldList(const CComPtr<I>& held, I** out) {
    if (!out)
        return MakeHr(E_POINTER);
    if (!held)
        return S_FALSE;
    return held.CopyTo(out);
}

}  // namespace ke::markup
