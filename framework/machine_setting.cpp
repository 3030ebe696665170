/*
 * Turns one registry value into a MachineSetting in three steps, open, query and copy; the first
 * step that fails fills failure and lastError and returns with text still empty.
 */
#include "framework/machine_setting.h"

#include <cstring>
#include <vector>

#include "platform/com/hresult.h"

#include "platform/win32/registry.h"

namespace ke::framework {

MachineSetting ReadMachineSetting(const char* keyPath, const char* valueName, DWORD access,
                                  DWORD bufferBytes, DWORD offeredBytes) {
    using namespace ke::win32;
    MachineSetting result;
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, access, &key);
    if (status != static_cast<LSTATUS>(ERROR_SUCCESS)) {
        result.failure = MachineSetting::Failure::kOpenKey;
        result.lastError = static_cast<DWORD>(status);
        return result;
    }
    std::vector<BYTE> buffer(bufferBytes, 0);
    // The smaller size wins, so the query cannot write past the buffer: 1024 offered for a
    // 256-byte buffer becomes 256.
    DWORD size = offeredBytes < bufferBytes ? offeredBytes : bufferBytes;
    DWORD type = 0;
    status = RegQueryValueExA(key, valueName, nullptr, &type, buffer.data(), &size);
    RegCloseKey(key);
    if (status != static_cast<LSTATUS>(ERROR_SUCCESS)) {
        result.failure = MachineSetting::Failure::kQueryValue;
        result.lastError = static_cast<DWORD>(status);
        return result;
    }
    const char* text = reinterpret_cast<const char*>(buffer.data());
    // A stored value may lack its terminator, so the scan stops at the buffer's end.
    result.text.assign(text, strnlen(text, buffer.size()));
    return result;
}

}  // namespace ke::framework
