// A framework (for a test broker to hand out) with a real configuration access, real zip and
// folder storage factories and the caller's log, for the data package tests and benchmarks;
// and archives written with libzip.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/atl/com_ptr.h"
#include "tests/ke_common/fake_log.h"
#include "tests/ke_common/without_dispatch.h"
#include "typelib/framework.h"
#include "typelib/subsystem_access.h"

namespace ke::datapackage::test {

// IKeFramework and IKeFramework4 over the real services, each made on first request with the
// broker; the log is the test's. A test derives from it to stand a service of its own in.
class VariantFramework : public ke::test::WithoutDispatch<IKeFramework, IKeFramework4> {
public:
    VariantFramework(ke::test::FakeLog& log, ISubsystemAccess* broker)
        : log_(log), broker_(broker) {}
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

// One entry of an archive: its name inside the archive and its content.
using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// Writes a new archive at the native path with exactly these entries, in this order; throws
// std::runtime_error with libzip's reason when it cannot.
void WriteZipArchive(const std::string& path, const ZipEntries& entries);

}  // namespace ke::datapackage::test
