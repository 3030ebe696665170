// Packing lists and their signature files: an input is a packing list, its signature file and
// one signed file, in that order and separated by lines of "=====", written to a package folder
// and checked. The check always ends with a result number of its table; an exception would end
// the process (the check is noexcept).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "feature_datapackageaccess/data_package_access.h"
#include "fuzz/framework_setting.h"
#include "fuzz/input_file.h"
#include "platform/atl/com_object.h"

namespace {

using namespace ke::datapackage;

// A fixed 1024-bit test modulus: only its size and form matter here, no private half is kept.
constexpr const char kTestModulus[] =
    "E184068A1D33BABE9625D135996BBC6E4AD3BE09ECE3DD5A67EDB4E4079D3A9A5A07FF3E9D215779DB2094AAF9F9"
    "BBF94150E0CB3740CE602084D1C3B82D43E0D9986E651D8CD2E4130DAFED928276CDF7167F94FE37A88110776D69"
    "ECA223BA84012461CD9401A7DEBF191129B5C4BC23549C91D44778FFDF35D73D229E83EB";

constexpr std::string_view kSeparator = "\n=====\n";
constexpr const char* kPartNames[] = {"pl.vpl", "pl.sig", "a.bin"};

bool InTable(int result) {
    switch (result) {
        case kSignaturesValid:
        case kPackingListUnreadable:
        case kNoSignatureEntry:
        case kFileNotOpened:
        case kRawSignatureInvalid:
        case kSignaturesInvalid:
        case kSignatureFileUnfit:
        case kNoXmlParser:
        case kOwnSignatureNameCase:
        case kNoSignatureFile:
        case kSignedFileEmpty:
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ke::fuzz::FrameworkSetting& setting = ke::fuzz::FrameworkSetting::Get(
        std::string("\"PackingListKey\"=\"") + kTestModulus + "\"\n");
    static const std::filesystem::path package = [] {
        const std::filesystem::path made = setting.folder() / "pkg";
        std::filesystem::create_directories(made);
        return made;
    }();
    static CComObject<CDataPackageAccess>* const access = [] {
        CComPtr<CComObject<CDataPackageAccess>> created;
        if (FAILED(ke::atl::CreateObject(created)))
            std::abort();
        created->SetSubsystemAccess(setting.broker());
        return ke::fuzz::FrameworkSetting::Keep(created);
    }();

    // The parts; a missing part leaves its file absent.
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (const char* name : kPartNames) {
        const std::filesystem::path path = package / name;
        if (rest.data() == nullptr) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            continue;
        }
        const std::size_t end = rest.find(kSeparator);
        const std::string_view part = rest.substr(0, end);
        ke::fuzz::WriteFile(path, reinterpret_cast<const std::uint8_t*>(part.data()), part.size());
        rest = end == std::string_view::npos ? std::string_view()
                                             : rest.substr(end + kSeparator.size());
    }

    const std::wstring list = ke::fuzz::FrameworkSetting::SystemPath(package / kPartNames[0]);
    const int result = access->PerformSignatureCheck(list);
    KE_FUZZ_CHECK(InTable(result));
    access->GetSignatureErrorText();
    return 0;
}
