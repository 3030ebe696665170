/*
 * Exercises library lookup, loading, message catalogs and module paths against real files in a
 * temporary folder. Windows-style names go in, and the results are compared with native or
 * canonical paths, exported functions, message texts and last-error codes. Shared objects are
 * loaded as code, while catalogs are opened as data files and read through FormatMessageA. The
 * loads and frees in each test must balance, because the catalog tests rely on a module being
 * fully released before it is opened again.
 */
#include "platform/win32/module.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/com/hresult.h"
#include "platform/win32/format_message.h"
#include "platform/win32/last_error.h"
#include "platform/win32/message_catalog.h"
#include "platform/win32/native_path.h"
#include "temp_dir.h"
#include "tests/support/run_threads.h"

namespace ke::win32 {
namespace {

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder has to exist first, since copy_file does not create missing parent folders.
        dir_.MakeDir("libs");
        std::filesystem::copy_file(KE_WIN32_TEST_PLUGIN, dir_.path() / "libs" / "libHesk.so");
        dir_.Write("libs/ke_framework_libps.mc", "0x1 one\n");
        // Present under its exact name but not loadable, so lookup finds it while loading fails
        // with ERROR_BAD_EXE_FORMAT.
        dir_.Write("libs/Exact.dll", "not a library");
    }
    test::TempDir dir_;
};

TEST_F(ModuleTest, ResolvesDllNamesToTheirLinuxForms) {
    const std::string libs = dir_.native("libs");
    // file is the native path in its on-disk spelling, or nullopt when nothing matches. Hesk.exe
    // finds nothing although libHesk.so is there, so the extension counts.
    struct Case {
        const wchar_t* name;
        std::optional<std::string> file;
    } const cases[] = {
        {L"Hesk.dll", libs + "/libHesk.so"},
        {L"HESK.DLL", libs + "/libHesk.so"},
        {L"ke_framework_libps.dll", libs + "/ke_framework_libps.mc"},
        {L"Exact.dll", libs + "/Exact.dll"},
        {L"libHesk.so", libs + "/libHesk.so"},
        {L"Missing.dll", std::nullopt},
        {L"Hesk.exe", std::nullopt},
    };
    for (const auto& c : cases) {
        // The folder is called libs on disk but LIBS here, so every hit also needs the folder
        // matched without regard to case.
        EXPECT_EQ(ResolveLibraryFile(dir_.windows(L"LIBS\\") + c.name), c.file) << c.name;
    }
    EXPECT_TRUE(LibraryFileExists((dir_.windows(L"libs\\") + L"ke_framework_libps.dll").c_str()));
    EXPECT_FALSE(ResolveLibraryFile(dir_.windows(L"libs")).has_value());  // a folder is no library
}

TEST_F(ModuleTest, LoadsLibrariesAndFindsExports) {
    const std::wstring path = dir_.windows(L"libs\\Hesk.dll");
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    using Answer = int (*)();
    auto answer = reinterpret_cast<Answer>(GetProcAddress(module, "ke_win32_test_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(module, "DllGetClassObject"), nullptr);
    // Read directly after the failed lookup, before another call can replace the thread's last
    // error.
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(LoadLibraryA(WideToUtf8(path).c_str()), module);  // one more reference
    wchar_t name[PATH_MAX];
    ASSERT_GT(GetModuleFileNameW(module, name, PATH_MAX), 0u);
    // The module was opened as Hesk.dll but reports the file really loaded, with links in the path
    // resolved.
    EXPECT_EQ(ToNativePath(std::wstring_view(name)),
              std::filesystem::canonical(dir_.path() / "libs/libHesk.so").string());
    // Two loads returned this handle, so two frees succeed and the third finds no reference left.
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    struct Failure {
        std::wstring name;
        DWORD flags;
        DWORD error;
    } const failures[] = {
        {dir_.windows(L"libs\\Missing.dll"), 0, ERROR_MOD_NOT_FOUND},
        {dir_.windows(L"libs\\Exact.dll"), 0, ERROR_BAD_EXE_FORMAT},
        {dir_.windows(L"libs\\ke_framework_libps.dll"), 0,
         ERROR_BAD_EXE_FORMAT},  // a catalog is data only
        {dir_.windows(L"libs\\Missing.dll"), LOAD_LIBRARY_AS_DATAFILE, ERROR_MOD_NOT_FOUND},
    };
    for (const auto& f : failures) {
        EXPECT_EQ(LoadLibraryExW(f.name.c_str(), nullptr, f.flags), nullptr);
        EXPECT_EQ(GetLastError(), f.error) << WideToUtf8(f.name);
    }
}

// The text of id from a catalog loaded as a data file, the way every error report reads it.
std::string CatalogText(const std::wstring& path, DWORD id) {
    // Each call loads and frees the module itself, so the next call opens the catalog file anew.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr)
        return "<not loaded>";
    char text[64] = {};
    // The returned length excludes the terminator; id 1 of "0x1 two" gives "two\r\n", 5
    // characters.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        module, id, 0, text, sizeof text, nullptr);
    FreeLibrary(module);
    return std::string(text, length);
}

TEST_F(ModuleTest, CatalogsAreParsedOncePerContentAndShared) {
    const std::wstring path = dir_.windows(L"libs\\ke_framework_libps.dll");
    HMODULE first = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const auto parsed = ModuleMessageCatalog(first);
    FreeLibrary(first);  // the last reference: the module is gone
    HMODULE again = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_EQ(ModuleMessageCatalog(again), parsed);  // not parsed again
    FreeLibrary(again);

    // A catalog changed on disk is read again, also in place with its size and times kept.
    const auto file = dir_.path() / "libs/ke_framework_libps.mc";
    dir_.Write("libs/ke_framework_libps.mc", "0x1 two\n");
    EXPECT_EQ(CatalogText(path, 1), "two\r\n");
    // Taken before the rewrite and put back after it. "0x1 two\n" and "0x1 six\n" are both 8
    // bytes, so neither size nor write time tells them apart.
    const auto lastWrite = std::filesystem::last_write_time(file);
    dir_.Write("libs/ke_framework_libps.mc", "0x1 six\n");
    std::filesystem::last_write_time(file, lastWrite);
    EXPECT_EQ(CatalogText(path, 1), "six\r\n");
    std::filesystem::remove(dir_.path() / "libs/ke_framework_libps.mc");
    EXPECT_EQ(CatalogText(path, 1), "<not loaded>");
}

TEST_F(ModuleTest, OneCatalogServesManyThreadsWhileItChanges) {
    dir_.Write("a/ke_framework_libps.mc", "0x1 alpha\n");
    dir_.Write("b/ke_framework_libps.mc", "0x1 beta\n");
    const std::wstring a = dir_.windows(L"a\\ke_framework_libps.dll");
    const std::wstring b = dir_.windows(L"b\\ke_framework_libps.dll");
    std::atomic<int> wrong{0};
    ke::test::RunThreads(8, [&](int t) {
        for (int i = 0; i < 300; ++i) {
            // Only thread 0 writes, so new.mc has a single writer. It writes gamma at i = 0, 100
            // and 200, and beta at 50, 150 and 250.
            if (t == 0 && i % 50 == 0) {  // b is replaced now and then
                dir_.Write("b/new.mc", i % 100 == 0 ? "0x1 gamma\n" : "0x1 beta\n");
                // The rename swaps the file in one step: a reader opens the old or the new
                // catalog, not a missing or half-written one.
                std::filesystem::rename(dir_.path() / "b/new.mc",
                                        dir_.path() / "b/ke_framework_libps.mc");
            }
            if (CatalogText(a, 1) != "alpha\r\n")
                ++wrong;
            const std::string other = CatalogText(b, 1);
            // Either text is right, as a swap can fall before or after this read.
            if (other != "beta\r\n" && other != "gamma\r\n")
                ++wrong;
        }
    });
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ModuleTest, OwnModulePathFromAnAddress) {
    HMODULE self = nullptr;
    // With the from-address flag the name argument carries an address inside the module. The
    // refcount stays unchanged, so self must not be passed to FreeLibrary.
    ASSERT_TRUE(GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&ResolveLibraryFile), &self));
    const std::wstring expected =
        FromNativePath(std::filesystem::canonical("/proc/self/exe").string());
    wchar_t path[PATH_MAX];
    const DWORD length = GetModuleFileNameW(self, path, PATH_MAX);
    EXPECT_EQ(std::wstring(path, length), expected);
    EXPECT_EQ(expected.front(), L'\\');
    EXPECT_EQ(ModuleFilePathFromAddress(reinterpret_cast<const void*>(&ResolveLibraryFile)),
              expected);
    // A buffer too small gets the truncated, terminated path and the size as result.
    wchar_t small[5];
    // Room for 5 holds 4 characters and the terminator, yet the result is 5, the buffer size and
    // not the number of characters copied.
    EXPECT_EQ(GetModuleFileNameW(self, small, 5), 5u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::wstring(small), expected.substr(0, 4));
}

}  // namespace
}  // namespace ke::win32
