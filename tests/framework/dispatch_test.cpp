// The framework and its log driven by name through IDispatch, as a script drives them.
#include <gtest/gtest.h>

#include <functional>

#include "ke_common/errors/hresults.h"
#include "platform/atl/com_variant.h"
#include "tests/framework/server_fixture.h"

namespace ke::test {
namespace {

// Late-bound calls: names looked up with GetIDsOfNames, arguments given in script order.
class Script {
public:
    // Keeps the plain pointer without a reference of its own, so the caller must hold the object
    // for as long as the Script is used.
    explicit Script(IDispatch* target) : target_(target) {}

    // Looks the name up first and returns a lookup failure as it is, without calling Invoke; an
    // unknown member therefore gives DISP_E_UNKNOWNNAME.
    HRESULT Call(const wchar_t* name, WORD flags, std::vector<CComVariant> args, VARIANT* result,
                 EXCEPINFO* info = nullptr) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        HRESULT hr = target_->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr))
            return hr;
        // DISPPARAMS wants the arguments last to first: WriteText(3, "script", "hello") is passed
        // as "hello", "script", 3.
        std::vector<VARIANT> reversed;
        // These are shallow copies. The strings and objects stay owned by args, which lives until
        // Invoke has returned, and nothing is freed through the copies.
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            reversed.push_back(*it);
        // A property put must pass its value as an argument named DISPID_PROPERTYPUT; other calls
        // have no named arguments.
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params{reversed.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr,
                          static_cast<UINT>(reversed.size()),
                          flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
        UINT argErr = 0;
        return target_->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, info,
                               &argErr);
    }
    // A property whose value is an object, as the object's IDispatch.
    CComPtr<IDispatch> Object(const wchar_t* name) {
        CComVariant result;
        EXPECT_EQ(Call(name, DISPATCH_PROPERTYGET, {}, &result), S_OK) << "get " << name;
        EXPECT_EQ(result.vt, VT_DISPATCH);
        // The returned pointer takes its own reference before result is cleared at the end of the
        // function. A value of another type gives null, which callers check.
        return result.vt == VT_DISPATCH ? CComPtr<IDispatch>(result.pdispVal) : nullptr;
    }

private:
    IDispatch* target_;
};

class ScriptedFramework : public ServerTest {};

TEST_F(ScriptedFramework, OpensWritesAndClosesTheLogByName) {
    CComPtr<IKeFramework> framework = FrameworkWithBroker();
    // The oldest interface's own dispatch hands out the log's oldest interface, which opens.
    Script root(framework);
    CComPtr<IDispatch> log = root.Object(L"keDiagnosticLog");  // names fold case
    ASSERT_TRUE(log);
    Script logScript(log);
    CComVariant none;
    ASSERT_EQ(logScript.Call(L"Open", DISPATCH_METHOD,
                             {CComVariant(WindowsPath(folder.File("script.log")))}, &none),
              S_OK);

    // The newer log interface through the newer framework interface's own dispatch.
    CComPtr<IKeFramework5> framework5 = framework.TryAs<IKeFramework5>();
    Script root5(framework5);
    CComPtr<IDispatch> log2 = root5.Object(L"KeDiagnosticLog2");
    ASSERT_TRUE(log2);
    Script log2Script(log2);
    EXPECT_EQ(log2Script.Call(L"WriteText", DISPATCH_METHOD,
                              {CComVariant(LONG{3}), CComVariant(L"script"), CComVariant(L"hello")},
                              &none),
              S_OK);
    EXPECT_EQ(log2Script.Call(L"Level", DISPATCH_PROPERTYPUT, {CComVariant(LONG{2})}, nullptr),
              S_OK);
    CComVariant level;
    EXPECT_EQ(log2Script.Call(L"Level", DISPATCH_PROPERTYGET, {}, &level), S_OK);
    EXPECT_EQ(level.vt, VT_I4);
    EXPECT_EQ(level.lVal, 2);
    EXPECT_EQ(log2Script.Call(L"NoSuchMember", DISPATCH_METHOD, {}, &none), DISP_E_UNKNOWNNAME);
    ASSERT_EQ(logScript.Call(L"Close", DISPATCH_METHOD, {}, &none), S_OK);

    const auto records = Records("script.log");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["mask"], "0x00000004");
    EXPECT_EQ(records[0]["name"], "script");
    EXPECT_EQ(records[0]["text"], "hello");
}

// IDispatch is the newest framework interface: every child is reached by name, and each is
// the child the early-bound getter hands out.
TEST_F(ScriptedFramework, EveryChildIsReachedByName) {
    CComPtr<IKeFramework8> framework = FrameworkWithBroker<IKeFramework8>();
    CComPtr<IDispatch> dispatch = framework.TryAs<IDispatch>();
    ASSERT_TRUE(dispatch);
    EXPECT_EQ(static_cast<void*>(dispatch.p), static_cast<void*>(framework.p));
    Script root(dispatch);
    const struct {
        const wchar_t* name;
        std::function<HRESULT(CComPtr<IUnknown>&)> early;
    } children[] = {
        {L"KeConfigurationAccess2",
         [&](CComPtr<IUnknown>& c) {
             return framework->get_KeConfigurationAccess2(
                 reinterpret_cast<IKeConfigurationAccess2**>(&c.p));
         }},
        {L"KeDiagnosticLog3",
         [&](CComPtr<IUnknown>& c) {
             return framework->get_KeDiagnosticLog3(reinterpret_cast<IKeDiagnosticLog3**>(&c.p));
         }},
        {L"KeDataPackageAccess",
         [&](CComPtr<IUnknown>& c) {
             return framework->get_KeDataPackageAccess(
                 reinterpret_cast<IKeDataPackageAccess**>(&c.p));
         }},
        {L"KeZipStorage",
         [&](CComPtr<IUnknown>& c) {
             return framework->get_KeZipStorage(reinterpret_cast<IKeZipStorage**>(&c.p));
         }},
        {L"KeFileSystemStorage",
         [&](CComPtr<IUnknown>& c) {
             return framework->get_KeFileSystemStorage(
                 reinterpret_cast<IKeFileSystemStorage**>(&c.p));
         }},
        {L"KeDataPackageControl2",
         [&](CComPtr<IUnknown>& c) {
             return framework->get_KeDataPackageControl2(
                 reinterpret_cast<IKeDataPackageControl2**>(&c.p));
         }},
        {L"KeDiagnostics",
         [&](CComPtr<IUnknown>& c) {
             return framework->get_KeDiagnostics(reinterpret_cast<IKeDiagnostics**>(&c.p));
         }},
        {L"KeFilePackageAccess",
         [&](CComPtr<IUnknown>& c) {
             return framework->get_KeFilePackageAccess(
                 reinterpret_cast<IKeFilePackageAccess**>(&c.p));
         }},
    };
    for (const auto& child : children) {
        SCOPED_TRACE(win32::WideToUtf8(child.name));
        CComPtr<IDispatch> late = root.Object(child.name);
        ASSERT_TRUE(late);
        CComPtr<IUnknown> early;
        ASSERT_EQ(child.early(early), S_OK);
        EXPECT_TRUE(late.IsEqualObject(early));
    }
}

TEST_F(ScriptedFramework, FailureArrivesAsAnExceptionWithTheCatalogText) {
    CComPtr<IKeFramework> framework = NewFramework();
    Script root(framework.TryAs<IDispatch>());
    CComVariant result;
    EXCEPINFO info{};
    EXPECT_EQ(root.Call(L"KeDiagnosticLog3", DISPATCH_PROPERTYGET, {}, &result, &info),
              DISP_E_EXCEPTION);
    EXPECT_EQ(info.scode, KE_E_NO_SUBSYSTEM_ACCESS);
    ASSERT_NE(info.bstrDescription, nullptr);
    EXPECT_EQ(win32::WideToUtf8(info.bstrDescription), kNoBrokerText);
    // The error information names no source: the exception's is the class that failed.
    ASSERT_NE(info.bstrSource, nullptr);
    EXPECT_EQ(win32::WideToUtf8(info.bstrSource), "CFramework");
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);
}

}  // namespace
}  // namespace ke::test
