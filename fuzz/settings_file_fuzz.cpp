// The settings file: any bytes parse into a usable store or a malformed one that names a line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/input_file.h"
#include "platform/com/hresult.h"
#include "platform/win32/last_error.h"
#include "platform/win32/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ke::win32;
    const SettingsStore store =
        SettingsStore::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (store.status() == ERROR_BADDB) {
        KE_FUZZ_CHECK(store.badLineNumber() >= 1);
        KE_FUZZ_CHECK(!store.HasKey(L"HKEY_LOCAL_MACHINE"));
        return 0;
    }
    KE_FUZZ_CHECK(store.status() == ERROR_SUCCESS);
    store.HasKey(L"HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Oxlet A");
    store.Find(L"HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Oxlet A", L"InstPath");
    store.Find(L"HKLM\\Software\\Omrik\\ZOR\\Hesk", L"");
    return 0;
}
