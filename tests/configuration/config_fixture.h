// The fixture of the configuration tests: a configuration access with a test broker and log,
// a scratch folder, and short forms of the calls the tests make.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "feature_configuration/configuration.h"
#include "feature_configuration/configuration_access.h"
#include "feature_configuration/configuration_hresults.h"
#include "feature_configuration/safe_array_values.h"
#include "ke_common/objects/new_object.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_ptr.h"
#include "platform/win32/codepage.h"
#include "platform/win32/native_path.h"
#include "tests/configuration/memory_stream.h"
#include "tests/configuration/new_access.h"
#include "tests/ke_common/error_capture.h"
#include "tests/ke_common/fake_broker.h"
#include "tests/xml/test_support.h"

namespace ke::test {

using xml::test::ReadFile;
using xml::test::ScratchDir;
using xml::test::StderrCapture;
using xml::test::WriteFile;

inline std::string Narrow(BSTR s) {
    return s ? win32::WideToUtf8(s) : std::string("<null>");
}

// An array as the array setters take it: the address of the caller's array pointer.
class ArrayArg {
public:
    explicit ArrayArg(SAFEARRAY* array) : array_(array) {}
    explicit ArrayArg(const configuration::SafeArrayPtr& array) : array_(array.get()) {}
    operator SAFEARRAY**() { return &array_; }

private:
    SAFEARRAY* array_;
};

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        access = NewConfigurationAccess(&broker);
        ASSERT_TRUE(access);
    }

    // The system's (Windows-shape) path of a file in the scratch folder.
    std::wstring PathOf(const std::string& name) const {
        return win32::FromNativePath((dir.path() / name).string());
    }
    std::filesystem::path NativeOf(const std::string& name) const { return dir.path() / name; }

    std::wstring Write(const std::string& name, const std::string& content) const {
        WriteFile(NativeOf(name), content);
        return PathOf(name);
    }

    CComPtr<IKeConfiguration> OpenPath(const std::wstring& path) {
        CComPtr<IKeConfiguration> config;
        EXPECT_EQ(access->GetConfiguration(CComBSTR(path), &config.p), S_OK)
            << TakeErrorDescription();
        return config;
    }
    // A document written to name and opened.
    CComPtr<IKeConfiguration> Open(const std::string& content,
                                   const std::string& name = "config.xml") {
        return OpenPath(Write(name, content));
    }

    static CComPtr<IKeConfigurationModify> Modify(IKeConfiguration* config) {
        return CComPtr<IKeConfiguration>(config).TryAs<IKeConfigurationModify>();
    }

    // GetString's text, or "<failed 0x...>".
    static std::string Text(IKeConfiguration* config, const wchar_t* path) {
        CComBSTR value;
        const HRESULT hr = config->GetString(CComBSTR(path), &value);
        if (FAILED(hr)) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "<failed 0x%08X>", static_cast<unsigned>(hr));
            return buffer;
        }
        return Narrow(value);
    }

    FakeLog log;
    FakeFramework framework{log};
    FakeBroker broker{&framework};
    ScratchDir dir;
    CComPtr<IKeConfigurationAccess2> access;
};

}  // namespace ke::test
