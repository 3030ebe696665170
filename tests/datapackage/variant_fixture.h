// The setting of the data package and variant tests: the broker of variant_services.h with a
// recording log; packing lists, variant configurations and DCP archives (written with libzip) in
// a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/atl/com_bstr.h"
#include "platform/atl/com_ptr.h"
#include "tests/ke_common/error_capture.h"
#include "tests/datapackage/variant_services.h"
#include "tests/ke_common/fake_broker.h"
#include "tests/ke_common/fake_log.h"
#include "tests/storage/test_support.h"
#include "typelib/data_package.h"

namespace ke::datapackage::test {

// A File entry of a VariantConfiguration document; an empty location leaves its element out.
struct FileEntry {
    std::string owner;
    std::string name;
    std::string location;
};

class VariantTest : public ::testing::Test {
protected:
    VariantTest();
    ~VariantTest() override;

    // Writes a file below the temporary folder (folders made as needed).
    void Put(const std::string& relative, const std::string& content) const;
    // Writes an archive with exactly these entries, in this order.
    void PutZip(const std::string& relative, const ZipEntries& entries) const;
    // A packing list naming the DCP archives (and a non-DCP file); returns its path.
    std::wstring PutPackingList(const std::string& relative, const std::vector<std::string>& dcps,
                                const std::string& version = "3") const;
    // A path below the temporary folder in the system's shape.
    std::wstring Windows(const std::string& relative) const;
    std::string Native(const std::string& relative) const { return dir_ / relative; }

    // A variant configuration made with the broker for the packing list.
    CComPtr<IKeVariantConfiguration4> NewConfiguration(const std::wstring& packingList);

    ISubsystemAccess* Broker() { return &broker_; }

    storage::test::TempDir dir_;
    ke::test::FakeLog log_;
    ke::test::FakeBroker broker_;
    VariantFramework framework_{log_, &broker_};
};

// A text for comparisons; null is "<null>".
std::string Narrow(BSTR text);

// Document texts.
std::string VariantDocument(const std::vector<FileEntry>& files, const std::string& marker = "");
std::string ProductDocument(const std::string& marker);
// The Marker texts of a merged document, in document order, joined by ",".
std::string Markers(IKeConfiguration* document, const wchar_t* root);

}  // namespace ke::datapackage::test
