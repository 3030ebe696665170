// The server's internals: the object map's order, the log path split, the level masks and
// the install path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "framework/install_path.h"
#include "framework/level_mask.h"
#include "framework/log_path.h"
#include "framework/object_map.h"
#include "host/settings_file.h"
#include "ke_common/errors/exceptions.h"
#include "tests/support/temp_folder.h"
#include "typelib/ids.h"

namespace {

using namespace ke::framework;

// The full map in its fixed order. Entry 18 is the zip form of the stream class.
struct PlannedEntry {
    // Matched as text with the names from ServerObjectMapClassNames, so the "class " prefix is
    // part of the key.
    const char* className;
    const CLSID* clsid;
};
// The position in this table is what the order test checks, counted from zero. CKeStreamOnZip is
// therefore entry 18, and the server may also list it as "class CKeStream". Moving a line changes
// the order that is demanded of the server.
const PlannedEntry kPlannedMap[30] = {
    {"class CFramework", &CLSID_KeFramework},
    {"class CKeFileStorages", &CLSID_KeFileStorages},
    {"class CKeFileStorage", &CLSID_KeFileStorage},
    {"class CKeVariantConfiguration", &CLSID_KeVariantConfiguration},
    {"class CVelmList", &CLSID_KeVelmList},
    {"class CDataPackage", &CLSID_KeDataPackage},
    {"class CKeDataPackages", &CLSID_KeDataPackages},
    {"class CKeVariant", &CLSID_KeVariant},
    {"class CKeVariants", &CLSID_KeVariants},
    {"class CDataPackageAccess", &CLSID_KeDataPackageAccess},
    {"class CZipStorage", &CLSID_KeZipStorage},
    {"class CFileSystemStorage", &CLSID_KeFileSystemStorage},
    {"class CKeDiagnostics", &CLSID_KeDiagnostics},
    {"class CFilePackageAccess", &CLSID_KeFilePackageAccess},
    {"class CConfigurationNodes", &CLSID_KeConfigurationNodes},
    {"class CVelmAccess", &CLSID_KeVelmAccess},
    {"class CKeVariantConfigurations", &CLSID_KeVariantConfigurations},
    {"class CKeZipStorageEnum", &CLSID_KeZipStorageEnum},
    {"class CKeStreamOnZip", &CLSID_KeStreamOnZip},
    {"class CKeStreamOnFile", &CLSID_KeStreamOnFile},
    {"class CKeStorageOnFile", &CLSID_KeStorageOnFile},
    {"class CKeStorageOnZip", &CLSID_KeStorageOnZip},
    {"class CKeMemoryMonitor", &CLSID_KeMemoryMonitor},
    {"class CFilePackageFiles", &CLSID_FilePackageFiles},
    {"class CFilePackage", &CLSID_FilePackage},
    {"class CFilePackageFile", &CLSID_FilePackageFile},
    {"class CFilePackages", &CLSID_FilePackages},
    {"class CVelm", &CLSID_KeVelm},
    {"class CVelmFile", &CLSID_KeVelmFile},
    {"class CVelmFileList", &CLSID_KeVelmFileList},
};

// The server's map may leave out planned entries but may not reorder, repeat or add any. The
// cursor into the plan moves forward only. A map of CFramework and CKeFileStorage passes: the
// first matches at 0, the cursor goes to 1, skips CKeFileStorages and matches at 2. With the two
// swapped, CFramework would be sought from 3 onwards and the cursor would run to 30.
TEST(ObjectMap, EntriesFollowTheFixedOrderWithTheirIdentities) {
    const auto map = ServerObjectMap();
    const auto names = ServerObjectMapClassNames();
    ASSERT_EQ(map.size(), names.size());
    // Guards the read of names[0] at the end as well as the loop.
    ASSERT_GE(map.size(), 1u);
    std::size_t planned = 0;
    for (std::size_t i = 0; i < map.size(); ++i) {
        const std::string name = names[i];
        // Skips planned entries the server does not have. The extra condition stops at entry 18
        // for the second name that this entry may carry.
        while (planned < std::size(kPlannedMap) && name != kPlannedMap[planned].className &&
               !(planned == 18 && name == "class CKeStream"))
            ++planned;
        // Has to be fatal, because the next line indexes the plan with the cursor, and 30 is one
        // past its end.
        ASSERT_LT(planned, std::size(kPlannedMap)) << name << " is out of order or unknown";
        // Both sides are dereferenced to compare the ids by value, since two tables may point at
        // different copies of one id.
        EXPECT_EQ(*map[i].clsid, *kPlannedMap[planned].clsid) << name;
        ASSERT_NE(map[i].createInstance, nullptr) << name;
        // Stepping past the match makes a second entry of the same name fail, as it is then looked
        // for among later entries.
        ++planned;
    }
    EXPECT_EQ(names[0], std::string("class CFramework"));
}

TEST(ObjectMap, SharedFolderStorageIdentityYieldsTheFolderStorageClass) {
    // The rest of the test rests on both names having one value. If the ids were ever separated,
    // the build would stop here.
    static_assert(CLSID_KeStorageOnFile == CLSID_KeFileSystemStorage);
    const auto map = ServerObjectMap();
    const auto names = ServerObjectMapClassNames();
    // The first entry with the shared identity is the one every request reaches.
    for (std::size_t i = 0; i < map.size(); ++i) {
        // The plan puts CFileSystemStorage at 11 and CKeStorageOnFile, with the same id, at 20.
        // The search stops at the first hit, so the later one is not looked at.
        if (*map[i].clsid != CLSID_KeFileSystemStorage)
            continue;
        EXPECT_EQ(names[i], std::string("class CFileSystemStorage"));
        break;
    }
}

// A separator at index 0 does not count. "\name.log" therefore has no folder part: it gets ".\"
// and keeps its backslash in the file name, while "a\" splits at index 1 into "a\" and an empty
// name. An empty path gives two empty parts and not ".\".
TEST(LogPath, SplitsAtTheLastSeparatorAfterTheFirstCharacter) {
    struct {
        const char *path, *folder, *file;
    } cases[] = {
        {"name.log", ".\\", "name.log"},
        {"logs\\name.log", "logs\\", "name.log"},
        {"\\var\\log\\name.log", "\\var\\log\\", "name.log"},
        {"\\name.log", ".\\", "\\name.log"},
        {"\\", ".\\", "\\"},
        {"a\\", "a\\", ""},
        {"a/b/c.log", "a/b/", "c.log"},  // both separators split
        {"/var/log/x.log", "/var/log/", "x.log"},
        {"logs/sub\\x.log", "logs/sub\\", "x.log"},
        {"/x.log", ".\\", "/x.log"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const LogPath parts = SplitLogPath(c.path);
        EXPECT_EQ(parts.folder, c.folder) << c.path;
        EXPECT_EQ(parts.fileName, c.file) << c.path;
    }
}

// Level n sets bit n - 1, so level 3 gives 1 << 2 = 4.
TEST(LevelMask, LevelsOneToThirtyTwoAreSingleBits) {
    EXPECT_EQ(LevelMask(1), 1);
    EXPECT_EQ(LevelMask(3), 4);
    // Level 32 lands on the sign bit, so the result is a negative LONG. The constant is written
    // unsigned and then cast because it does not fit a LONG as it stands.
    EXPECT_EQ(LevelMask(32), static_cast<LONG>(0x80000000u));
    // Levels outside the range give an empty mask, which has no bit in common with any other mask.
    for (LONG outside : {0, -1, 33, 1000})
        EXPECT_EQ(LevelMask(outside), 0) << outside;
}

class InstallPath : public ::testing::Test {
protected:
    // Writes a settings file and points KE_REGISTRY_FILE at it. An empty optional leaves the value
    // unset, which is a different input from an empty string. Tests call it more than once, so
    // each call replaces both the file and the variable.
    void Write(std::optional<std::string> installPath) {
        ke::host::HostSettings settings;
        settings.installPath = std::move(installPath);
        ke::host::WriteSettingsFile(folder.File("registry.reg"), settings);
        setenv("KE_REGISTRY_FILE", folder.File("registry.reg").c_str(), 1);
    }
    ke::test::TempFolder folder;
};

TEST_F(InstallPath, EndsInExactlyOneBackslash) {
    Write("\\opt\\oxlet");
    EXPECT_EQ(ReadInstallPath(), "\\opt\\oxlet\\");
    // The value already ends in a backslash here, and a second one must not be added.
    Write("\\opt\\oxlet\\");
    EXPECT_EQ(ReadInstallPath(), "\\opt\\oxlet\\");
}

TEST_F(InstallPath, UnreadableValueThrowsWithTheRegistryPathAndLocation) {
    const std::string prefix =
        "Could not read Oxlet A installation path from registry. "
        "HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Oxlet A\\InstPath . Last Error: ";
    // An absent value and an empty one are separate inputs that must end in the same error.
    for (std::optional<std::string> value :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        Write(value);
        // Handlers are tried in order, so the one for CHrException has to stand before the one for
        // CException. The other way round, a CHrException derived from CException would be taken
        // as the expected case.
        try {
            ReadInstallPath();
            // Records the failure without leaving the test, so the other input is still tried.
            ADD_FAILURE() << "no exception";
        } catch (const Zor::CHrException&) {
            ADD_FAILURE() << "a plain Zor::CException is expected";
        } catch (const Zor::CException& e) {
            const std::string message = e.what();
            // rfind with position 0 can match only at the start, which makes this a prefix check.
            EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
            // MatchesRegex must match the whole text, so the message has to end right after
            // "Warning: ". The digits are left open so that edits to install_path.cpp do not break
            // the test.
            EXPECT_THAT(message,
                        ::testing::MatchesRegex(".*install_path\\.cpp\\([0-9]+\\) : Warning: "))
                << message;
        }
    }
}

// The text quotes the settings file's real fault, not a missing value.
TEST_F(InstallPath, UnusableSettingsFileIsNamedInTheText) {
    struct Case {
        const char* content;  // null: a folder in the file's place
        // The text expected right after "Last Error: ", which tells the two faults apart.
        const char* cause;
    } const cases[] = {
        {"[HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Oxlet A]\n\"InstPath\"=\"\\\\x\"\n",
         "The configuration registry database is corrupt."},
        {nullptr, "Access is denied."},
    };
    for (const auto& c : cases) {
        // Both cases share the fixture's folder, so each needs its own name: a folder cannot be
        // created where the first case left a file. The first content begins directly with the
        // key's section, without a header line above it.
        const std::string path = folder.File(c.content ? "headless.reg" : "folder.reg");
        if (c.content)
            std::ofstream(path) << c.content;
        else
            std::filesystem::create_directory(path);
        setenv("KE_REGISTRY_FILE", path.c_str(), 1);
        try {
            ReadInstallPath();
            ADD_FAILURE() << "no exception";
        } catch (const Zor::CException& e) {
            // A substring is enough here, since the test above already checks the text before and
            // after the cause.
            EXPECT_THAT(e.what(), ::testing::HasSubstr(std::string("Last Error: ") + c.cause));
        }
    }
}

}  // namespace
