// The root object's getters: the broker rule, the child cache, the newer interfaces and the
// children that are not offered yet.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "ke_common/hresults.h"
#include "platform/atl/object_root.h"
#include "tests/framework/server_fixture.h"

namespace ke::test {
namespace {

using ::testing::MatchesRegex;

// Every getter of every framework interface, called through the interface that declares it.
struct Getter {
    const char* name;
    std::function<HRESULT(IKeFramework8*, void**)> call;
};

template <class I, class Child>
Getter Get(const char* name, HRESULT (STDMETHODCALLTYPE I::*method)(Child**)) {
    return {name, [method](IKeFramework8* f, void** out) {
                CComPtr<I> i = CComPtr<IKeFramework8>(f).TryAs<I>();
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
    for (bool setNull : {false, true}) {
        CComPtr<IKeFramework8> framework = NewFramework<IKeFramework8>();
        if (setNull) {
            EXPECT_EQ(framework.TryAs<ISetSubsystemAccess>()->SetSubsystemAccess(nullptr), S_OK);
        }
        for (const Getter& g : AllGetters()) {
            SetErrorInfo(0, nullptr);
            void* out = reinterpret_cast<void*>(1);
            EXPECT_EQ(g.call(framework, &out), KE_E_NO_SUBSYSTEM_ACCESS) << g.name;
            EXPECT_EQ(out, nullptr) << g.name;
            EXPECT_EQ(TakeErrorDescription(), kNoBrokerText) << g.name;
        }
    }
    // Nothing was created: no object of the server outlives the frameworks.
    EXPECT_EQ(Server().CanUnloadNow(), S_OK);
}

TEST_F(FrameworkGetters, ChildrenAreCachedAndSharedAcrossInterfaces) {
    CComPtr<IKeFramework8> framework = FrameworkWithBroker<IKeFramework8>();
    CComPtr<IUnknown> first, again;
    for (const char* key : {"L", "L2", "L3"}) {
        for (const Getter& g : AllGetters()) {
            if (std::string(g.name) != key)
                continue;
            CComPtr<IUnknown> child;
            ASSERT_EQ(g.call(framework, reinterpret_cast<void**>(&child)), S_OK) << key;
            CComPtr<IUnknown> identity = child.TryAs<IUnknown>();
            if (!first)
                first = identity;
            EXPECT_EQ(identity.p, first.p) << key;
        }
    }
    // The same child through another interface: not the same pointer.
    CComPtr<IKeDiagnosticLog> log;
    CComPtr<IKeDiagnosticLog2> log2;
    ASSERT_EQ(framework.TryAs<IKeFramework>()->get_KeDiagnosticLog(&log), S_OK);
    ASSERT_EQ(framework.TryAs<IKeFramework5>()->get_KeDiagnosticLog2(&log2), S_OK);
    EXPECT_NE(static_cast<void*>(log.p), static_cast<void*>(log2.p));
    EXPECT_TRUE(log.IsEqualObject(log2));
}

TEST_F(FrameworkGetters, ChildrenNotOfferedYetAnswerNotImplemented) {
    CComPtr<IKeFramework8> framework = FrameworkWithBroker<IKeFramework8>();
    for (const Getter& g : AllGetters()) {
        const std::string key = g.name;
        if (key[0] == 'L')
            continue;
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(g.call(framework, &out), E_NOTIMPL) << key;
        EXPECT_EQ(out, nullptr) << key;
        EXPECT_EQ(TakeErrorDescription(), "Not implemented") << key;
    }
    // Null out pointers are refused once the broker is there.
    EXPECT_EQ(framework->get_KeDiagnosticLog3(nullptr), E_POINTER);
    EXPECT_EQ(framework.TryAs<IKeFramework>()->get_KeDiagnosticLog(nullptr), E_POINTER);
    EXPECT_EQ(framework->get_KeZipStorage(nullptr), E_POINTER);
}

TEST_F(FrameworkGetters, ProductConfigurationPassesOnTheBrokersRefusal) {
    CComPtr<IKeFramework8> framework = FrameworkWithBroker<IKeFramework8>();
    broker->Refuse(IID_IKeFramework, E_ACCESSDENIED);
    CComPtr<IKeConfiguration> configuration;
    EXPECT_EQ(framework.TryAs<IKeFramework2>()->get_OxletConfiguration(&configuration),
              E_ACCESSDENIED);
    EXPECT_EQ(configuration, nullptr);
}

// A framework that the broker hands out and that gives no configuration access.
class CNoAccessFramework : public CComObjectRootEx<CComMultiThreadModel>, public IKeFramework {
public:
    BEGIN_COM_MAP(CNoAccessFramework)
    COM_INTERFACE_ENTRY(IKeFramework)
    END_COM_MAP()
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP get_KeConfigurationAccess(IKeConfigurationAccess** out) override {
        *out = nullptr;
        return S_OK;
    }
    STDMETHODIMP get_KeDiagnosticLog(IKeDiagnosticLog** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
};

TEST_F(FrameworkGetters, NoUsableConfigurationAccessIsReportedAsUnexpected) {
    CComPtr<IKeFramework> framework = FrameworkWithBroker();
    CComPtr<IKeDiagnosticLog2> log = OpenedLog(framework, "errors.log");
    CComPtr<CComObject<CNoAccessFramework>> other;
    ASSERT_EQ(ke::atl::CreateObject<CNoAccessFramework>(other), S_OK);
    broker->SetFramework(other->GetUnknown());

    CComPtr<IKeConfiguration> configuration;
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
    EXPECT_EQ(records[0]["value"], std::to_string(KE_E_UNKNOWN_EXCEPTION));
    EXPECT_THAT(
        records[0]["text"],
        MatchesRegex("Instance: [0-9]+, Framework error: An unknown exception occurred\\."));
}

TEST_F(FrameworkGetters, LogClientWritesLifetimeLinesOnceAttached) {
    CComPtr<IKeFramework> framework = FrameworkWithBroker();
    CComPtr<IKeDiagnosticLog2> log = OpenedLog(framework, "lifetime.log");
    // A second SetSubsystemAccess attaches again: the construction line, now with a log open.
    ASSERT_EQ(framework.TryAs<ISetSubsystemAccess>()->SetSubsystemAccess(broker), S_OK);
    broker->Clear();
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
