/*
 * Raises a failure that carries its cause twice, in the thread's COM error information and in the
 * exception.
 */
#include "storage/reasoned_error.h"

#include "ke_common/errors/error_info.h"
#include "ke_common/errors/exceptions.h"
#include "ke_common/errors/library_lookup.h"
#include "platform/atl/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/win32/codepage.h"

namespace ke::storage {

void ThrowWithReason(HRESULT hr, const std::string& reason) {
    const std::string description =
        BuildErrorDescription(hr, 0, GetErrorMessageModulePath().c_str(), {}) + " " + reason;
    CComPtr<ICreateErrorInfo> create;
    // Error information is optional here: if it cannot be created, the exception below still
    // carries the code and the reason.
    if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
        std::wstring wide = win32::Utf8ToWide(description);
        create->SetDescription(wide.data());
        CComPtr<IErrorInfo> info = create.TryAs<IErrorInfo>();
        SetErrorInfo(0, info);
    }
    throw Zor::CHrException(reason, hr);
}

}  // namespace ke::storage
