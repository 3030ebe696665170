/*
 * Tests how message texts are found, filled in and returned. The fixture writes a small catalog to
 * a temporary folder and then loads a module whose name matches it, so an id is looked up in the
 * catalog first and, if the flags allow it, in the system table afterwards. Inserts travel as an
 * array of pointer-sized slots holding numbers or string addresses, so the strings must outlive
 * the call. Results come back either in memory that LocalFree releases or in the caller's buffer.
 */
#include "platform/win32/format_message.h"

#include <gtest/gtest.h>

#include "platform/com/hresult.h"
#include "platform/win32/last_error.h"
#include "platform/win32/local_memory.h"
#include "platform/win32/message_catalog.h"
#include "platform/win32/module.h"
#include "temp_dir.h"

namespace ke::win32 {
namespace {

// Each entry is an id, in hex or decimal, followed by its text. An indented line continues the
// entry above and is joined with one space, a repeated id replaces the earlier text, and lines
// that start with neither an id nor an indent are skipped. Texts get a line end unless they close
// with %0. Backslashes are doubled for C++, so "\\n" here is \n in the catalog.
constexpr char kCatalog[] =
    "# messages of the test\n"
    "0x840E0000 Framework\n"
    "0x840E0005 The subsystem access pointer is not set.\n"
    "0x840E0709 The path %1 is neither an existing file\n"
    "    nor a URL.\n"
    "\n"
    "0x840E0010 Count %1!d! of %2!u!, hex %3!08X!, %4!-5s!|, %5!ls!.\n"
    "0x840E0011 Line one\\nline two%nthree %% done%0\n"
    "0x840E0012 Backslash \\\\ and C:\\path kept\n"
    "0x840E0013 first\n"
    "0x840E0013 replaced\n"
    "not an entry\n"
    "17 Decimal id\n";

class FormatMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.Write("ke_framework_libps.mc", kCatalog);
        // No such .dll is created. Only the .mc file of the same base name exists, and it has to
        // be written before this call.
        module_ = LoadLibraryExW(dir_.windows(L"ke_framework_libps.dll").c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override { FreeLibrary(module_); }

    // FormatMessageW as the error machinery calls it: allocated, argument array, module and system.
    std::optional<std::wstring> Format(DWORD id, std::initializer_list<DWORD_PTR> inserts = {},
                                       DWORD extra = 0) {
        // The elements of an initializer list are const, while the call takes a pointer to
        // non-const arguments, hence the copy.
        std::vector<DWORD_PTR> args(inserts);
        // With the allocate flag, the call stores the address of its own buffer here. That is why
        // the address of this pointer is passed in the place of a buffer.
        LPWSTR text = nullptr;
        const DWORD length =
            FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                               FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE | extra,
                           module_, id, 0x0400, reinterpret_cast<LPWSTR>(&text), 0,
                           reinterpret_cast<va_list*>(args.data()));
        if (length == 0)
            return std::nullopt;
        // Copied before the buffer is released. The length does not count the terminator.
        std::wstring out(text, length);
        LocalFree(text);
        return out;
    }

    // Destroyed after TearDown has run, so the catalog stays on disk for as long as the module is
    // loaded.
    test::TempDir dir_;
    HMODULE module_ = nullptr;
};

TEST_F(FormatMessageTest, CatalogTextsCarryTheirLineEndAndExpandInserts) {
    // The table stores only the address of this text, so it has to live as long as the table.
    const std::wstring path = L"\\data\\x.xml";
    struct Case {
        DWORD id;
        // A slot may be wider than the number in it. -3 is cast to DWORD first, so in a 64-bit
        // slot the upper half is zero, and %1!d! must read the lower 32 bits as signed to print
        // -3. In the same row, %4!-5s! pads "ab" on the right to five characters.
        std::vector<DWORD_PTR> inserts;
        std::wstring expected;
    } const cases[] = {
        {0x840E0000, {}, L"Framework\r\n"},
        {0x840E0005, {}, L"The subsystem access pointer is not set.\r\n"},
        {0x840E0709,
         {reinterpret_cast<DWORD_PTR>(path.c_str())},
         L"The path \\data\\x.xml is neither an existing file nor a URL.\r\n"},
        {0x840E0010,
         {static_cast<DWORD_PTR>(static_cast<DWORD>(-3)), 7u, 0xBEEFu,
          reinterpret_cast<DWORD_PTR>(L"ab"), reinterpret_cast<DWORD_PTR>(L"w")},
         L"Count -3 of 7, hex 0000BEEF, ab   |, w.\r\n"},
        {0x840E0011, {}, L"Line one\r\nline two\r\nthree % done"},
        {0x840E0012, {}, L"Backslash \\ and C:\\path kept\r\n"},
        {0x840E0013, {}, L"replaced\r\n"},
        {17, {}, L"Decimal id\r\n"},
        // Not in the catalog: the system table answers.
        {static_cast<DWORD>(E_FAIL), {}, L"Unspecified error\r\n"},
        {ERROR_FILE_NOT_FOUND, {}, L"The system cannot find the file specified.\r\n"},
        {static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), {}, L"Access is denied.\r\n"},
        {static_cast<DWORD>(DISP_E_TYPEMISMATCH), {}, L"Type mismatch.\r\n"},
        {static_cast<DWORD>(STG_E_FILENOTFOUND),
         {reinterpret_cast<DWORD_PTR>(L"a.zip")},
         L"a.zip could not be found.\r\n"},
    };
    for (const auto& c : cases) {
        std::vector<DWORD_PTR> args = c.inserts;
        LPWSTR text = nullptr;
        const DWORD length =
            FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                               FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE,
                           module_, c.id, 0, reinterpret_cast<LPWSTR>(&text), 0,
                           reinterpret_cast<va_list*>(args.data()));
        ASSERT_NE(length, 0u) << std::hex << c.id;
        EXPECT_EQ(std::wstring(text, length), c.expected) << std::hex << c.id;
        LocalFree(text);
    }
}

TEST_F(FormatMessageTest, MissingTextsAndBuffers) {
    EXPECT_EQ(Format(0x840E0999), std::nullopt);
    // Neither the catalog nor the system table knows the id, and this code tells that apart from
    // bad arguments or a short buffer.
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    // A header that names no failure has no system text either.
    EXPECT_EQ(Format(0x80070000), std::nullopt);
    // Inserts ignored: the stored text as it stands.
    EXPECT_EQ(Format(0x840E0709, {}, FORMAT_MESSAGE_IGNORE_INSERTS),
              L"The path %1 is neither an existing file nor a URL.\r\n");
    // Inserts without an argument array are refused rather than read from nowhere.
    wchar_t buffer[128];
    EXPECT_EQ(
        FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE, module_, 0x840E0709, 0, buffer, 128, nullptr),
        0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Ten characters are too few for this text. The call reports failure instead of returning a
    // shortened message.
    EXPECT_EQ(
        FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE, module_, 0x840E0005, 0, buffer, 10, nullptr),
        0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // "Framework" has 9 characters and the line end 2, which gives 11; the terminator is not
    // counted.
    EXPECT_EQ(
        FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE, module_, 0x840E0000, 0, buffer, 128, nullptr),
        11u);
    EXPECT_STREQ(buffer, L"Framework\r\n");
    // Without FORMAT_MESSAGE_FROM_SYSTEM the module alone is searched.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE, module_, static_cast<DWORD>(E_FAIL), 0,
                             buffer, 128, nullptr),
              0u);
}

// Widths and precisions are bounded: a text asking for more fails cleanly instead of
// throwing or building a huge string.
TEST(FormatMessageLimits, WidthAndPrecisionBeyondTheLimitAreInvalid) {
    // Built from the constant, so the rows on both sides of the limit move along if it changes.
    const std::wstring limit = std::to_wstring(kMaxInsertWidth);
    const std::wstring over = std::to_wstring(kMaxInsertWidth + 1);
    DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(L"x"), 7};
    struct Case {
        std::wstring format;
        // Both arguments are one character long, so the padded result is exactly as long as the
        // width. For the precision row, zeros in front of the 7 fill it up.
        std::size_t length;  // 0: refused
    } const cases[] = {
        {L"%1!" + limit + L"s!", kMaxInsertWidth},
        {L"%2!" + limit + L"d!", kMaxInsertWidth},
        {L"%2!." + limit + L"d!", kMaxInsertWidth},
        {L"%1!" + over + L"s!", 0},
        {L"%1!999999999s!", 0},
        {L"%1!99999999999999999999s!", 0},
        {L"%1!.99999999999999999999s!", 0},
        {L"%2!" + over + L"d!", 0},
        {L"%2!.999999999d!", 0},
    };
    // The refused rows include numbers of 20 nines, which exceed even 64 bits. Reading the digits
    // must notice the overflow, or the number could wrap to a small width that looks valid.
    for (const auto& c : cases) {
        LPWSTR text = nullptr;
        // Cleared first, so the code checked below must come from this call and not from an
        // earlier row.
        SetLastError(0);
        const DWORD length =
            FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                               FORMAT_MESSAGE_ARGUMENT_ARRAY,
                           c.format.c_str(), 0, 0, reinterpret_cast<LPWSTR>(&text), 0,
                           reinterpret_cast<va_list*>(args));
        EXPECT_EQ(length, c.length) << c.format;
        if (c.length == 0) {
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.format;
        }
        LocalFree(text);
    }
}

TEST_F(FormatMessageTest, NarrowFormTakesUtf8Inserts) {
    // Two letters of two UTF-8 bytes each. The narrow form reads string inserts as char text,
    // where the wide form expects wchar_t.
    const char* name = "gr\xC3\xBC\xC3\x9F";
    DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(name)};
    char buffer[128];
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, module_,
                       0x840E0709, 0, buffer, sizeof(buffer), reinterpret_cast<va_list*>(args));
    ASSERT_NE(length, 0u);
    EXPECT_EQ(std::string(buffer, length),
              "The path gr\xC3\xBC\xC3\x9F is neither an existing file nor a URL.\r\n");
    DWORD_PTR nullArg[] = {0};
    ASSERT_NE(
        FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, module_,
                       0x840E0709, 0, buffer, sizeof(buffer), reinterpret_cast<va_list*>(nullArg)),
        0u);
    // A null string insert prints as "(null)" instead of being followed.
    EXPECT_STREQ(buffer, "The path (null) is neither an existing file nor a URL.\r\n");
}

TEST(SystemMessages, CoverTheCodesOfThePlatform) {
    for (const DWORD code :
         {ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
          ERROR_ALREADY_EXISTS, ERROR_DIR_NOT_EMPTY, ERROR_DISK_FULL, ERROR_MORE_DATA,
          ERROR_MR_MID_NOT_FOUND, ERROR_NO_MORE_FILES, ERROR_NOT_OWNER}) {
        const std::wstring text = GetSystemMessage(code);
        // More than two characters means that there is text in front of the line end.
        EXPECT_GT(text.size(), 2u) << code;
        EXPECT_EQ(text.substr(text.size() - 2), L"\r\n");
        // Wrapping an error code as an HRESULT must not change its text. Zero is left out because
        // HRESULT_FROM_WIN32 keeps it as plain 0, so there is no wrapped form to compare.
        if (code != 0) {
            EXPECT_EQ(GetSystemMessage(static_cast<DWORD>(HRESULT_FROM_WIN32(code))), text);
        }
    }
    for (const HRESULT hr :
         {E_UNEXPECTED, E_NOTIMPL, E_NOINTERFACE, E_POINTER, E_OUTOFMEMORY, E_INVALIDARG,
          CLASS_E_NOAGGREGATION, CLASS_E_CLASSNOTAVAILABLE, CONNECT_E_NOCONNECTION,
          DISP_E_MEMBERNOTFOUND, DISP_E_EXCEPTION, STG_E_ACCESSDENIED, STG_E_CANTSAVE}) {
        EXPECT_FALSE(GetSystemMessage(static_cast<DWORD>(hr)).empty()) << std::hex << hr;
    }
    // This id exists only in the fixture's catalog, so the system table answers with an empty
    // text.
    EXPECT_EQ(GetSystemMessage(0x840E0005), L"");
}

}  // namespace
}  // namespace ke::win32
