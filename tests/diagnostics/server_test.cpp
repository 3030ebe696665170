// Memory diagnostics as a client of the server sees it: reached through the framework and by
// name through IDispatch, created from the object map, reporting into the real log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ke_common/errors/hresults.h"
#include "platform/atl/com_variant.h"
#include "platform/atl/safe_array.h"
#include "tests/framework/server_fixture.h"
#include "typelib/diagnostics.h"

namespace ke::test {
namespace {

// One late-bound call, the name looked up first.
HRESULT Invoke(IDispatch* target, const wchar_t* name, WORD flags, VARIANT* result,
               std::optional<CComVariant> value = std::nullopt) {
    // The put value is taken by value, so it stays alive until the call returns. A name the object
    // does not know ends here with the lookup's own failure code, and nothing is invoked.
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = target->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr))
        return hr;
    // IDispatch expects a property put to pass its new value as an argument named
    // DISPID_PROPERTYPUT. With a value the counts are therefore one argument and one named
    // argument; without one both pointers are null and both counts 0, which suits gets and plain
    // method calls.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{value ? &*value : nullptr, value ? &put : nullptr, value ? 1u : 0u,
                      value ? 1u : 0u};
    return target->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr,
                          nullptr);
}

// Uses EXPECT because ASSERT cannot stand in a function that returns a value. On a wrong type it
// returns null, so callers assert the pointer before going on. The returned pointer takes its own
// reference before the variant releases the one it holds.
CComPtr<IDispatch> ObjectProperty(IDispatch* target, const wchar_t* name) {
    CComVariant result;
    EXPECT_EQ(Invoke(target, name, DISPATCH_PROPERTYGET, &result), S_OK) << "get";
    EXPECT_EQ(result.vt, VT_DISPATCH);
    return result.vt == VT_DISPATCH ? CComPtr<IDispatch>(result.pdispVal) : nullptr;
}

class DiagnosticsServer : public ServerTest {};

TEST_F(DiagnosticsServer, ScriptSamplesThroughTheFrameworksMonitor) {
    CComPtr<IKeFramework6> framework = FrameworkWithBroker<IKeFramework6>();
    CComPtr<IDispatch> diagnostics = ObjectProperty(framework, L"KeDiagnostics");
    ASSERT_TRUE(diagnostics);
    CComPtr<IDispatch> monitor = ObjectProperty(diagnostics, L"KeMemoryMonitor");
    ASSERT_TRUE(monitor);
    // With a history length of 2, the three samples below must leave a count of 2 and an array of
    // two values.
    ASSERT_EQ(Invoke(monitor, L"HistoryLength", DISPATCH_PROPERTYPUT, nullptr, CComVariant(2L)),
              S_OK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Invoke(monitor, L"RecordSample", DISPATCH_METHOD, nullptr), S_OK);
    CComVariant count, samples;
    ASSERT_EQ(Invoke(monitor, L"SampleCount", DISPATCH_PROPERTYGET, &count), S_OK);
    EXPECT_EQ(count.vt, VT_I4);
    EXPECT_EQ(count.lVal, 2);
    ASSERT_EQ(Invoke(monitor, L"Samples", DISPATCH_PROPERTYGET, &samples), S_OK);
    ASSERT_EQ(samples.vt, VT_ARRAY | VT_I4);
    CComSafeArray<LONG> values(samples.parray);
    ASSERT_EQ(values.GetCount(), 2u);
    EXPECT_NE(values[0], 0);

    // The same diagnostics object and monitor through the compiled interfaces.
    CComPtr<IKeDiagnostics> again;
    // The typed getters must reach the very objects that the lookup by name returned.
    // IsEqualObject compares COM identity, so differing interface pointers to one object still
    // count as equal.
    ASSERT_EQ(framework->get_KeDiagnostics(&again), S_OK);
    EXPECT_TRUE(again.IsEqualObject(diagnostics));
    CComPtr<IKeMemoryMonitor> sameMonitor;
    ASSERT_EQ(again->get_KeMemoryMonitor(&sameMonitor), S_OK);
    EXPECT_TRUE(sameMonitor.IsEqualObject(monitor));
}

TEST_F(DiagnosticsServer, ObjectMapCreatesBothClasses) {
    CComPtr<IKeMemoryMonitor> monitor;
    ASSERT_EQ(Server().CreateInstance(CLSID_KeMemoryMonitor, IID_IKeMemoryMonitor,
                                      reinterpret_cast<void**>(&monitor)),
              S_OK);
    // Never given a broker: no tracker, so the readings store nothing.
    EXPECT_EQ(monitor->RecordSample(), S_OK);
    // Starts at -1 so that the 0 expected below can only come from the getter writing it.
    LONG count = -1;
    ASSERT_EQ(monitor->get_SampleCount(&count), S_OK);
    EXPECT_EQ(count, 0);

    CComPtr<IKeDiagnostics> diagnostics;
    ASSERT_EQ(Server().CreateInstance(CLSID_KeDiagnostics, IID_IKeDiagnostics,
                                      reinterpret_cast<void**>(&diagnostics)),
              S_OK);
    // Without a broker the monitor cannot be handed out: the getter fails, and the error text is
    // checked along with the code.
    CComPtr<IKeMemoryMonitor> none;
    EXPECT_EQ(diagnostics->get_KeMemoryMonitor(&none), KE_E_NO_SUBSYSTEM_ACCESS);
    EXPECT_EQ(TakeErrorDescription(), kNoBrokerText);
}

TEST_F(DiagnosticsServer, ReportReachesTheLogFile) {
    CComPtr<IKeFramework6> framework = FrameworkWithBroker<IKeFramework6>();
    CComPtr<IKeDiagnosticLog2> log = OpenedLog(framework.TryAs<IKeFramework>(), "memory.log");
    CComPtr<IKeDiagnostics> diagnostics;
    ASSERT_EQ(framework->get_KeDiagnostics(&diagnostics), S_OK);
    CComPtr<IKeMemoryMonitor> monitor;
    ASSERT_EQ(diagnostics->get_KeMemoryMonitor(&monitor), S_OK);
    // An interval of 1 makes the single sample below enough to produce a report.
    ASSERT_EQ(monitor->put_LogInterval(1), S_OK);
    ASSERT_EQ(monitor->RecordSample(), S_OK);
    // The log is closed before its records are read back from the file.
    log.TryAs<IKeDiagnosticLog>()->Close();

    std::vector<std::string> texts;
    for (const LogRecord& r : Records("memory.log"))
        if (r.kind == "TEXT" && r["name"] == "class CKeMemoryMonitor")
            texts.push_back(r["text"]);
    // The consumption differs from run to run, so only the start of its line is compared. The
    // average leak is exact, since a single sample has no earlier one to grow from and gives 0.
    EXPECT_THAT(texts, testing::Contains(testing::StartsWith(
                           "Memory Monitor: current memory consumption in bytes: ")));
    EXPECT_THAT(texts,
                testing::Contains("Memory Monitor: current average memory leak in bytes: 0"));
}

}  // namespace
}  // namespace ke::test
