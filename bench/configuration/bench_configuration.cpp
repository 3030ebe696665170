// GetString and GetLong by XPath on a 1 MB configuration document, against libxml2's own
// xmlXPathEval of the same expression on the same bytes in the same run. The difference is what
// the configuration adds per call: the record lock, the BSTR, the conversion and the log line.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "feature_configuration/configuration_access.h"
#include "ke_common/objects/new_object.h"
#include "platform/atl/com_bstr.h"
#include "platform/win32/native_path.h"
#include "tests/ke_common/fake_broker.h"
#include "tests/support/temp_folder.h"

using ke::get_NewObject;
using ke::configuration::CConfigurationAccess;

namespace {

// Times reading a string and a number by path from a configuration object, and a bare libxml2
// evaluation of the string's path. The benchmarks draw on one fixture, built by the first call of
// Shared() before a timed loop starts: it generates the XML in memory, writes it to a temporary
// folder and opens it through the access object. The libxml2 run parses the bytes the fixture
// kept, so both sides search the same document.
constexpr int kSections = 12000;
// The ids run from 0 to 11999 without repeats, so the predicate selects one section, three
// quarters of the way through the document.
constexpr const wchar_t* kStringPath = L"/Root/Section[@id='9000']/Name";
constexpr const wchar_t* kLongPath = L"/Root/Section[@id='9000']/Value";
// Must stay the same expression as kStringPath, or the difference between the two timings no
// longer shows the configuration's own cost.
constexpr const char* kStringPathUtf8 = "/Root/Section[@id='9000']/Name";

std::string MakeDocument() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n";
    for (int i = 0; i < kSections; ++i) {
        const std::string n = std::to_string(i);
        text += "  <Section id=\"" + n + "\"><Name>Section number " + n + "</Name><Value>" + n +
                "</Value><Flag>true</Flag><Comment>Some text to pad the section</Comment>"
                "</Section>\n";
    }
    return text + "</Root>\n";
}

struct Fixture {
    Fixture() : bytes(MakeDocument()) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before GetConfiguration opens it.
        std::ofstream(folder / "big.xml", std::ios::binary) << bytes;
        CComPtr<IKeConfigurationAccess> holder;
        get_NewObject<CConfigurationAccess, IKeConfigurationAccess>(&access.p, holder, &broker);
        const std::wstring path = ke::win32::FromNativePath((folder / "big.xml").string());
        access->GetConfiguration(CComBSTR(path), &config.p);
    }
    ~Fixture() {
        // The configuration goes before the access object that opened it, and both go while the
        // broker and the folder still exist, since members are destroyed after this body.
        config.Release();
        access.Release();
    }
    std::string bytes;
    const ke::test::TempFolder temp;
    const std::filesystem::path& folder = temp.path();
    ke::test::FakeBroker broker;  // offers no feature: no log
    CComPtr<IKeConfigurationAccess> access;
    CComPtr<IKeConfiguration> config;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_GetString(benchmark::State& state) {
    IKeConfiguration* config = Shared().config;
    const CComBSTR path(kStringPath);
    for (auto _ : state) {
        // A new BSTR each time round, so freeing it is part of the measured time.
        CComBSTR value;
        if (FAILED(config->GetString(path, &value)))
            state.SkipWithError("GetString failed");
        benchmark::DoNotOptimize(value.m_str);
    }
}
BENCHMARK(BM_GetString);

void BM_GetLong(benchmark::State& state) {
    IKeConfiguration* config = Shared().config;
    const CComBSTR path(kLongPath);
    for (auto _ : state) {
        LONG value = 0;
        if (FAILED(config->GetLong(path, &value)))
            state.SkipWithError("GetLong failed");
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_GetLong);

// The same expression evaluated by libxml2 alone, reading the first node's text.
void BM_LibxmlXPathEval(benchmark::State& state) {
    const std::string& bytes = Shared().bytes;
    xmlDoc* doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "big.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR);
    xmlXPathContext* context = xmlXPathNewContext(doc);
    context->node = xmlDocGetRootElement(doc);
    const xmlChar* expression = reinterpret_cast<const xmlChar*>(kStringPathUtf8);
    for (auto _ : state) {
        xmlXPathObject* result = xmlXPathEval(expression, context);
        if (!result || !result->nodesetval || result->nodesetval->nodeNr < 1) {
            state.SkipWithError("xmlXPathEval selected nothing");
        } else {
            xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[0]);
            benchmark::DoNotOptimize(text);
            // xmlNodeGetContent returns a copy that the caller must free; the node itself belongs
            // to doc.
            xmlFree(text);
        }
        xmlXPathFreeObject(result);
    }
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
}
BENCHMARK(BM_LibxmlXPathEval);

}  // namespace

BENCHMARK_MAIN();
