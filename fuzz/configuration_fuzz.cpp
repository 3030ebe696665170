// Configuration documents: any file loads or is refused with an HRESULT; the getters answer on
// what loaded, and a document that a setter saved loads again.
#include <cstddef>
#include <cstdint>

#include "feature_configuration/configuration_access.h"
#include "fuzz/input_file.h"
#include "ke_common/objects/new_object.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/win32/native_path.h"
#include "tests/ke_common/fake_broker.h"

namespace {

// Between them the paths select elements, attributes and text nodes, from the root, relative to
// the current node and by position, so a getter also meets nodes of a kind it may not expect.
constexpr const wchar_t* kPaths[] = {L"/*",      L"*",        L"//*", L"//@*",
                                     L"/*/*[1]", L"//text()", L"*/*", L"/*/@*[1]"};

// Failure here aborts instead of returning, because the input has not been touched yet and cannot
// be the cause.
CComPtr<IKeConfigurationAccess2> NewAccess(ISubsystemAccess* broker) {
    CComPtr<IKeConfigurationAccess2> access, holder;
    if (ke::get_NewObject<ke::CConfigurationAccess, IKeConfigurationAccess2>(&access.p, holder,
                                                                             broker) != S_OK)
        std::abort();
    return access;
}

// The results of the value getters are dropped: a path that matches nothing or text that is no
// number is an ordinary answer.
void ReadValues(IKeConfiguration* config) {
    for (const wchar_t* path : kPaths) {
        const CComBSTR xpath(path);
        CComBSTR text;
        config->GetString(xpath, &text);
        LONG number = 0;
        config->GetLong(xpath, &number);
        double real = 0;
        config->GetDouble(xpath, &real);
        VARIANT_BOOL flag = VARIANT_FALSE;
        config->GetBoolean(xpath, &flag);
        SAFEARRAY* array = nullptr;
        // A returned array belongs to the caller, so it is destroyed here, and only when the call
        // succeeded.
        if (SUCCEEDED(config->GetBytes(xpath, &array)))
            SafeArrayDestroy(array);
        // Cleared so that the destroyed array's address is not carried into the next call.
        array = nullptr;
        if (SUCCEEDED(config->GetStringArray(xpath, CComBSTR(L"*"), &array)))
            SafeArrayDestroy(array);
        CComPtr<IKeConfigurationNodes> nodes;
        LONG count = 0;
        // Item 0 is requested only from a list that reports at least one node.
        if (SUCCEEDED(config->GetNodes(xpath, &nodes)) && SUCCEEDED(nodes->get_Count(&count)) &&
            count > 0) {
            CComPtr<IKeConfiguration> first;
            nodes->get_Item(0, &first);
        }
        CComPtr<IKeConfiguration> node;
        config->GetNode(xpath, &node);
    }
}

}  // namespace

// The log, framework and broker are declared in the order they refer to each other and before
// every access object, so they are destroyed last.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ke::test::FakeLog log;
    ke::test::FakeFramework framework{log};
    ke::test::FakeBroker broker{&framework};
    const ke::fuzz::InputFile file(data, size, ".xml");
    const CComBSTR path(ke::win32::FromNativePath(file.native()).c_str());
    {
        // The end of this block releases the first access, its configuration and the modify
        // interface before the reload starts.
        CComPtr<IKeConfigurationAccess2> access = NewAccess(&broker);
        CComPtr<IKeConfiguration> config;
        if (access->GetConfiguration(path, &config.p) != S_OK)
            return 0;
        // Reading comes before SetString, so the getters see the document as the input gave it.
        ReadValues(config);
        CComPtr<IKeConfigurationModify> modify = config.TryAs<IKeConfigurationModify>();
        if (!modify || modify->SetString(CComBSTR(L"/*"), CComBSTR(L"saved")) != S_OK)
            return 0;
    }
    // What was saved loads again, through a new access that has nothing cached.
    CComPtr<IKeConfigurationAccess2> access = NewAccess(&broker);
    CComPtr<IKeConfiguration> reloaded;
    // Only a successful load is required; the text "saved" is not read back.
    KE_FUZZ_CHECK(access->GetConfiguration(path, &reloaded.p) == S_OK);
    return 0;
}
