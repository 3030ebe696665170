#include "platform/win32/stream_limit.h"

#include <algorithm>

#include "platform/com/hresult.h"
#include "platform/win32/registry.h"

namespace ke::win32 {
namespace {

std::uint32_t ReadSettingMegabytes() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kStreamLimitKey, 0, KEY_READ, &key) !=
        static_cast<LSTATUS>(ERROR_SUCCESS))
        return 0;
    DWORD value = 0;
    DWORD type = REG_NONE;
    DWORD size = sizeof value;
    const LSTATUS status = RegQueryValueExA(key, kStreamLimitValue, nullptr, &type,
                                            reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return status == static_cast<LSTATUS>(ERROR_SUCCESS) && type == REG_DWORD &&
                   size == sizeof value
               ? value
               : 0;
}

}  // namespace

std::uint64_t StreamLimitFromSetting(std::uint32_t megabytes) noexcept {
    if (megabytes == 0)
        return kDefaultStreamLimit;
    return std::min(std::uint64_t{megabytes} << 20, kMaxStreamLimit);
}

std::uint64_t StreamMemoryLimit() {
    static const std::uint64_t limit = StreamLimitFromSetting(ReadSettingMegabytes());
    return limit;
}

}  // namespace ke::win32
