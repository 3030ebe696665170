// Reads a text value under HKEY_LOCAL_MACHINE the way the system's two settings are read: the
// key opened, the value read into a zeroed buffer of a fixed size, the key closed on every
// path, the text taken up to its first zero.
#pragma once

#include <string>

#include "platform/com/types.h"

namespace ke::framework {

struct MachineSetting {
    enum class Failure { kNone, kOpenKey, kQueryValue };
    Failure failure = Failure::kNone;
    std::string text;  // UTF-8, up to the first zero
    DWORD lastError = 0;
};

// bufferBytes is the size of the buffer in bytes; offeredBytes the size handed to the query
// (a value that does not fit fails with kQueryValue). The value's type is not examined.
MachineSetting ReadMachineSetting(const char* keyPath, const char* valueName, DWORD access,
                                  DWORD bufferBytes, DWORD offeredBytes);

}  // namespace ke::framework
