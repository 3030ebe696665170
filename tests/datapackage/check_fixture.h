// The setting of the signature-check tests: a data package access object attached to a broker
// whose framework hands out a real configuration access and a recording log, a settings file
// with a test key, and packing lists written and signed with OpenSSL in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "feature_configuration/configuration_access.h"
#include "feature_datapackageaccess/data_package_access.h"
#include "platform/atl/com_object.h"
#include "tests/datapackage/test_signer.h"
#include "tests/ke_common/fake_broker.h"
#include "tests/ke_common/fake_log.h"
#include "tests/storage/test_support.h"
#include "typelib/framework.h"
#include "typelib/subsystem_access.h"

namespace ke::datapackage::test {

// One entry of a packing list's FileList; an empty text leaves its element out.
struct FileEntry {
    std::string name;
    std::string type;
    std::string signedMark;
    std::string optionalMark;
};
std::string PackingListXml(const std::vector<FileEntry>& entries);

struct SignatureRecordText {
    std::string file;
    std::string digits;
};
std::string SignatureListXml(const std::vector<SignatureRecordText>& records,
                             const std::string& root = "Signatures");

// A packing list "pkg\<list>" with its signature file "pkg\pl.sig" and the signed files, each
// signed with the fixture's key. The hooks change what is written, in this order.
struct Package {
    struct File {
        std::string name;  // relative to pkg ("\" or "/"), or absolute
        std::string content;
        std::string optionalMark = {};
        bool onDisk = true;
    };
    std::string list = "pl.vpl";
    std::vector<File> files = {{"a.bin", "alpha"}, {"sub\\b.bin", "beta"}};
    bool raw = false;
    std::function<void(std::vector<FileEntry>&)> editEntries;
    std::function<void(std::vector<SignatureRecordText>&)> editRecords;  // the list's own last
    std::function<void(std::string&)> editSignatureFile;
    std::function<void(const std::filesystem::path&)> afterWrite;  // given the folder pkg
};

class SignatureCheckTest : public ::testing::Test {
protected:
    SignatureCheckTest();
    ~SignatureCheckTest() override;

    static TestSigner& Signer();

    // Writes the package (in place of the one before) and returns the packing list's path in the
    // system's shape.
    std::wstring Write(const Package& package);
    // The settings file's "Oxlet A" lines (the key by default).
    void WriteSettings(const std::string& lines);
    std::string KeySettings() const;
    // The package folder as the check writes it in its texts: the system's shape, ending in "\".
    std::wstring Folder() const;
    std::wstring Native(const std::string& relative) const;
    CDataPackageAccess& Access() { return *access_; }

    storage::test::TempDir dir_;
    ke::test::FakeLog log_;
    CComPtr<IKeConfigurationAccess> configurationAccess_;
    std::optional<ke::test::FakeFramework> framework_;
    std::optional<ke::test::FakeBroker> broker_;
    CComPtr<CComObject<CDataPackageAccess>> access_;

private:
    std::optional<std::string> oldRegistryFile_;
};

}  // namespace ke::datapackage::test
