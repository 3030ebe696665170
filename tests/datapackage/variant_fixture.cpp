/*
 * Builds the input of the data package tests on disk and the objects that read it. The writers
 * take paths relative to the fixture's temporary folder, while a configuration gets its packing
 * list path as text in the shape Windows() returns. Broker and framework point at each other: the
 * framework takes the broker's address at construction, and the broker learns of the framework in
 * the constructor body. The free functions produce document texts and flatten results into strings
 * that a test can compare.
 */
#include "tests/datapackage/variant_fixture.h"

#include <filesystem>
#include <fstream>

#include "feature_datapackageaccess/variant_configuration.h"
#include "host/settings_file.h"
#include "ke_common/objects/new_object.h"
#include "platform/atl/safe_array.h"
#include "platform/win32/codepage.h"

namespace ke::datapackage::test {

namespace fs = std::filesystem;

VariantTest::VariantTest() {
    broker_.SetFramework(&framework_);
    ke::test::ClearErrorInfo();
}

// The services were made with the broker, so they are let go while framework and broker are both
// still whole. The members are destroyed only after this body, in reverse order of declaration.
VariantTest::~VariantTest() {
    framework_.ReleaseServices();
}

void VariantTest::Put(const std::string& relative, const std::string& content) const {
    const fs::path path = dir_.path() / relative;
    fs::create_directories(path.parent_path());
    // Binary mode keeps line ends as given on every platform. The stream is a temporary, so the
    // file is closed and complete before Put returns.
    std::ofstream(path, std::ios::binary) << content;
}

void VariantTest::PutZip(const std::string& relative, const ZipEntries& entries) const {
    const fs::path path = dir_.path() / relative;
    fs::create_directories(path.parent_path());
    // Removing a path that does not exist is no error, so a first write and a rewrite take the
    // same way.
    fs::remove(path);
    WriteZipArchive(path.string(), entries);
}

std::wstring VariantTest::PutPackingList(const std::string& relative,
                                         const std::vector<std::string>& dcps,
                                         const std::string& version) const {
    // Names and version go into the XML unescaped, so callers pass text that is valid inside an
    // element.
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VariantPackingList><Variant>"
        "<VariantIdentification><ProductCode>PC-7</ProductCode></VariantIdentification>"
        "<VariantVersion>" +
        version +
        "</VariantVersion><FileList><File><Name>readme.txt</Name><FileType>TXT"
        "</FileType></File>";
    // For two archives the list holds three files: readme.txt as TXT, the first archive as "DcP"
    // and the second as "dcp".
    for (std::size_t i = 0; i < dcps.size(); ++i) {
        // The file type in varying letter case: any case names a DCP archive.
        xml += "<File><Name>" + dcps[i] + "</Name><FileType>" + (i % 2 ? "dcp" : "DcP") +
               "</FileType></File>";
    }
    xml += "</FileList></Variant></VariantPackingList>\n";
    Put(relative, xml);
    return Windows(relative);
}

std::wstring VariantTest::Windows(const std::string& relative) const {
    return win32::Utf8ToWide(ke::host::WindowsShape(dir_ / relative));
}

CComPtr<IKeVariantConfiguration4> VariantTest::NewConfiguration(const std::wstring& packingList) {
    // The holder is local and starts empty on each call, unlike the framework's members, which
    // keep their service for later requests.
    CComPtr<IKeVariantConfiguration> holder;
    CComPtr<IKeVariantConfiguration> created;
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((get_NewObject<CKeVariantConfiguration, IKeVariantConfiguration>(&created.p, holder,
                                                                               &broker_)),
              S_OK);
    static_cast<CKeVariantConfiguration*>(created.p)->SetPackingListPath(packingList);
    return created.TryAs<IKeVariantConfiguration4>();
}

std::string Narrow(BSTR text) {
    return text ? win32::WideToUtf8(text) : std::string("<null>");
}

std::string VariantDocument(const std::vector<FileEntry>& files, const std::string& marker) {
    std::string xml = "<?xml version=\"1.0\"?><VariantConfiguration><Variant><Marker>" + marker +
                      "</Marker><FileList>";
    for (const FileEntry& f : files) {
        xml += "<File><Owner>" + f.owner + "</Owner><Name>" + f.name + "</Name>";
        if (!f.location.empty())
            xml += "<Location>" + f.location + "</Location>";
        xml += "</File>";
    }
    return xml + "</FileList></Variant></VariantConfiguration>";
}

std::string ProductDocument(const std::string& marker) {
    return "<ProductConfiguration><Part><Marker>" + marker +
           "</Marker></Part>"
           "</ProductConfiguration>";
}

std::string Markers(IKeConfiguration* document, const wchar_t* root) {
    CComSafeArray<BSTR> markers;
    const std::wstring path = std::wstring(L"/") + root + L"/*";
    if (FAILED(document->GetStringArray(CComBSTR(path), CComBSTR(L"Marker"),
                                        markers.GetSafeArrayPtr())))
        return "<none>";
    std::string joined;
    // Safe array bounds are inclusive, and an empty array has its upper bound below the lower one,
    // so the loop is skipped and the result is "". The comma depends on the text so far: "a", "",
    // "b" gives "a,,b", but a leading empty marker leaves no comma.
    for (LONG i = markers.GetLowerBound(); i <= markers.GetUpperBound(); ++i)
        joined += (joined.empty() ? "" : ",") + win32::WideToUtf8(markers.GetAt(i));
    return joined;
}

}  // namespace ke::datapackage::test
