// The setting of the data package and variant tests: a broker whose framework hands out a real
// configuration access, real zip and folder storage factories and a recording log; packing
// lists, variant configurations and DCP archives (written with libzip) in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/atl/com_bstr.h"
#include "platform/atl/com_ptr.h"
#include "tests/ke_common/error_capture.h"
#include "tests/ke_common/fake_log.h"
#include "tests/ke_common/without_dispatch.h"
#include "tests/storage/test_support.h"
#include "typelib/data_package.h"
#include "typelib/framework.h"
#include "typelib/subsystem_access.h"

namespace ke::datapackage::test {

// IKeFramework and IKeFramework4 over the real services, each made on first request with the
// broker; the log is the test's.
class VariantFramework final : public ke::test::WithoutDispatch<IKeFramework, IKeFramework4> {
public:
    VariantFramework(ke::test::FakeLog& log, ISubsystemAccess* broker) : log_(log), broker_(broker) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(get_KeConfigurationAccess)(IKeConfigurationAccess** out) override;
    STDMETHOD(get_KeDiagnosticLog)(IKeDiagnosticLog** out) override;
    STDMETHOD(get_KeDataPackageAccess)(IKeDataPackageAccess** out) override;
    STDMETHOD(get_OxletConfiguration)(IKeConfiguration** out) override;
    STDMETHOD(get_KeZipStorage)(IKeZipStorage** out) override;
    STDMETHOD(get_KeFileSystemStorage)(IKeFileSystemStorage** out) override;

    void ReleaseServices() {
        access_.Release();
        zip_.Release();
        folders_.Release();
    }

private:
    ke::test::FakeLog& log_;
    ISubsystemAccess* broker_;
    CComPtr<IKeConfigurationAccess> access_;
    CComPtr<IKeZipStorage> zip_;
    CComPtr<IKeFileSystemStorage> folders_;
};

class VariantBroker final : public ISubsystemAccess {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(QueryFeature)(REFIID feature, void** out) override;

    VariantFramework* framework = nullptr;
};

// One entry of an archive: its name inside the archive and its content.
using ZipEntries = std::vector<std::pair<std::string, std::string>>;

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
    VariantBroker broker_;
    VariantFramework framework_{log_, &broker_};
};

// Document texts.
std::string VariantDocument(const std::vector<FileEntry>& files, const std::string& marker = "");
std::string ProductDocument(const std::string& marker);
// The Marker texts of a merged document, in document order, joined by ",".
std::string Markers(IKeConfiguration* document, const wchar_t* root);

}  // namespace ke::datapackage::test
