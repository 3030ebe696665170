/*
 * Offers a read-only registry on top of a settings file. Opening a key under a predefined root
 * loads the file into a SettingsStore, and keys opened below that key share the same loaded store,
 * so they see one unchanging snapshot. Each opened key is entered in a process-wide set that later
 * calls check and RegCloseKey clears. The A and W calls convert their texts and meet in OpenKey
 * and QueryValue, with Answer turning a failed allocation into a code.
 */
#include "platform/win32/registry.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/win32/codepage.h"
#include "platform/win32/last_error.h"
#include "platform/win32/settings_store.h"

namespace ke::win32 {

struct RegistryKey {
    std::wstring path;  // from the root name on
    // Shared with the keys opened from this one, so closing a parent leaves its children usable.
    std::shared_ptr<const SettingsStore> store;
};

namespace {

// Keys handed out and not yet closed, so that a stale or foreign handle is refused.
struct OpenKeys {
    std::mutex mutex;
    std::set<const RegistryKey*> keys;
};
OpenKeys& Open() {
    static OpenKeys open;
    return open;
}

// Null means the handle is not a predefined root. Roots are fixed values and not addresses of
// records, so callers test for them before they dereference a handle.
const wchar_t* RootName(HKEY key) {
    if (key == HKEY_CLASSES_ROOT)
        return L"HKEY_CLASSES_ROOT";
    if (key == HKEY_CURRENT_USER)
        return L"HKEY_CURRENT_USER";
    if (key == HKEY_LOCAL_MACHINE)
        return L"HKEY_LOCAL_MACHINE";
    if (key == HKEY_USERS)
        return L"HKEY_USERS";
    if (key == HKEY_CURRENT_CONFIG)
        return L"HKEY_CURRENT_CONFIG";
    return nullptr;
}

bool IsOpen(HKEY key) {
    std::lock_guard lock(Open().mutex);
    // Compares the address only, so a handle whose record was already freed can be tested.
    return Open().keys.count(key) != 0;
}

// Sets the last error as well as returning the code, on success too, so an older error does not
// remain after a call that worked.
LSTATUS Result(LSTATUS code) {
    SetLastError(static_cast<DWORD>(code));
    return code;
}

// A missing file reads as a registry without the keys; any other failure to read the file
// answers every call with its own code.
bool Unusable(const SettingsStore& store) {
    return store.status() != ERROR_SUCCESS && store.status() != ERROR_FILE_NOT_FOUND;
}

LSTATUS OpenKey(HKEY parent, std::wstring_view subKey, REGSAM access, HKEY* result) {
    if (result == nullptr) {
        return Result(static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
    }
    *result = nullptr;
    // Any access bit beyond reading is refused. The two WOW64 view bits are accepted but have no
    // influence on which key is found.
    if ((access & ~(KEY_READ | KEY_WOW64_64KEY | KEY_WOW64_32KEY)) != 0) {
        return Result(static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
    }
    auto key = std::make_unique<RegistryKey>();
    if (const wchar_t* root = RootName(parent)) {
        key->path = root;
        // Each open from a root loads the file again, so a changed file becomes visible through
        // newly opened root paths and not through keys already open.
        key->store = std::make_shared<const SettingsStore>(SettingsStore::Load());
        if (Unusable(*key->store)) {
            return Result(static_cast<LSTATUS>(key->store->status()));
        }
    } else if (IsOpen(parent)) {
        key->path = parent->path;
        key->store = parent->store;
    } else {
        return Result(static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
    }
    if (!subKey.empty()) {
        key->path += L'\\';
        key->path += subKey;
    }
    // An empty subkey skips this check: it gives a new handle to the parent's own path, and a root
    // can be opened even when the settings file is missing.
    if (!subKey.empty() && !key->store->HasKey(key->path)) {
        return Result(static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    }
    {
        std::lock_guard lock(Open().mutex);
        // Inserted while the unique_ptr still owns the record: if the insertion throws, the record
        // is freed and the caller keeps a null result.
        Open().keys.insert(key.get());
    }
    *result = key.release();
    return Result(static_cast<LSTATUS>(ERROR_SUCCESS));
}

// The value's bytes in the form the W (wide) or A (narrow) call hands out.
std::vector<BYTE> ValueBytes(const SettingsValue& value, bool wide, DWORD& type) {
    std::vector<BYTE> bytes;
    if (const auto* number = std::get_if<DWORD>(&value.data)) {
        type = REG_DWORD;
        bytes.resize(sizeof(DWORD));
        std::memcpy(bytes.data(), number, sizeof(DWORD));
        return bytes;
    }
    type = REG_SZ;
    const std::wstring& text = std::get<std::wstring>(value.data);
    if (wide) {
        // The size counts bytes and includes the terminator: "ab" takes 3 * sizeof(wchar_t) here
        // and 3 bytes in the narrow form.
        bytes.resize((text.size() + 1) * sizeof(wchar_t));
        std::memcpy(bytes.data(), text.c_str(), bytes.size());
    } else {
        const std::string narrow = WideToUtf8(text);
        bytes.assign(narrow.begin(), narrow.end());
        bytes.push_back(0);
    }
    return bytes;
}

LSTATUS QueryValue(HKEY key, std::wstring_view name, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* size, bool wide) {
    if (RootName(key) == nullptr && !IsOpen(key)) {
        return Result(static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
    }
    if (reserved != nullptr || (data != nullptr && size == nullptr)) {
        return Result(static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
    }
    // A root handle queried directly reads the file now.
    const SettingsStore rootStore =
        RootName(key) != nullptr ? SettingsStore::Load() : SettingsStore();
    // Binds to the local store for a root and to the key's snapshot otherwise. Both outlive the
    // value pointer, which is used further down.
    const SettingsStore& store = RootName(key) != nullptr ? rootStore : *key->store;
    if (Unusable(store)) {
        return Result(static_cast<LSTATUS>(store.status()));
    }
    const std::wstring path = RootName(key) != nullptr ? RootName(key) : key->path;
    const SettingsValue* value = store.Find(path, name);
    if (value == nullptr) {
        return Result(static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    }
    DWORD valueType = REG_NONE;
    const std::vector<BYTE> bytes = ValueBytes(*value, wide, valueType);
    if (type != nullptr) {
        *type = valueType;
    }
    const auto needed = static_cast<DWORD>(bytes.size());
    // Without a buffer the call only reports type and size; with size null as well it tells
    // whether the value exists.
    if (data == nullptr) {
        if (size != nullptr)
            *size = needed;
        return Result(static_cast<LSTATUS>(ERROR_SUCCESS));
    }
    // Nothing is copied in part. For a DWORD and a size of 2, the caller gets 4 in size, the type,
    // ERROR_MORE_DATA and an untouched buffer, and can call again with enough room.
    if (*size < needed) {
        *size = needed;
        return Result(static_cast<LSTATUS>(ERROR_MORE_DATA));
    }
    std::memcpy(data, bytes.data(), bytes.size());
    *size = needed;
    return Result(static_cast<LSTATUS>(ERROR_SUCCESS));
}

// The registry calls answer with a code and throw nothing.
template <typename Call>
LSTATUS Answer(Call&& call) noexcept {
    // Only a failed allocation becomes a code; since the function is noexcept, an exception of
    // another type ends the process.
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return Result(static_cast<LSTATUS>(ERROR_NOT_ENOUGH_MEMORY));
    }
}

}  // namespace

HKEY RegistryRoot(ULONG_PTR value) {
    // The predefined keys are sign-extended 32-bit values, as on 64-bit Windows.
    return reinterpret_cast<HKEY>(
        static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(value))));
}

LSTATUS RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD, REGSAM access, HKEY* result) {
    return Answer(
        [&] { return OpenKey(parent, subKey == nullptr ? L"" : subKey, access, result); });
}

LSTATUS RegOpenKeyExA(HKEY parent, LPCSTR subKey, DWORD, REGSAM access, HKEY* result) {
    return Answer([&] {
        // The converted text is a temporary that lives until OpenKey returns, long enough for the
        // view OpenKey receives.
        return OpenKey(parent, Utf8ToWide(subKey == nullptr ? "" : subKey), access, result);
    });
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size) {
    return Answer([&] {
        return QueryValue(key, valueName == nullptr ? L"" : valueName, reserved, type, data, size,
                          true);
    });
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size) {
    return Answer([&] {
        return QueryValue(key, Utf8ToWide(valueName == nullptr ? "" : valueName), reserved, type,
                          data, size, false);
    });
}

LSTATUS RegCloseKey(HKEY key) {
    // Roots were never entered in the set, so closing one succeeds and changes nothing.
    if (RootName(key) != nullptr) {
        return Result(static_cast<LSTATUS>(ERROR_SUCCESS));
    }
    {
        std::lock_guard lock(Open().mutex);
        // Erasing under the lock settles who may delete: of two closes of one handle, the second
        // finds nothing and gets ERROR_INVALID_HANDLE.
        if (Open().keys.erase(key) == 0) {
            return Result(static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
        }
    }
    delete key;
    return Result(static_cast<LSTATUS>(ERROR_SUCCESS));
}

}  // namespace ke::win32
