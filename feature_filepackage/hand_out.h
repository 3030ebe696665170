// The getters of file packages that hand out a member: 0x840E2000 for a null out argument,
// 0x840E0003 (an unexpected failure) when the object was never loaded and holds no member,
// otherwise a new reference to the member as the interface asked for.
#pragma once

#include "feature_filepackage/file_package_hresults.h"
#include "ke_common/errors/exception_mapping.h"
#include "platform/atl/com_ptr.h"

namespace ke::filepackage {

template <class I, class Owner, class Member>
HRESULT HandOutMember(Owner& owner, const CComPtr<Member>& member, I** out) {
    if (!out)
        return owner.Error(KE_E_FP_INVALID_ARGUMENT);
    *out = nullptr;
    if (!member)
        return HrFromUnknownException(owner.GetLogWrapper());
    return member->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(out));
}

}  // namespace ke::filepackage
