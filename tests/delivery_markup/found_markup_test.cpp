#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "feature_configuration/configuration_access.h"
#include "feature_configuration/configuration_hresults.h"
#include "feature_omrikdeliverymarkuplanguage/found_markup.h"
#include "ke_common/objects/new_object.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_ptr.h"
#include "platform/win32/codepage.h"
#include "platform/win32/native_path.h"
#include "tests/configuration/new_access.h"
#include "tests/ke_common/fake_broker.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unblocked_call.h"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

void Put(const fs::path& file, const std::string& name) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        << "<dml:Velm xmlns:dml=\"urn:test:delivery-markup\"><Description><ReleaseName>" << name
        << "</ReleaseName></Description></dml:Velm>";
}

// Between the search and the open, the found b.velm is replaced; the open answers what the
// name leads to then.
TEST(FoundMarkupFile, ANameReplacedAfterTheSearchIsOpenedOnlyWhenItStaysInsideAsAFile) {
    struct Case {
        const char* what;
        void (*replace)(const fs::path& pkg);
        HRESULT hr;
        const char* name;  // the entry read, when it loads
    };
    const Case cases[] = {
        {"a link to a markup file outside",
         [](const fs::path& pkg) { fs::create_symlink("../outside/b.velm", pkg / "b.velm"); },
         KE_E_CONFIG_PARSE_FAILED, nullptr},
        {"a link through a linked folder outside",
         [](const fs::path& pkg) {
             fs::create_directory_symlink("../outside", pkg / "out");
             fs::create_symlink("out/b.velm", pkg / "b.velm");
         },
         KE_E_CONFIG_PARSE_FAILED, nullptr},
        {"a FIFO", [](const fs::path& pkg) { ::mkfifo((pkg / "b.velm").c_str(), 0600); },
         KE_E_CONFIG_PARSE_FAILED, nullptr},
        {"a folder", [](const fs::path& pkg) { fs::create_directory(pkg / "b.velm"); },
         KE_E_CONFIG_PARSE_FAILED, nullptr},
        {"nothing", [](const fs::path&) {}, KE_E_CONFIG_NO_FILE, nullptr},
        {"a link to a markup file inside",
         [](const fs::path& pkg) { fs::create_symlink("sub/c.velm", pkg / "b.velm"); }, S_OK, "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder scratch;
        const fs::path pkg = scratch.path() / "pkg";
        Put(pkg / "b.velm", "b");
        Put(pkg / "sub" / "c.velm", "c");
        Put(scratch.path() / "outside" / "b.velm", "outside");
        // The folder as a client names it, with a trailing separator.
        const std::wstring folder = win32::FromNativePath(pkg.string()) + L"\\";
        std::wstring found;
        for (const std::wstring& path : markup::MarkupFilesBelow(folder)) {
            if (path.ends_with(L"\\b.velm"))
                found = path;
        }
        ASSERT_FALSE(found.empty());

        fs::remove(pkg / "b.velm");
        c.replace(pkg);

        FakeBroker broker;
        CComPtr<IKeConfigurationAccess2> access = NewConfigurationAccess(&broker);
        ASSERT_TRUE(access);
        CComPtr<IKeConfiguration> document;
        const HRESULT hr = CallWithoutBlocking(pkg / "b.velm", [&] {
            return markup::OpenFoundFile(access, folder, found, &document.p);
        });
        EXPECT_EQ(hr, c.hr);
        if (!c.name) {
            EXPECT_FALSE(document);
            continue;
        }
        ASSERT_TRUE(document);
        CComBSTR name;
        EXPECT_EQ(document->GetString(CComBSTR(L"/dml:Velm/Description/ReleaseName"), &name), S_OK);
        EXPECT_EQ(win32::WideToUtf8(name.m_str ? name.m_str : L""), c.name);
    }
}

}  // namespace
}  // namespace ke::test
