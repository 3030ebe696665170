/*
 * Opens shared libraries and message catalogs and hands out pointers to heap records as module
 * handles. A load finds the file, opens it, and then adds a reference to a matching record or
 * appends a new one; FreeLibrary takes references back and closes the library with the last.
 * Handles found from an address take another path and get pinned records, which stay in the list.
 * The records sit in one process-wide list under one mutex, and a handle is compared with the
 * listed pointers before it is dereferenced.
 */
#include "platform/win32/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/win32/codepage.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/last_error.h"
#include "platform/win32/message_catalog.h"
#include "platform/win32/native_path.h"
#include "platform/win32/path_text.h"
#include "platform/win32/strings.h"

namespace ke::win32 {

struct ModuleRecord {
    std::string path;            // native, absolute where known
    void* library = nullptr;     // dlopen handle of a code module
    const void* base = nullptr;  // load address of a module found by address
    // Set only for a ".mc" file opened as a data file; any other data file has neither a library
    // nor a catalog.
    std::shared_ptr<const MessageCatalog> catalog;
    // Part of the record's identity: one library opened both as code and as data has two records
    // and two handles.
    bool dataFile = false;
    // Counts the loads not yet freed; it stays 0 in a pinned record, which is never counted.
    int references = 0;
    bool pinned = false;  // found by address: lives as long as the process
};

namespace {

// The mutex guards the list and the reference counts. The list holds pointers, so a record keeps
// its address, which is the handle, when the vector grows or closes a gap.
struct Modules {
    std::mutex mutex;
    std::vector<std::unique_ptr<ModuleRecord>> records;

    // The caller must hold the mutex, and without it may use the result only while its own
    // reference keeps the record. A null handle matches nothing, as the list has no null entries.
    ModuleRecord* Find(HMODULE module) {
        const auto it = std::find_if(records.begin(), records.end(),
                                     [&](const auto& r) { return r.get() == module; });
        return it == records.end() ? nullptr : it->get();
    }
};

Modules& AllModules() {
    static Modules modules;
    return modules;
}

bool IsFile(const std::string& native) {
    struct stat st {};
    return ::stat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// Resolves links and relative parts, so that different spellings of one file compare equal in
// Load. A path that cannot be resolved comes back unchanged.
std::string Absolute(const std::string& native) {
    char resolved[PATH_MAX];
    return ::realpath(native.c_str(), resolved) != nullptr ? std::string(resolved) : native;
}

std::string ProgramPath() {
    std::vector<char> buffer(PATH_MAX);
    // readlink writes no terminator, so the length comes from its result.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

// The native files that a library name may stand for, in the order they are tried.
std::vector<std::string> LibraryFileForms(std::wstring_view path) {
    // The exact name is always the first entry; ResolveLibraryFile relies on this when it skips
    // that entry.
    std::vector<std::string> forms{ToNativePath(path)};
    const std::wstring_view name = PathFileName(path);
    if (name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), std::wstring_view(L".dll"))) {
        // Relies on the name being the tail of the path. For "a\Foo.dll" (9 characters) the name
        // has 7, so the folder is the first 2, "a\" with its separator, and the stem is "Foo".
        const std::wstring folder(path.substr(0, path.size() - name.size()));
        const std::wstring stem(name.substr(0, name.size() - 4));
        forms.push_back(ToNativePath(folder + L"lib" + stem + L".so"));
        forms.push_back(ToNativePath(folder + stem + L".mc"));
    }
    return forms;
}

// A load that failed is told through the debug output with what was tried, since the callers
// (the log library's loading, the error texts) go on without the module and say nothing.
void ReportNotLoaded(bool dataFile, std::wstring_view path, const std::string& reason) {
    std::string text = std::string(dataFile ? "Message catalog " : "Library ") + WideToUtf8(path) +
                       " could not be loaded: " + reason;
    OutputDebugStringA(text.c_str());
}

std::string NotFoundReason(std::wstring_view path) {
    std::string tried;
    for (const std::string& form : LibraryFileForms(path))
        tried += (tried.empty() ? "" : ", ") + form;
    return "no such file (tried " + tried + ")";
}

// dlerror also clears the error it returns, so this must be called once, straight after the dlopen
// that failed.
std::string DlError() {
    const char* error = ::dlerror();
    return error != nullptr ? error : "not a loadable library";
}

// Files are opened before the mutex is taken, so a library's constructors can call the functions
// here without a deadlock. Two threads may therefore open the same file at once; the later one
// finds the other's record and gives its own dlopen reference back.
HMODULE Load(std::wstring_view path, DWORD flags) {
    if (path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool dataFile = (flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE |
                                    LOAD_LIBRARY_AS_IMAGE_RESOURCE)) != 0;
    const auto file = ResolveLibraryFile(path);
    void* library = nullptr;
    std::shared_ptr<const MessageCatalog> catalog;
    std::string native;
    if (!file) {
        // A bare name that is not in the current folder: the system's library search.
        const std::string name = WideToUtf8(path);
        // A name with a separator points to one place and is not searched for elsewhere; data
        // files have no search at all.
        if (dataFile || name.find_first_of("\\/") != std::string::npos) {
            ReportNotLoaded(dataFile, path, NotFoundReason(path));
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        std::string linuxName = name;
        if (EndsWithNoCase(name, ".dll")) {
            linuxName = "lib" + name.substr(0, name.size() - 4) + ".so";
        }
        // RTLD_NOW makes unresolved functions fail here and not at their first call; RTLD_LOCAL
        // keeps the library's symbols out of the lookups of libraries loaded later.
        library = ::dlopen(linuxName.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            ReportNotLoaded(dataFile, path, "the library search found no " + linuxName);
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        // The bare name becomes the record's identity: "Hesk.dll" and "libHesk.so" found by the
        // search share one record, while a load by full path gets its own.
        native = linuxName;
    } else {
        native = Absolute(*file);
        if (EndsWithNoCase(native, ".mc")) {
            if (!dataFile) {
                ReportNotLoaded(dataFile, path, native + " is a message catalog, no library");
                SetLastError(ERROR_BAD_EXE_FORMAT);
                return nullptr;
            }
            catalog = MessageCatalog::Load(native);
            if (!catalog) {
                ReportNotLoaded(dataFile, path, native + " cannot be read");
                return nullptr;
            }
        } else if (!dataFile) {
            library = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr) {
                ReportNotLoaded(dataFile, path, DlError());
                SetLastError(ERROR_BAD_EXE_FORMAT);
                return nullptr;
            }
        }
    }
    Modules& modules = AllModules();
    std::lock_guard lock(modules.mutex);
    for (const auto& record : modules.records) {
        // Pinned records are passed over because they carry no count, so a library first found by
        // address gets a second handle when it is loaded.
        if (!record->pinned && record->dataFile == dataFile && record->path == native) {
            if (library != nullptr) {
                ::dlclose(library);  // the record holds its own reference
            }
            // The record keeps the catalog it was opened with; one parsed again from a changed
            // file is dropped here.
            ++record->references;
            return record.get();
        }
    }
    auto record = std::make_unique<ModuleRecord>();
    record->path = native;
    record->library = library;
    record->catalog = std::move(catalog);
    record->dataFile = dataFile;
    record->references = 1;
    modules.records.push_back(std::move(record));
    SetLastError(ERROR_SUCCESS);
    return modules.records.back().get();
}

// dladdr tells which mapped library or program holds the address, and its load address identifies
// the record, so repeated calls give the same handle.
HMODULE ModuleFromAddress(const void* address) {
    Dl_info info{};
    if (address == nullptr || ::dladdr(address, &info) == 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    Modules& modules = AllModules();
    std::lock_guard lock(modules.mutex);
    for (const auto& record : modules.records) {
        if (record->pinned && record->base == info.dli_fbase) {
            return record.get();
        }
    }
    auto record = std::make_unique<ModuleRecord>();
    // A name without a slash, such as "tool", is replaced by the running program's path; "./tool"
    // is resolved like any other path.
    const std::string name = info.dli_fname != nullptr ? info.dli_fname : "";
    // The program itself is reported by the name it was started with, if at all.
    record->path = name.find('/') == std::string::npos ? ProgramPath() : Absolute(name);
    record->base = info.dli_fbase;
    record->pinned = true;
    modules.records.push_back(std::move(record));
    return modules.records.back().get();
}

// The size counts characters with the terminator. A path of 10 characters needs 11; with a size of
// 5 the buffer gets 4 characters and the terminator, and the result is 5. A complete copy returns
// at most size - 1, so a result equal to the size means truncation.
template <typename Char>
DWORD CopyPath(const std::basic_string<Char>& path, Char* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() + 1 > size) {
        std::copy_n(path.data(), size - 1, buffer);
        buffer[size - 1] = Char{};
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::copy_n(path.c_str(), path.size() + 1, buffer);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

// Returns a copy made under the mutex, since another thread may free the record afterwards. Only
// an unknown handle gives nullopt.
std::optional<std::string> ModulePath(HMODULE module) {
    if (module == nullptr) {
        return ProgramPath();
    }
    Modules& modules = AllModules();
    std::lock_guard lock(modules.mutex);
    if (ModuleRecord* record = modules.Find(module)) {
        return record->path;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ResolveLibraryFile(std::wstring_view path) {
    if (path.empty()) {
        return std::nullopt;
    }
    const std::string exact = ToNativePath(path);
    if (IsFile(exact)) {
        return exact;
    }
    // The exact name first, since each further form costs a translation of the path.
    const std::vector<std::string> forms = LibraryFileForms(path);
    for (auto form = forms.begin() + 1; form != forms.end(); ++form) {
        if (IsFile(*form)) {
            return *form;
        }
    }
    return std::nullopt;
}

// Looks at files only: a bare name that just the system's library search can find gives FALSE,
// though LoadLibraryW may load it.
BOOL LibraryFileExists(LPCWSTR path) {
    return path != nullptr && ResolveLibraryFile(path).has_value() ? TRUE : FALSE;
}

// In all four variants a null path becomes an empty one, which Load refuses with
// ERROR_INVALID_PARAMETER.
HMODULE LoadLibraryW(LPCWSTR path) {
    return Load(path == nullptr ? L"" : path, 0);
}
HMODULE LoadLibraryA(LPCSTR path) {
    return Load(Utf8ToWide(path == nullptr ? "" : path), 0);
}
HMODULE LoadLibraryExW(LPCWSTR path, HANDLE, DWORD flags) {
    return Load(path == nullptr ? L"" : path, flags);
}
HMODULE LoadLibraryExA(LPCSTR path, HANDLE, DWORD flags) {
    return Load(Utf8ToWide(path == nullptr ? "" : path), flags);
}

BOOL FreeLibrary(HMODULE module) {
    Modules& modules = AllModules();
    // Declared outside the locked block, so that the record outlives the lock and is destroyed on
    // return.
    std::unique_ptr<ModuleRecord> released;
    {
        std::lock_guard lock(modules.mutex);
        ModuleRecord* record = modules.Find(module);
        if (record == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // The order matters: a pinned record returns before its count is touched. A count of 2
        // drops to 1 and the module stays; a count of 1 drops to 0 and the release goes on.
        if (record->pinned || --record->references > 0) {
            return TRUE;
        }
        const auto it = std::find_if(modules.records.begin(), modules.records.end(),
                                     [&](const auto& r) { return r.get() == record; });
        // Taken out before the erase, which would otherwise destroy the record while its library
        // is still to be closed.
        released = std::move(*it);
        modules.records.erase(it);
    }
    // dlclose runs the library's destructors: outside the lock, which they might need.
    if (released->library != nullptr && ::dlclose(released->library) != 0) {
        // The record has left the list by now, so the handle is invalid even though the call
        // reports failure.
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    void* library = nullptr;
    {
        Modules& modules = AllModules();
        std::lock_guard lock(modules.mutex);
        ModuleRecord* record = modules.Find(module);
        if (record == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // Only the pointer is taken under the mutex; the caller's own reference must keep the
        // library open during the lookup below.
        library = record->library;
    }
    // Ordinals (values below 0x10000 in place of a name) are not supported.
    if (library == nullptr || reinterpret_cast<ULONG_PTR>(name) < 0x10000) {
        // Handles found by address end here too, since their records hold no library, and so does
        // a null name, which is below the limit.
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* symbol = ::dlsym(library, name);
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module) {
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = nullptr;
    // Only this flag is looked at; the pin and reference-count flags change nothing, as these
    // handles are pinned and uncounted anyway.
    if ((flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) == 0) {
        if (name != nullptr) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        // The program itself: the module that holds this function's caller is not known
        // here, so name it by its main executable's path.
        *module = ModuleFromAddress(reinterpret_cast<const void*>(&ProgramPath));
        return *module != nullptr ? TRUE : FALSE;
    }
    *module = ModuleFromAddress(reinterpret_cast<const void*>(name));
    return *module != nullptr ? TRUE : FALSE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    const auto path = ModulePath(module);
    if (!path) {
        return 0;
    }
    return CopyPath(FromNativePath(*path), buffer, size);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    const auto path = ModulePath(module);
    if (!path) {
        return 0;
    }
    // Converted before the copy, so the size and the result count UTF-8 bytes here, not wide
    // characters.
    return CopyPath(WideToUtf8(FromNativePath(*path)), buffer, size);
}

std::wstring ModuleFilePathFromAddress(const void* address) {
    HMODULE module = ModuleFromAddress(address);
    if (module == nullptr) {
        return {};
    }
    // ModulePath takes the mutex again, which works because ModuleFromAddress has released it; the
    // pinned record cannot go in between.
    const auto path = ModulePath(module);
    return path ? FromNativePath(*path) : std::wstring();
}

// The caller shares ownership, so the texts stay valid even after the module is freed.
std::shared_ptr<const MessageCatalog> ModuleMessageCatalog(HMODULE module) {
    Modules& modules = AllModules();
    std::lock_guard lock(modules.mutex);
    ModuleRecord* record = modules.Find(module);
    return record != nullptr ? record->catalog : nullptr;
}

}  // namespace ke::win32
