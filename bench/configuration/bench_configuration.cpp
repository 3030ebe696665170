// Configuration reads against libxml2's own xmlXPathEval of the same expressions on the same
// bytes in the same run: GetString and GetLong on a 1 MB document, and the usual case, a 2 KB
// document read value by value. The difference is what the configuration adds per call: the
// record lock, the BSTR, the conversion and the log line. A read whose path selects nothing
// shows the cost of an error report (its description from the message catalog). A SetString
// on the 2 KB document is measured against what any durable save costs: libxml2 serialising
// the same document and a write of a temporary file, flushed and renamed over the target. The
// ratios are printed last.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <dirent.h>
#include <libxml/xpath.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/data_package/benchmark_run.h"
#include "feature_configuration/configuration_access.h"
#include "ke_common/objects/new_object.h"
#include "platform/atl/com_bstr.h"
#include "platform/win32/codepage.h"
#include "platform/win32/native_path.h"
#include "tests/ke_common/fake_broker.h"
#include "tests/support/temp_folder.h"

using ke::get_NewObject;
using ke::configuration::CConfigurationAccess;

namespace {

constexpr int kSections = 12000;
constexpr const wchar_t* kStringPath = L"/Root/Section[@id='9000']/Name";
constexpr const wchar_t* kLongPath = L"/Root/Section[@id='9000']/Value";
constexpr const char* kStringPathUtf8 = "/Root/Section[@id='9000']/Name";
constexpr int kGroups = 8;
constexpr int kValuesPerGroup = 6;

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

// About 2 KB: groups of settings, each value read by its own path.
std::string MakeSmallDocument() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Configuration>\n";
    for (int g = 1; g <= kGroups; ++g) {
        text += "  <Group" + std::to_string(g) + ">\n";
        for (int v = 1; v <= kValuesPerGroup; ++v) {
            const std::string tag = "Value" + std::to_string(v);
            text += "    <" + tag + ">setting " + std::to_string(g * 100 + v) + "</" + tag + ">\n";
        }
        text += "  </Group" + std::to_string(g) + ">\n";
    }
    return text + "</Configuration>\n";
}

std::vector<std::string> SmallPaths() {
    std::vector<std::string> paths;
    for (int g = 1; g <= kGroups; ++g)
        for (int v = 1; v <= kValuesPerGroup; ++v)
            paths.push_back("/Configuration/Group" + std::to_string(g) + "/Value" +
                            std::to_string(v));
    return paths;
}

CComPtr<IKeConfiguration> Open(IKeConfigurationAccess* access, const std::filesystem::path& file) {
    CComPtr<IKeConfiguration> config;
    access->GetConfiguration(CComBSTR(ke::win32::FromNativePath(file.string())), &config.p);
    return config;
}

struct Fixture {
    Fixture() : bytes(MakeDocument()), smallBytes(MakeSmallDocument()), smallPaths(SmallPaths()) {
        std::ofstream(folder / "big.xml", std::ios::binary) << bytes;
        std::ofstream(folder / "small.xml", std::ios::binary) << smallBytes;
        CComPtr<IKeConfigurationAccess> holder;
        get_NewObject<CConfigurationAccess, IKeConfigurationAccess>(&access.p, holder, &broker);
        config = Open(access, folder / "big.xml");
        small = Open(access, folder / "small.xml");
        std::ofstream(folder / "written.xml", std::ios::binary) << smallBytes;
        written = Open(access, folder / "written.xml");
    }
    ~Fixture() {
        config.Release();
        small.Release();
        written.Release();
        access.Release();
    }
    std::string bytes;
    std::string smallBytes;
    std::vector<std::string> smallPaths;
    const ke::test::TempFolder temp;
    const std::filesystem::path& folder = temp.path();
    ke::test::FakeBroker broker;  // offers no feature: no log
    CComPtr<IKeConfigurationAccess> access;
    CComPtr<IKeConfiguration> config;
    CComPtr<IKeConfiguration> small;
    CComPtr<IKeConfiguration> written;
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

// The first selected node's text of each expression, by libxml2 alone on a parsed document.
void EvaluateAll(benchmark::State& state, const std::string& bytes,
                 const std::vector<std::string>& expressions) {
    xmlDoc* doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "doc.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR);
    xmlXPathContext* context = xmlXPathNewContext(doc);
    context->node = xmlDocGetRootElement(doc);
    for (auto _ : state) {
        for (const std::string& expression : expressions) {
            xmlXPathObject* result =
                xmlXPathEval(reinterpret_cast<const xmlChar*>(expression.c_str()), context);
            if (!result || !result->nodesetval || result->nodesetval->nodeNr < 1) {
                state.SkipWithError("xmlXPathEval selected nothing");
            } else {
                xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[0]);
                benchmark::DoNotOptimize(text);
                xmlFree(text);
            }
            xmlXPathFreeObject(result);
        }
    }
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
}

void BM_LibxmlXPathEval(benchmark::State& state) {
    EvaluateAll(state, Shared().bytes, {kStringPathUtf8});
}
BENCHMARK(BM_LibxmlXPathEval);

// Every value of the 2 KB document, one GetString per value.
void BM_SmallGetString(benchmark::State& state) {
    IKeConfiguration* config = Shared().small;
    std::vector<CComBSTR> paths;
    for (const std::string& path : Shared().smallPaths)
        paths.emplace_back(ke::win32::Utf8ToWide(path));
    for (auto _ : state) {
        for (const CComBSTR& path : paths) {
            CComBSTR value;
            if (FAILED(config->GetString(path, &value)))
                state.SkipWithError("GetString failed");
            benchmark::DoNotOptimize(value.m_str);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}
BENCHMARK(BM_SmallGetString);

void BM_SmallLibxmlXPathEval(benchmark::State& state) {
    EvaluateAll(state, Shared().smallBytes, Shared().smallPaths);
    state.SetItemsProcessed(state.iterations() *
                            static_cast<std::int64_t>(Shared().smallPaths.size()));
}
BENCHMARK(BM_SmallLibxmlXPathEval);

// As many reads of values that are not there: each sets the error information, its
// description built from the message catalog.
void BM_SmallGetStringMissing(benchmark::State& state) {
    IKeConfiguration* config = Shared().small;
    std::vector<CComBSTR> paths;
    for (const std::string& path : Shared().smallPaths)
        paths.emplace_back(ke::win32::Utf8ToWide(path + "/Missing"));
    for (auto _ : state) {
        for (const CComBSTR& path : paths) {
            CComBSTR value;
            if (SUCCEEDED(config->GetString(path, &value)))
                state.SkipWithError("GetString found a missing value");
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}
BENCHMARK(BM_SmallGetStringMissing);

// One value changed and the document saved, as every changing call does.
void BM_SmallSetString(benchmark::State& state) {
    IKeConfiguration* config = Shared().written;
    CComPtr<IKeConfigurationModify> modify;
    config->QueryInterface(IID_IKeConfigurationModify, reinterpret_cast<void**>(&modify.p));
    const CComBSTR path(L"/Configuration/Group4/Value3");
    const CComBSTR values[2] = {CComBSTR(L"setting one"), CComBSTR(L"setting two")};
    int i = 0;
    for (auto _ : state) {
        if (FAILED(modify->SetString(path, values[i ^= 1])))
            state.SkipWithError("SetString failed");
    }
}
BENCHMARK(BM_SmallSetString);

// The peer: the same document serialised by libxml2 and written durably in its folder.
void BM_SmallLibxmlSave(benchmark::State& state) {
    const std::string& bytes = Shared().smallBytes;
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                  XML_PARSE_NONET);
    const std::string target = (Shared().folder / "peer.xml").string();
    const std::string temp = (Shared().folder / ".peer.xml.tmp").string();
    const std::string folder = Shared().folder.string();
    for (auto _ : state) {
        xmlChar* text = nullptr;
        int size = 0;
        xmlDocDumpMemory(doc, &text, &size);
        std::FILE* file = std::fopen(temp.c_str(), "wbe");
        if (!file || std::fwrite(text, 1, static_cast<std::size_t>(size), file) != size_t(size) ||
            std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0)
            state.SkipWithError("write failed");
        if (file)
            std::fclose(file);
        xmlFree(text);
        if (std::rename(temp.c_str(), target.c_str()) != 0)
            state.SkipWithError("rename failed");
        if (DIR* dir = ::opendir(folder.c_str())) {
            ::fsync(::dirfd(dir));
            ::closedir(dir);
        }
    }
    xmlFreeDoc(doc);
}
BENCHMARK(BM_SmallLibxmlSave);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    RunBenchmarks(argc, argv, &reporter, [] { Shared(); });
    reporter.PrintRatio("raw xmlXPathEval / GetString, 1 MB document:", "BM_LibxmlXPathEval",
                        "BM_GetString");
    reporter.PrintRatio("raw xmlXPathEval / GetString, 2 KB document value by value:",
                        "BM_SmallLibxmlXPathEval", "BM_SmallGetString");
    reporter.PrintRatio("GetString of a missing value (error report) / of a present one, 2 KB:",
                        "BM_SmallGetStringMissing", "BM_SmallGetString");
    reporter.PrintRatio("SetString (change and durable save) / raw libxml2 durable save, 2 KB:",
                        "BM_SmallSetString", "BM_SmallLibxmlSave");
    return 0;
}
