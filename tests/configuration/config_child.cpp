// The other processes of the cross-process configuration tests, each with a configuration access
// of its own on one document:
//   config_child add <file> <tag> <count>  appends <count> elements <tag> to the document element,
//                                          each numbered through its own view (attribute n)
//   config_child save <file> <bytes>       sets /R/V to one of two texts of that length, in turn,
//                                          until it is killed; "saving" once the first save is done
// Exit code 0 when every call succeeded.
#include <cstdio>
#include <iostream>
#include <string>

#include "feature_configuration/configuration_access.h"
#include "ke_common/objects/new_object.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_ptr.h"
#include "platform/win32/codepage.h"
#include "platform/win32/native_path.h"
#include "tests/ke_common/fake_broker.h"

namespace {

using namespace ke;

int Add(IKeConfigurationModify* document, const std::string& tag, int count) {
    for (int n = 0; n < count; ++n) {
        CComPtr<IKeConfiguration> node;
        if (FAILED(document->AddNode(CComBSTR(L""), CComBSTR(win32::Utf8ToWide(tag).c_str()),
                                     &node.p)))
            return 10;
        CComPtr<IKeConfigurationModify> view = node.TryAs<IKeConfigurationModify>();
        if (!view || FAILED(view->SetAttribute(CComBSTR(L""), CComBSTR(L"n"),
                                               CComBSTR(std::to_wstring(n).c_str()))))
            return 11;
    }
    return 0;
}

int Save(IKeConfigurationModify* document, std::size_t bytes) {
    const CComBSTR texts[2] = {CComBSTR(std::wstring(bytes, L'a').c_str()),
                               CComBSTR(std::wstring(bytes, L'b').c_str())};
    for (int i = 0;; i ^= 1) {
        if (FAILED(document->SetString(CComBSTR(L"/R/V"), texts[i])))
            return 12;
        if (i == 0)
            std::cout << "saving" << std::endl;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    const std::string mode = argv[1];
    test::FakeLog log;
    test::FakeFramework framework(log);
    test::FakeBroker broker(&framework);
    CComPtr<IKeConfigurationAccess> access;
    CComPtr<IKeConfigurationAccess> holder;
    if (FAILED((get_NewObject<configuration::CConfigurationAccess, IKeConfigurationAccess>(
            &access.p, holder, &broker))))
        return 3;
    CComPtr<IKeConfiguration> config;
    if (FAILED(
            access->GetConfiguration(CComBSTR(win32::FromNativePath(argv[2]).c_str()), &config.p)))
        return 4;
    CComPtr<IKeConfigurationModify> document = config.TryAs<IKeConfigurationModify>();
    if (mode == "add" && argc == 5)
        return Add(document, argv[3], std::stoi(argv[4]));
    if (mode == "save")
        return Save(document, std::stoul(argv[3]));
    return 2;
}
