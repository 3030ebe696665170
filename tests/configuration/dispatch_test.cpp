// Late binding: a script's view of a configuration.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
    wchar_t name[] = L"getstring";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 1);

    auto invoke = [&](const wchar_t* path, VARIANT* result, EXCEPINFO* error) {
        VARIANT argument;
        VariantInit(&argument);
        argument.vt = VT_BSTR;
        argument.bstrVal = SysAllocString(path);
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
    EXPECT_EQ(invoke(L"Missing", &none, &error), DISP_E_EXCEPTION);
    EXPECT_EQ(error.scode, KE_E_CONFIG_NOT_FOUND);
    EXPECT_THAT(Narrow(error.bstrDescription), HasSubstr("Missing"));
    SysFreeString(error.bstrDescription);
    SysFreeString(error.bstrSource);
    SysFreeString(error.bstrHelpFile);
}

TEST_F(DispatchTest, InterfacesAndIdentity) {
    CComPtr<IKeConfiguration> config = Open("<R/>");
    CComPtr<IUnknown> identity = config.TryAs<IUnknown>();
    for (const IID* iid :
         {&IID_IKeConfiguration, &IID_IKeConfiguration2, &IID_IKeConfigurationModify,
          &IID_IDispatch, &IID_ISupportErrorInfo, &IID_IConnectionPointContainer,
          &IID_ISetSubsystemAccess, &IID_IProvideClassInfo, &IID_IProvideClassInfo2}) {
        CComPtr<IUnknown> part;
        ASSERT_EQ(config->QueryInterface(*iid, reinterpret_cast<void**>(&part.p)), S_OK);
        EXPECT_EQ(part.TryAs<IUnknown>().p, identity.p);
    }
    CComPtr<ISupportErrorInfo> support = config.TryAs<ISupportErrorInfo>();
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IKeConfigurationModify), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);

    CComPtr<IConnectionPointContainer> container = config.TryAs<IConnectionPointContainer>();
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(DIID__IKeConfigurationEvents, &point.p), S_OK);
    GUID source{};
    EXPECT_EQ(
        config.TryAs<IProvideClassInfo2>()->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source),
        S_OK);
    EXPECT_EQ(source, DIID__IKeConfigurationEvents);
}

}  // namespace
}  // namespace ke::test
