#include "framework/install_path.h"

#include "framework/machine_setting.h"
#include "ke_common/errors/error_info.h"
#include "ke_common/errors/exceptions.h"
#include "ke_common/errors/location.h"
#include "platform/win32/last_error.h"

namespace ke::framework {

namespace {

constexpr const char* kKey = "Software\\Omrik\\ZOR\\Oxlet A";
constexpr const char* kValue = "InstPath";
constexpr DWORD kKeyQueryValue = 0x0001;

[[noreturn]] void ThrowUnreadable(const char* location) {
    std::string message =
        "Could not read Oxlet A installation path from registry. "
        "HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Oxlet A\\InstPath . Last Error: ";
    message += GetSystemErrorText(win32::GetLastError());
    message += location;
    throw Zor::CException(std::move(message));
}

}  // namespace

std::string ReadInstallPath() {
    // A zeroed 260-byte buffer, all of it offered; the value's type is not examined.
    MachineSetting setting = ReadMachineSetting(kKey, kValue, kKeyQueryValue, 260, 260);
    // The registry calls answer with their error code; it is the last error the text shows.
    if (setting.failure != MachineSetting::Failure::kNone)
        win32::SetLastError(setting.lastError);
    if (setting.failure == MachineSetting::Failure::kOpenKey)
        ThrowUnreadable(KE_LOCATION);
    if (setting.failure == MachineSetting::Failure::kQueryValue)
        ThrowUnreadable(KE_LOCATION);
    if (setting.text.empty())
        ThrowUnreadable(KE_LOCATION);
    if (setting.text.back() != '\\')
        setting.text += '\\';
    return setting.text;
}

}  // namespace ke::framework
