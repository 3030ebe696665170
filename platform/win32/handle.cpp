/*
 * Closes a handle by deleting its KernelObject; the virtual destructor lets each derived kind
 * clean up after itself.
 */
#include "platform/win32/handle.h"

#include "platform/com/hresult.h"
#include "platform/win32/last_error.h"

namespace ke::win32 {

BOOL CloseHandle(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete handle;
    return TRUE;
}

}  // namespace ke::win32
