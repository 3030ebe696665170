// The root object's getters: the broker rule, the child cache, the newer interfaces and their
// refusals of null out pointers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "ke_common/errors/hresults.h"
#include "platform/atl/object_root.h"
#include "tests/framework/server_fixture.h"
#include "tests/ke_common/without_dispatch.h"
#include "typelib/delivery_markup.h"
#include "typelib/diagnostics.h"
#include "typelib/file_package.h"
#include "typelib/storage_factories.h"

namespace ke::test {
namespace {

using ::testing::MatchesRegex;

// Every getter of every framework interface, called through the interface that declares it.
struct Getter {
    // Short key by which the tests pick a getter and name it in failure messages.
    const char* name;
    // The child's type is erased to void** so that getters with different out parameters fit in
    // one list.
    std::function<HRESULT(IKeFramework8*, void**)> call;
};

// Both the declaring interface and the child type are deduced from the method pointer, so a list
// entry needs only the key and the getter.
template <class I, class Child>
Getter Get(const char* name, HRESULT (STDMETHODCALLTYPE I::*method)(Child**)) {
    return {name, [method](IKeFramework8* f, void** out) {
                // Asks the object for the interface that declares the method, so the call goes
                // through that interface's own table and not through IKeFramework8. The reference
                // is released when the call returns.
                CComPtr<I> i = CComPtr<IKeFramework8>(f).TryAs<I>();
                // i.p is the raw pointer that ->* needs. The cast gives back the type that the
                // list erased.
                return (i.p->*method)(reinterpret_cast<Child**>(out));
            }};
}

std::vector<Getter> AllGetters() {
    return {
        Get("A", &IKeFramework::get_KeConfigurationAccess),
        Get("L", &IKeFramework::get_KeDiagnosticLog),
        Get("P", &IKeFramework2::get_KeDataPackageAccess),
        Get("C", &IKeFramework2::get_OxletConfiguration),
        Get("Z", &IKeFramework3::get_KeZipStorage),
        Get("F", &IKeFramework4::get_KeFileSystemStorage),
        Get("A2", &IKeFramework5::get_KeConfigurationAccess2),
        Get("L2", &IKeFramework5::get_KeDiagnosticLog2),
        Get("C2", &IKeFramework5::get_OxletConfiguration2),
        Get("D", &IKeFramework5::get_KeDataPackageControl),
        Get("G", &IKeFramework6::get_KeDiagnostics),
        Get("K", &IKeFramework7::get_KeFilePackageAccess),
        Get("L3", &IKeFramework8::get_KeDiagnosticLog3),
        Get("D2", &IKeFramework8::get_KeDataPackageControl2),
    };
}

class FrameworkGetters : public ServerTest {};

TEST_F(FrameworkGetters, WithoutBrokerEveryGetterFailsWithItsCatalogText) {
    // The two rounds cover a broker that was not given at all and one that was explicitly set to
    // null; both must answer alike.
    for (bool setNull : {false, true}) {
        CComPtr<IKeFramework8> framework = NewFramework<IKeFramework8>();
        if (setNull) {
            EXPECT_EQ(framework.TryAs<ISetSubsystemAccess>()->SetSubsystemAccess(nullptr), S_OK);
        }
        for (const Getter& g : AllGetters()) {
            // Clears the thread's error object, so the description read below comes from this call
            // and not from an earlier getter.
            SetErrorInfo(0, nullptr);
            // A non-null start value proves that the getter itself writes null when it fails.
            void* out = reinterpret_cast<void*>(1);
            EXPECT_EQ(g.call(framework, &out), KE_E_NO_SUBSYSTEM_ACCESS) << g.name;
            EXPECT_EQ(out, nullptr) << g.name;
            EXPECT_EQ(TakeErrorDescription(), kNoBrokerText) << g.name;
        }
    }
    // Nothing was created: no object of the server outlives the frameworks.
    EXPECT_EQ(Server().CanUnloadNow(), S_OK);
}

// The broker is looked at before the out pointer, by the newer interfaces' getters too.
TEST_F(FrameworkGetters, WithoutBrokerANullOutPointerStillAnswersTheMissingBroker) {
    // With a broker a null out pointer is answered with E_POINTER, so the code expected here shows
    // which check comes first.
    CComPtr<IKeFramework8> framework = NewFramework<IKeFramework8>();
    for (const Getter& g : AllGetters())
        EXPECT_EQ(g.call(framework, nullptr), KE_E_NO_SUBSYSTEM_ACCESS) << g.name;
}

TEST_F(FrameworkGetters, ChildrenAreCachedAndSharedAcrossInterfaces) {
    CComPtr<IKeFramework8> framework = FrameworkWithBroker<IKeFramework8>();
    // Each group lists getters that must hand out one and the same object. A key given twice, such
    // as "Z", calls a single getter again to test its cache; "P", "D" and "D2" share one object
    // across interfaces.
    for (const auto& keys : {std::vector<std::string>{"L", "L2", "L3"},
                             {"A", "A2"},
                             {"Z", "Z"},
                             {"F", "F"},
                             {"G", "G"},
                             {"P", "D", "D2"}}) {
        // Holding a reference to the first child keeps it alive, so a newly made object cannot
        // reuse its address and pass for the cached one.
        CComPtr<IUnknown> first;
        for (const std::string& key : keys) {
            for (const Getter& g : AllGetters()) {
                if (g.name != key)
                    continue;
                CComPtr<IUnknown> child;
                ASSERT_EQ(g.call(framework, reinterpret_cast<void**>(&child)), S_OK) << key;
                // COM promises a stable pointer only for IUnknown obtained by query; pointers to
                // other interfaces of the same object may differ, so they are not compared
                // directly.
                CComPtr<IUnknown> identity = child.TryAs<IUnknown>();
                if (!first)
                    first = identity;
                EXPECT_EQ(identity.p, first.p) << key;
            }
        }
    }
    // The same child through another interface: not the same pointer.
    CComPtr<IKeDiagnosticLog> log;
    CComPtr<IKeDiagnosticLog2> log2;
    ASSERT_EQ(framework.TryAs<IKeFramework>()->get_KeDiagnosticLog(&log), S_OK);
    ASSERT_EQ(framework.TryAs<IKeFramework5>()->get_KeDiagnosticLog2(&log2), S_OK);
    EXPECT_NE(static_cast<void*>(log.p), static_cast<void*>(log2.p));
    // IsEqualObject compares the IUnknown identities, which is why it is true although the two
    // pointers differ.
    EXPECT_TRUE(log.IsEqualObject(log2));
}

// Once the broker is there every getter refuses a null out pointer with E_POINTER and its
// text; the product configuration looks for its document first, which is not to be found here.
TEST_F(FrameworkGetters, NullOutPointersAreRefusedWithTheirText) {
    CComPtr<IKeFramework8> framework = FrameworkWithBroker<IKeFramework8>();
    for (const Getter& g : AllGetters()) {
        const std::string key = g.name;
        const Reported r = Report([&] { return g.call(framework, nullptr); });
        if (key[0] == 'C') {
            EXPECT_EQ(r.hr, KE_E_NO_OXLET_CONFIGURATION) << key;
        } else {
            EXPECT_EQ(r, (Reported{E_POINTER, "Invalid pointer"})) << key;
        }
    }
}

TEST_F(FrameworkGetters, ProductConfigurationComesFromTheInstallFolderAndIsCached) {
    // Nothing beside the server, so the install folder's document is the one.
    const std::string install = folder.File("install");
    std::filesystem::create_directories(install);
    {
        std::ofstream(install + "/OxletConfiguration.xml")
            << "<?xml version=\"1.0\"?><Oxlet><Product>Demo</Product></Oxlet>";
    }
    WriteSettings(std::string(KE_HESK_TEST_DIR), ke::host::WindowsShape(install));
    CComPtr<IKeFramework8> framework = FrameworkWithBroker<IKeFramework8>();
    CComPtr<IKeConfiguration> configuration, again;
    CComPtr<IKeDiagnosticLog> log;
    ASSERT_EQ(framework.TryAs<IKeFramework2>()->get_OxletConfiguration(&configuration), S_OK);
    CComBSTR product;
    ASSERT_EQ(configuration->GetString(CComBSTR(L"Product"), &product), S_OK);
    EXPECT_EQ(std::wstring(product.m_str), L"Demo");
    CComPtr<IKeConfiguration2> configuration2;
    ASSERT_EQ(framework->get_OxletConfiguration2(&configuration2), S_OK);
    EXPECT_TRUE(configuration.IsEqualObject(configuration2));
    // Cached: a removed file does not matter any more.
    std::filesystem::remove(install + "/OxletConfiguration.xml");
    ASSERT_EQ(framework.TryAs<IKeFramework2>()->get_OxletConfiguration(&again), S_OK);
    EXPECT_EQ(again.p, configuration.p);
    // Handed out before the broker is looked at: also once the broker is gone.
    ASSERT_EQ(framework.TryAs<ISetSubsystemAccess>()->SetSubsystemAccess(nullptr), S_OK);
    again.Release();
    ASSERT_EQ(framework.TryAs<IKeFramework2>()->get_OxletConfiguration(&again), S_OK);
    EXPECT_EQ(again.p, configuration.p);
    configuration2.Release();
    ASSERT_EQ(framework->get_OxletConfiguration2(&configuration2), S_OK);
    EXPECT_EQ(framework.TryAs<IKeFramework2>()->get_OxletConfiguration(nullptr), E_POINTER);
    EXPECT_EQ(framework.TryAs<IKeFramework>()->get_KeDiagnosticLog(&log.p),
              KE_E_NO_SUBSYSTEM_ACCESS);
}

TEST_F(FrameworkGetters, ProductConfigurationMissingEverywhereNamesTheInstallPathFailure) {
    // The settings from SetUp have no install path and no document lies beside the server, so both
    // places fail.
    CComPtr<IKeFramework8> framework = FrameworkWithBroker<IKeFramework8>();
    CComPtr<IKeConfiguration> configuration;
    EXPECT_EQ(framework.TryAs<IKeFramework2>()->get_OxletConfiguration(&configuration),
              KE_E_NO_OXLET_CONFIGURATION);
    EXPECT_EQ(configuration, nullptr);
    // Only a part is matched, since the description holds more than this sentence.
    EXPECT_THAT(TakeErrorDescription(),
                ::testing::HasSubstr("Could not read Oxlet A installation path"));
}

// A client's round trip through the zip storage factory: an archive made, a stream written in a
// sub-storage, everything released, the archive opened again and read.
TEST_F(FrameworkGetters, ZipStorageFactoryWritesAndReadsAnArchive) {
    CComPtr<IKeFramework8> framework = FrameworkWithBroker<IKeFramework8>();
    CComPtr<IKeZipStorage> zip;
    ASSERT_EQ(framework->get_KeZipStorage(&zip), S_OK);
    const CComBSTR archive = WindowsPath(folder.File("demo.zip"));
    // The terminating zero is written too: 12 characters plus one make 13 bytes, so the buffer
    // read back is a complete string.
    const char payload[] = "stream bytes";
    {
        // Leaving this block releases the stream, then the sub-storage, then the root, in reverse
        // order of declaration. The archive is then no longer held by the writer when it is opened
        // for reading.
        CComPtr<IStorage> root, sub;
        CComPtr<IStream> stream;
        ASSERT_EQ(zip->Create(archive, STGM_CREATE | STGM_READWRITE, &root), S_OK);
        ASSERT_EQ(root->CreateStorage(L"Sub", STGM_CREATE | STGM_READWRITE, 0, 0, &sub), S_OK);
        ASSERT_EQ(sub->CreateStream(L"data.bin", STGM_CREATE | STGM_READWRITE, 0, 0, &stream),
                  S_OK);
        ULONG written = 0;
        ASSERT_EQ(stream->Write(payload, sizeof payload, &written), S_OK);
        EXPECT_EQ(written, sizeof payload);
    }
    CComPtr<IStorage> root, sub;
    CComPtr<IStream> stream;
    ASSERT_EQ(zip->Open(archive, STGM_READ, &root), S_OK);
    ASSERT_EQ(root->OpenStorage(L"Sub", nullptr, STGM_READ, nullptr, 0, &sub), S_OK);
    // The stream was created as data.bin; opening it in capitals shows that names are found
    // without regard to case.
    ASSERT_EQ(sub->OpenStream(L"DATA.BIN", nullptr, STGM_READ, 0, &stream), S_OK);
    char back[sizeof payload] = {};
    ULONG read = 0;
    ASSERT_EQ(stream->Read(back, sizeof back, &read), S_OK);
    EXPECT_EQ(read, sizeof payload);
    EXPECT_STREQ(back, payload);
}

TEST_F(FrameworkGetters, ProductConfigurationPassesOnTheBrokersRefusal) {
    CComPtr<IKeFramework8> framework = FrameworkWithBroker<IKeFramework8>();
    // Set after the framework has its broker, so only the later request for IKeFramework is
    // refused. The broker's own code must come out unchanged, not replaced by a framework error.
    broker->Refuse(IID_IKeFramework, E_ACCESSDENIED);
    CComPtr<IKeConfiguration> configuration;
    EXPECT_EQ(framework.TryAs<IKeFramework2>()->get_OxletConfiguration(&configuration),
              E_ACCESSDENIED);
    EXPECT_EQ(configuration, nullptr);
}

// A framework that the broker hands out and that gives no configuration access.
class CNoAccessFramework : public CComObjectRootEx<CComMultiThreadModel>,
                           public WithoutDispatch<IKeFramework> {
public:
    BEGIN_COM_MAP(CNoAccessFramework)
    COM_INTERFACE_ENTRY(IKeFramework)
    END_COM_MAP()
    STDMETHODIMP get_KeConfigurationAccess(IKeConfigurationAccess** out) override {
        *out = nullptr;
        // Success together with a null object is the case under test: a caller that looks only at
        // the HRESULT would go on with a null pointer.
        return S_OK;
    }
    STDMETHODIMP get_KeDiagnosticLog(IKeDiagnosticLog** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
};

TEST_F(FrameworkGetters, NoUsableConfigurationAccessIsReportedAsUnexpected) {
    CComPtr<IKeFramework> framework = FrameworkWithBroker();
    // Opened before the getter fails, because a report made while no log is open would be dropped.
    CComPtr<IKeDiagnosticLog2> log = OpenedLog(framework, "errors.log");
    CComPtr<CComObject<CNoAccessFramework>> other;
    ASSERT_EQ(ke::atl::CreateObject<CNoAccessFramework>(other), S_OK);
    // From here on the broker hands out the other framework, while the getter is still called on
    // the first one, which owns the open log.
    broker->SetFramework(other->GetUnknown());

    CComPtr<IKeConfiguration> configuration;
    // The S_OK with no object behind it must turn into a failure with a description of its own.
    EXPECT_EQ(framework.TryAs<IKeFramework2>()->get_OxletConfiguration(&configuration),
              KE_E_UNKNOWN_EXCEPTION);
    EXPECT_EQ(TakeErrorDescription(), "Framework error: An unknown exception occurred.");
    log.TryAs<IKeDiagnosticLog>()->Close();

    // The boundary's report reached the log as a value line of the framework's log client.
    const auto records = Records("errors.log");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, "VALUE");
    EXPECT_EQ(records[0]["mask"], "0x00000001");
    EXPECT_EQ(records[0]["source"], "32");
    EXPECT_EQ(records[0]["name"], "class CFramework");
    // The HRESULT is logged as a signed decimal number, which std::to_string reproduces.
    EXPECT_EQ(records[0]["value"], std::to_string(KE_E_UNKNOWN_EXCEPTION));
    EXPECT_THAT(
        records[0]["text"],
        MatchesRegex("Instance: [0-9]+, Framework error: An unknown exception occurred\\."));
}

TEST_F(FrameworkGetters, LogClientWritesLifetimeLinesOnceAttached) {
    CComPtr<IKeFramework> framework = FrameworkWithBroker();
    // The first attachment happened before this log was open, so its construction line was dropped
    // and is not among the records.
    CComPtr<IKeDiagnosticLog2> log = OpenedLog(framework, "lifetime.log");
    // A second SetSubsystemAccess attaches again: the construction line, now with a log open.
    ASSERT_EQ(framework.TryAs<ISetSubsystemAccess>()->SetSubsystemAccess(broker), S_OK);
    // The broker holds the framework that it answers with. Clearing it first lets the Release
    // below give up the last reference and run the destruction.
    broker->Clear();
    // The log pointer outlives the framework and its file is still open, so the destruction line
    // can be written.
    framework.Release();
    log.TryAs<IKeDiagnosticLog>()->Close();

    const auto records = Records("lifetime.log");
    ASSERT_EQ(records.size(), 2u);
    for (const auto& r : records) {
        EXPECT_EQ(r.kind, "TEXT");
        EXPECT_EQ(r["mask"], "0x00000004");
        EXPECT_EQ(r["source"], "32");
        EXPECT_EQ(r["name"], "class CFramework");
    }
    EXPECT_EQ(records[0]["text"], "Constructing object class CFramework");
    EXPECT_EQ(records[1]["text"], "Destroying object class CFramework");
}

}  // namespace
}  // namespace ke::test

namespace ke::test {
namespace {

// Error information left by an earlier, unrelated call.
void PlantStaleErrorInfo() {
    CComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetDescription(const_cast<LPOLESTR>(L"stale"));
    SetErrorInfo(0, create.TryAs<IErrorInfo>());
}

// Every failure of the children's own interfaces describes itself, whatever the thread held
// before: the standard codes of null out pointers, collection indexes and operations a storage
// does not do among them.
TEST_F(FrameworkGetters, FailuresOfTheChildrenNeverLeaveStaleErrorInformation) {
    CComPtr<IKeFramework8> framework = FrameworkWithBroker<IKeFramework8>();
    const std::string empty = folder.File("empty");
    std::filesystem::create_directories(empty);

    CComPtr<IKeVelmAccess2> markup;
    ASSERT_EQ(Server().CreateInstance(CLSID_KeVelmAccess, IID_IKeVelmAccess2,
                                      reinterpret_cast<void**>(&markup)),
              S_OK);
    ASSERT_EQ(markup.TryAs<ISetSubsystemAccess>()->SetSubsystemAccess(broker), S_OK);
    CComPtr<IKeVelmList> entries;
    ASSERT_EQ(markup->GetVelmList2(WindowsPath(empty), nullptr, &entries), S_OK);
    CComPtr<IKeVelmFile> file;
    ASSERT_EQ(
        Server().CreateInstance(CLSID_KeVelmFile, IID_IKeVelmFile, reinterpret_cast<void**>(&file)),
        S_OK);
    CComPtr<IKeDiagnostics> diagnostics;
    ASSERT_EQ(framework->get_KeDiagnostics(&diagnostics), S_OK);
    CComPtr<IFilePackages> packages;
    CComPtr<IKeFilePackageAccess> filePackages;
    ASSERT_EQ(framework->get_KeFilePackageAccess(&filePackages), S_OK);
    ASSERT_EQ(filePackages->GetFilePackages(WindowsPath(empty), &packages), S_OK);
    CComPtr<IKeZipStorage> zips;
    ASSERT_EQ(framework->get_KeZipStorage(&zips), S_OK);
    CComPtr<IStorage> archive;
    ASSERT_EQ(zips->Create(WindowsPath(folder.File("a.zip")), 0, &archive), S_OK);

    IKeVelm* entry = nullptr;
    IFilePackage* package = nullptr;
    const struct {
        const char* what;
        std::function<HRESULT()> call;
        Reported expected;
    } cases[] = {
        {"list count", [&] { return entries->get_Count(nullptr); }, {E_POINTER, "Invalid pointer"}},
        {"list index 0",
         [&] { return entries->get_Item(0, &entry); },
         {E_INVALIDARG, "The parameter is incorrect."}},
        {"list index past the end",
         [&] { return entries->get_Item(1, &entry); },
         {E_FAIL, "Unspecified error"}},
        {"markup file name",
         [&] { return file->get_Name(nullptr); },
         {E_POINTER, "Invalid pointer"}},
        {"memory monitor",
         [&] { return diagnostics->get_KeMemoryMonitor(nullptr); },
         {E_POINTER, "Invalid pointer"}},
        {"package index past the end",
         [&] { return packages->get_Item(1, &package); },
         {E_FAIL, "Unspecified error"}},
        {"storage commit", [&] { return archive->Commit(0); }, {E_NOTIMPL, "Not implemented"}},
        {"storage revert", [&] { return archive->Revert(); }, {E_NOTIMPL, "Not implemented"}},
    };
    for (const auto& c : cases) {
        PlantStaleErrorInfo();
        const HRESULT hr = c.call();
        EXPECT_EQ((Reported{hr, TakeErrorDescription()}), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace ke::test
