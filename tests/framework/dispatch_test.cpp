// The framework and its log driven by name through IDispatch, as a script drives them.
#include <gtest/gtest.h>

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
    Script root(framework.TryAs<IDispatch>());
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
    // Written before the level is lowered to 2, so this level-3 line goes out under the mask in
    // force at opening.
    EXPECT_EQ(log2Script.Call(L"WriteText", DISPATCH_METHOD,
                              {CComVariant(LONG{3}), CComVariant(L"script"), CComVariant(L"hello")},
                              &none),
              S_OK);
    // A property put has no result, so null is passed for it.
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
    // Level 3 is bit 2 of the mask: 1 << (3 - 1) = 4.
    EXPECT_EQ(records[0]["mask"], "0x00000004");
    EXPECT_EQ(records[0]["name"], "script");
    EXPECT_EQ(records[0]["text"], "hello");
}

TEST_F(ScriptedFramework, FailureArrivesAsAnExceptionWithTheCatalogText) {
    CComPtr<IKeFramework> framework = NewFramework();
    Script root(framework.TryAs<IDispatch>());
    CComVariant result;
    // Zeroed so that strings which Invoke leaves unset are null.
    EXCEPINFO info{};
    EXPECT_EQ(root.Call(L"KeDiagnosticLog", DISPATCH_PROPERTYGET, {}, &result, &info),
              DISP_E_EXCEPTION);
    // Invoke itself reports only DISP_E_EXCEPTION; the getter's own failure code travels in scode.
    EXPECT_EQ(info.scode, KE_E_NO_SUBSYSTEM_ACCESS);
    ASSERT_NE(info.bstrDescription, nullptr);
    EXPECT_EQ(win32::WideToUtf8(info.bstrDescription), kNoBrokerText);
    // The caller owns the strings of EXCEPINFO. SysFreeString accepts null, so unset ones need no
    // test.
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);
}

}  // namespace
}  // namespace ke::test
