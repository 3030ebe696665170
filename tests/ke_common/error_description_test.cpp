#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ke_common/log/diagnostic_log_wrapper.h"
#include "ke_common/errors/error_handler.h"
#include "ke_common/errors/error_info.h"
#include "ke_common/errors/exceptions.h"
#include "ke_common/errors/hresults.h"
#include "ke_common/errors/library_lookup.h"
#include "ke_common/errors/throw.h"
#include "tests/ke_common/catalog_fixture.h"
#include "tests/ke_common/error_capture.h"
#include "tests/ke_common/fake_log.h"
#include "platform/win32/folders.h"
#include "platform/win32/path_text.h"

using ke::IHeskInterface;
using ke::MakeHr;
using ke::SetErrorInfoFromMessageTable;

namespace {

using ke::MessageInsert;
using ke::test::Report;
using ke::test::Reported;

// The upper 16 bits lead to the header entry: 0x840E0101 belongs to 0x840E0000. The literals are
// unsigned and cast because they do not fit a signed HRESULT.
constexpr HRESULT kWithText = static_cast<HRESULT>(0x840E0101u);
constexpr HRESULT kWithInserts = static_cast<HRESULT>(0x840E0102u);
// Shares the header of the codes above but has no text of its own, which tells a missing text from
// a missing facility.
constexpr HRESULT kNoText = static_cast<HRESULT>(0x840E01FFu);
// Its header entry would be 0x84F10000, which the catalog does not have, so the description is the
// bare text without a prefix.
constexpr HRESULT kOtherFacility = static_cast<HRESULT>(0x84F10001u);

constexpr const char* kCatalog =
    "0x840E0000 Test facility\n"
    "0x840E0101 A plain text.\n"
    "0x840E0102 File %1 has no node %2.\n"
    "0x84F10001 Text without a header.\n"
    "0x840E0103 Copy %1 to %3.\n"
    "0x840E0104 The XML document %1 could not be parsed: %2\n"
    "0x840E0105 The character '%1' of (%2) is invalid, %3\n"
    "0x840E0106 %1 was not found; %2.\n"
    "0x840E0107 Something occurred. %1%2\n";

// The places stay as literal %1 and %2 in the expected text, because the system's message is taken
// with its inserts ignored.
constexpr const char* kMidNotFound =
    "The system cannot find message text for message number 0x%1 in the message file for %2.";

class ErrorDescriptionTest : public ::testing::Test {
protected:
    // Returns the code that came back together with the description left on the thread. Without a
    // log argument nothing is logged, whatever the mode.
    Reported Set(HRESULT hr, const char* module, std::initializer_list<MessageInsert> inserts = {},
                 IHeskInterface* log = nullptr, ke::LogMode mode = ke::LogMode::kValue) {
        return Report([&] {
            return SetErrorInfoFromMessageTable(
                hr, 0, module, std::span(inserts.begin(), inserts.size()), log, mode);
        });
    }
    ke::test::CatalogFolder folder;
};

TEST_F(ErrorDescriptionTest, ComposesHeaderAndCodeText) {
    const std::string module = folder.Write("messages", kCatalog);
    struct Case {
        HRESULT hr;
        std::initializer_list<MessageInsert> inserts;
        const char* description;
    };
    const Case cases[] = {
        {kWithText, {}, "Test facility: A plain text."},
        {kWithInserts, {"a.xml", L"Node"}, "Test facility: File a.xml has no node Node."},
        {kWithInserts, {std::string("b.xml"), 42}, "Test facility: File b.xml has no node 42."},
        {kOtherFacility, {}, "Text without a header."},
        // An insert the caller did not give reads as empty text, never past the given ones;
        // an empty insert goes with the blanks, quotes, brackets and separator that framed it.
        {static_cast<HRESULT>(0x840E0103u), {"a"}, "Test facility: Copy a to."},
        {static_cast<HRESULT>(0x840E0103u), {}, "Test facility: Copy to."},
        {static_cast<HRESULT>(0x840E0104u),
         {},
         "Test facility: The XML document could not be parsed"},
        {static_cast<HRESULT>(0x840E0104u),
         {"a.xml"},
         "Test facility: The XML document a.xml could not be parsed"},
        {static_cast<HRESULT>(0x840E0104u),
         {"", "bad"},
         "Test facility: The XML document could not be parsed: bad"},
        {static_cast<HRESULT>(0x840E0105u), {}, "Test facility: The character of is invalid"},
        {static_cast<HRESULT>(0x840E0105u),
         {"x", "y", "z"},
         "Test facility: The character 'x' of (y) is invalid, z"},
        {static_cast<HRESULT>(0x840E0106u), {}, "Test facility: was not found."},
        {static_cast<HRESULT>(0x840E0106u), {"a", "b"}, "Test facility: a was not found; b."},
        {static_cast<HRESULT>(0x840E0107u), {}, "Test facility: Something occurred."},
        {static_cast<HRESULT>(0x840E0107u), {"", "x"}, "Test facility: Something occurred. x"},
        // A given insert that holds the stand-in of empty ones prints as given.
        {static_cast<HRESULT>(0x840E0103u), {"\x1F"}, "Test facility: Copy \x1F to ."},
        // No text for the code: the system's text for the failed lookup, inserts ignored.
        {kNoText, {"ignored"}, kMidNotFound},
        // Standard codes come from the system's table.
        {E_INVALIDARG, {}, "The parameter is incorrect."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(Set(c.hr, module.c_str(), c.inserts), (Reported{c.hr, c.description}));
    }
}

TEST_F(ErrorDescriptionTest, MissingOrUnloadableCatalogFallsBackToOwnModuleAndSystem) {
    const std::string missing = folder.Library("absent");
    // A catalog that cannot be read (a folder in its place) and a library file that holds no
    // message table at all.
    const std::string unreadable = folder.Library("unreadable");
    // The folder takes the .mc name because that is the file opened for a library path. The
    // garbage below goes to the .dll name itself, with no .mc beside it.
    std::filesystem::create_directories(std::filesystem::path(unreadable).replace_extension(".mc"));
    const std::string notACatalog = folder.Library("garbage");
    std::ofstream(notACatalog, std::ios::binary) << "\x7f"
                                                    "ELF\x01\x02 not a message table";
    // A braced list needs a single element type, so the null is cast to const char*.
    for (const char* module : {missing.c_str(), unreadable.c_str(), notACatalog.c_str(),
                               static_cast<const char*>(nullptr), ""}) {
        // A null pointer cannot be printed as a string, so it gets a visible name.
        SCOPED_TRACE(module ? module : "<null>");
        // With no usable catalog the search goes on to the own module and the system. Neither has
        // the test's code, so the text for a missing message appears, while E_POINTER is found in
        // the system's table.
        EXPECT_EQ(Set(kWithText, module), (Reported{kWithText, kMidNotFound}));
        EXPECT_EQ(Set(E_POINTER, module), (Reported{E_POINTER, "Invalid pointer"}));
    }
}

TEST(ErrorDescription, WithoutAnyTextForTheLastErrorTheFixedFallbackStands) {
    // The system's text is used without its closing line break; GetSystemErrorText, checked at the
    // end, keeps it.
    EXPECT_EQ(ke::detail::DescribeMissingText(ERROR_FILE_NOT_FOUND, 0),
              "The system cannot find the file specified.");
    // The system has no text for this code either, so the fixed sentence is the last resort and
    // the description is not left empty.
    EXPECT_EQ(ke::detail::DescribeMissingText(0xFFFFFFF0u, 0), "Unable to get error message");
}

TEST_F(ErrorDescriptionTest, LogModesWriteTheDescriptionAtLevelOne) {
    const std::string module = folder.Write("messages", kCatalog);
    // Declared before the wrapper and so destroyed after it, which means the attached pointer
    // stays valid for the wrapper's whole life.
    ke::test::FakeLog log;
    ke::CDiagnosticLogWrapper wrapper;
    wrapper.Attach(&log, "class CErrors", 4);
    Set(kWithText, module.c_str(), {}, &wrapper, ke::LogMode::kValue);
    Set(kWithText, module.c_str(), {}, &wrapper, ke::LogMode::kText);
    // A mode outside the named ones writes no line: three calls, two lines below.
    Set(kWithText, module.c_str(), {}, &wrapper, static_cast<ke::LogMode>(3));
    // The value form carries the code and the instance number given to Attach, the text form just
    // the description. The code is printed as a signed decimal, so 0x840E0101 appears as
    // -2079457023.
    EXPECT_THAT(log.Lines(),
                ::testing::ElementsAre("LogValue 1 32 class CErrors " + std::to_string(kWithText) +
                                           " Instance: 4, Test facility: A plain text.",
                                       "LogText 1 32 class CErrors Test facility: A plain text."));
}

TEST(ErrorCatalog, ShippedCatalogIsFoundBesideTheModule) {
    const std::string& path = ke::GetErrorMessageModulePath();
    EXPECT_EQ(path, ke::GetOwnModuleFolder() + "ke_framework_libps.dll");
    // Compares addresses, not texts: both calls must return a reference to the same stored string.
    EXPECT_EQ(&path, &ke::GetErrorMessageModulePath()) << "looked up once";
    struct Case {
        HRESULT hr;
        // Null means that the code is reported without an insert, which the branch in the loop
        // turns into a different call.
        const char* insert;
        const char* description;
    };
    const Case cases[] = {
        {KE_E_NO_SUBSYSTEM_ACCESS, nullptr,
         "Framework error: The object has not been given its subsystem access yet."},
        {KE_E_OUT_OF_RANGE, "vector", "Framework error: A value is out of range: vector"},
        {KE_E_HESK_NOT_FOUND, nullptr,
         "Diagnostic log library error: The folder of the diagnostic log library is not set."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const Reported r = c.insert ? Report([&] { return MakeHr(c.hr, c.insert); })
                                    : Report([&] { return MakeHr(c.hr); });
        EXPECT_EQ(r, (Reported{c.hr, c.description}));
    }
}

TEST(ErrorCatalog, EveryFrameworkCodeHasAText) {
    const HRESULT codes[] = {KE_E_STD_EXCEPTION,
                             KE_E_ZOR_EXCEPTION,
                             KE_E_UNKNOWN_EXCEPTION,
                             KE_E_NO_SUBSYSTEM_ACCESS,
                             KE_E_NO_SET_SUBSYSTEM_ACCESS,
                             KE_E_NO_OXLET_CONFIGURATION,
                             KE_E_OUT_OF_RANGE,
                             KE_E_LOGIC_ERROR,
                             KE_E_HESK_NOT_FOUND,
                             KE_E_HESK_NO_FACTORY,
                             KE_E_HESK_LOAD_FAILED,
                             KE_E_HESK_UNLOAD_FAILED};
    // One insert goes to every code. A text with no place for it ignores it, so the loop needs no
    // list of which codes take one.
    for (HRESULT hr : codes) {
        const std::string d = Report([&] { return MakeHr(hr, "x"); }).description;
        // The header and at least one character after it are required. The fallback for a missing
        // text begins with "The system cannot find" and would not match, so a code left out of the
        // catalog fails here.
        EXPECT_THAT(d, ::testing::MatchesRegex("(Framework|Diagnostic log library) error: .+"))
            << std::hex << static_cast<DWORD>(hr);
    }
}

TEST(ErrorLookup, LocatesInFourPlacesAndFallsBackToTheLast) {
    ke::test::CatalogFolder root;
    // The catalog helper is used just for its folder: the parent of any library path in it is the
    // root of the tree built here.
    const std::string common = std::filesystem::path(root.Library("x")).parent_path().string() +
                               "/" + std::string(60, 'c');
    // A name long enough that the candidates pass the old 260-character limit: such paths
    // are taken in full.
    const std::string stem(200, 't');
    // This is the third place searched. It is created with forward slashes, while the lookup
    // reports it with backslashes.
    std::filesystem::create_directories(common + "/Omrik/Zor/Oxlet Libraries");
    // Only the .mc is written although the lookup asks for the .dll, so the catalog stands for the
    // library when its existence is tested.
    std::ofstream(common + "/Omrik/Zor/Oxlet Libraries/" + stem + ".mc") << "0x1 x\n";
    ::setenv("KE_COMMON_FILES", common.c_str(), 1);
    wchar_t buffer[ke::win32::MAX_PATH] = {};
    // The expected paths are built from the system's own answer, so they have the same shape as
    // the ones the lookup builds from it.
    ASSERT_EQ(ke::win32::SHGetFolderPathW(nullptr, ke::win32::CSIDL_PROGRAM_FILES_COMMON, nullptr,
                                          0, buffer),
              S_OK);
    const std::string shown = ke::win32::WideToUtf8(buffer);  // the folder in Windows shape

    const std::string own = ke::GetOwnModuleFolder();
    // This library lies beside the module, so the search ends before it gets to the common files
    // folder.
    EXPECT_EQ(ke::LocateLibraryFile("ke_framework_libps.dll"), own + "ke_framework_libps.dll");
    const std::string third = shown + "\\Omrik\\Zor\\Oxlet Libraries\\" + stem + ".dll";
    // Proves that the case is long enough: 27 characters between the folder and the name, 200 for
    // the stem and 4 for .dll make 231, and the 60-letter folder with its separator brings that to
    // 292 before the temporary path is counted.
    ASSERT_GT(third.size(), 260u);
    EXPECT_EQ(ke::LocateLibraryFile((stem + ".dll").c_str()), third);
    EXPECT_EQ(ke::LocateLibraryFile("nowhere.dll"), shown + "\\Omrik\\Zor\\Pellor\\nowhere.dll")
        << "the fourth place is taken untested";
    ::unsetenv("KE_COMMON_FILES");
}

TEST(ErrorHandler, ErrorReportsThroughTheOwnersLogWrapper) {
    // The handler takes its owner as a template argument and finds the log through the owner's
    // GetLogWrapper, so an owner needs no more than that method.
    struct COwner : ke::CErrorHandler<COwner> {
        IHeskInterface* GetLogWrapper() { return &wrapper; }
        ke::CDiagnosticLogWrapper wrapper;
    } owner;
    ke::test::FakeLog log;
    owner.wrapper.Attach(&log, "class COwner", 1);
    // Called without a mode, Error logs in the value form, as the first expected line shows. The
    // second call names the text mode.
    const Reported r = Report([&] { return owner.Error(KE_E_LOGIC_ERROR, "bad"); });
    EXPECT_EQ(r, (Reported{KE_E_LOGIC_ERROR, "Framework error: A logic error occurred: bad"}));
    owner.Error(ke::LogMode::kText, KE_E_LOGIC_ERROR, "again");
    EXPECT_THAT(log.Lines(),
                ::testing::ElementsAre(
                    "LogValue 1 32 class COwner " + std::to_string(KE_E_LOGIC_ERROR) +
                        " Instance: 1, Framework error: A logic error occurred: bad",
                    "LogText 1 32 class COwner Framework error: A logic error occurred: again"));
    // The log was declared after the owner and is destroyed first, so the wrapper has to let go of
    // it before the test ends.
    owner.wrapper.Detach();
}

TEST(SystemErrorText, KnownAndUnknownCodes) {
    // The raw system text ends in a line break, which callers that build a description have to
    // remove. An unknown code gives an empty string and not an error.
    EXPECT_EQ(ke::GetSystemErrorText(ERROR_FILE_NOT_FOUND),
              "The system cannot find the file specified.\r\n");
    EXPECT_EQ(ke::GetSystemErrorText(0xFFFFFFF0u), "");
}

}  // namespace
