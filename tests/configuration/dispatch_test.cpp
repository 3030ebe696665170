// Late binding: a script's view of a configuration.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/atl/com_variant.h"
#include "tests/configuration/config_fixture.h"

namespace ke::test {
namespace {

using ::testing::HasSubstr;

class DispatchTest : public ConfigTest {};

TEST_F(DispatchTest, GetStringByName) {
    CComPtr<IKeConfiguration> config = Open("<R><Name>Alpha</Name></R>");
    CComPtr<IDispatch> dispatch = config.TryAs<IDispatch>();
    ASSERT_TRUE(dispatch);
    // Lower case on purpose: names are matched without regard to case. It is an array because
    // GetIDsOfNames takes a pointer to writable characters.
    wchar_t name[] = L"getstring";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 1);

    // Calls the method with one string argument. The callee only borrows the arguments, so the
    // string is freed here whether or not the call succeeds.
    auto invoke = [&](const wchar_t* path, VARIANT* result, EXCEPINFO* error) {
        VARIANT argument;
        VariantInit(&argument);
        argument.vt = VT_BSTR;
        argument.bstrVal = SysAllocString(path);
        // One positional argument and no named ones.
        DISPPARAMS params{&argument, nullptr, 1, 0};
        UINT argErr = 0;
        const HRESULT hr =
            dispatch->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, result, error, &argErr);
        VariantClear(&argument);
        return hr;
    };
    CComVariant result;
    ASSERT_EQ(invoke(L"Name", &result, nullptr), S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(Narrow(result.bstrVal), "Alpha");

    EXCEPINFO error{};
    CComVariant none;
    // Invoke itself returns only DISP_E_EXCEPTION. The method's own HRESULT travels in scode and
    // its message in bstrDescription.
    EXPECT_EQ(invoke(L"Missing", &none, &error), DISP_E_EXCEPTION);
    EXPECT_EQ(error.scode, KE_E_CONFIG_NOT_FOUND);
    EXPECT_THAT(Narrow(error.bstrDescription), HasSubstr("Missing"));
    // The strings in an EXCEPINFO belong to the caller. SysFreeString accepts null, so fields that
    // were not filled need no test.
    SysFreeString(error.bstrDescription);
    SysFreeString(error.bstrSource);
    SysFreeString(error.bstrHelpFile);
}

// Automation clients pass an array by value (VT_ARRAY | T) or by reference (VT_BYREF): the
// setters read the array either way and leave it to the caller.
TEST_F(DispatchTest, ArraySettersTakeArraysByValueAndByReference) {
    CComPtr<IKeConfiguration> config = Open("<R><V/><List/></R>");
    // The dispatch part of IKeConfigurationModify itself (the object's IDispatch is the reading
    // interface's).
    CComPtr<IKeConfigurationModify> modify = Modify(config);
    ASSERT_TRUE(modify);
    // The arguments in call order; DISPPARAMS takes them reversed.
    auto call = [&](const wchar_t* method, std::vector<VARIANT> args, EXCEPINFO* error) {
        // A local copy, because the names array needs writable characters.
        std::wstring name(method);
        LPOLESTR names[] = {name.data()};
        DISPID id = 0;
        EXPECT_EQ(modify->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
        // For SetLongArray the call order list, item, array becomes array, item, list, so
        // rgvarg[0] is the last argument.
        std::reverse(args.begin(), args.end());
        DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
        UINT argErr = 0;
        return modify->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, error, &argErr);
    };
    CComBSTR v(L"V"), list(L"List"), item(L"Item");
    // The variant borrows the BSTR from its CComBSTR and is never cleared; clearing it would free
    // the string twice. byValue borrows its array in the same way.
    auto text = [](BSTR s) {
        VARIANT x;
        x.vt = VT_BSTR;
        x.bstrVal = s;
        return x;
    };
    auto byValue = [](SAFEARRAY* a) {
        VARIANT x;
        x.vt = static_cast<VARTYPE>(VT_ARRAY | VT_UI1);
        x.parray = a;
        return x;
    };

    SafeArrayPtr bytes = MakeByteArray({0x0A, 0xFF});
    ASSERT_EQ(call(L"SetBytes", {text(v), byValue(bytes.get())}, nullptr), S_OK);
    // Each byte becomes two lower-case hex digits: 0x0A gives "0a" and 0xFF gives "ff".
    EXPECT_EQ(Text(config, L"V"), "0aff");

    SafeArrayPtr more = MakeByteArray({0x01});
    // A by-reference argument needs the address of a variable that holds the array pointer. held
    // is that variable, while more goes on owning the array.
    SAFEARRAY* held = more.get();
    VARIANT byRef;
    byRef.vt = static_cast<VARTYPE>(VT_BYREF | VT_ARRAY | VT_UI1);
    byRef.pparray = &held;
    ASSERT_EQ(call(L"SetBytes", {text(v), byRef}, nullptr), S_OK);
    EXPECT_EQ(Text(config, L"V"), "01");
    EXPECT_EQ(held, more.get()) << "the caller's array stays the caller's";

    SafeArrayPtr longs = MakeLongArray({4, 5});
    SAFEARRAY* heldLongs = longs.get();
    byRef.vt = static_cast<VARTYPE>(VT_BYREF | VT_ARRAY | VT_I4);
    byRef.pparray = &heldLongs;
    ASSERT_EQ(call(L"SetLongArray", {text(list), text(item), byRef}, nullptr), S_OK);
    // The list now has two Item elements, 4 and 5, and reading the parent joins their text to
    // "45".
    EXPECT_EQ(Text(config, L"List"), "45");

    // The element type is the slot's: bytes are no list of strings.
    EXCEPINFO error{};
    // The bytes arrive by value, but SetStringArray wants strings, so the type is checked before
    // the list is touched. The last check below shows the old items still in place.
    EXPECT_EQ(call(L"SetStringArray", {text(list), text(item), byValue(bytes.get())}, &error),
              DISP_E_EXCEPTION);
    EXPECT_EQ(error.scode, KE_E_CONFIG_INVALID_ARGUMENT);
    SysFreeString(error.bstrDescription);
    SysFreeString(error.bstrSource);
    SysFreeString(error.bstrHelpFile);
    EXPECT_EQ(Text(config, L"List"), "45");
}

TEST_F(DispatchTest, InterfacesAndIdentity) {
    CComPtr<IKeConfiguration> config = Open("<R/>");
    // COM requires that asking any interface of an object for IUnknown gives the same pointer,
    // which is how clients tell whether two pointers mean one object.
    CComPtr<IUnknown> identity = config.TryAs<IUnknown>();
    for (const IID* iid :
         {&IID_IKeConfiguration, &IID_IKeConfiguration2, &IID_IKeConfigurationModify,
          &IID_IDispatch, &IID_ISupportErrorInfo, &IID_IConnectionPointContainer,
          &IID_ISetSubsystemAccess, &IID_IProvideClassInfo, &IID_IProvideClassInfo2}) {
        CComPtr<IUnknown> part;
        // part may hold a pointer to any of these interfaces, because each begins with the methods
        // of IUnknown.
        ASSERT_EQ(config->QueryInterface(*iid, reinterpret_cast<void**>(&part.p)), S_OK);
        EXPECT_EQ(part.TryAs<IUnknown>().p, identity.p);
    }
    CComPtr<ISupportErrorInfo> support = config.TryAs<ISupportErrorInfo>();
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IKeConfigurationModify), S_OK);
    // S_FALSE also passes SUCCEEDED, so the exact code is compared. Error details are promised for
    // the configuration's own interface but not for plain IDispatch.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);

    CComPtr<IConnectionPointContainer> container = config.TryAs<IConnectionPointContainer>();
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(DIID__IKeConfigurationEvents, &point.p), S_OK);
    GUID source{};
    EXPECT_EQ(
        config.TryAs<IProvideClassInfo2>()->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source),
        S_OK);
    // The default event source named by the class information must be the same interface for which
    // a connection point was found above, since a script host uses the first to look up the
    // second.
    EXPECT_EQ(source, DIID__IKeConfigurationEvents);
}

}  // namespace
}  // namespace ke::test
