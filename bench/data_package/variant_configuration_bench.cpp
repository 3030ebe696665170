// Building a variant configuration from a DCP archive of 200 XML streams of about 20 KB each
// (opening the archive, reading every stream, parsing and merging the documents) beside the
// peer: libxml2 parsing the same 200 documents from memory. The archive is made in the
// temporary folder before the run and removed after it; the ratio of the two is printed last.
#include "feature_datapackageaccess/variant_configuration.h"
#include "ke_common/objects/new_object.h"
#include "platform/win32/native_path.h"
#include "bench/data_package/benchmark_run.h"
#include "tests/datapackage/variant_services.h"
#include "tests/ke_common/fake_broker.h"
#include "tests/ke_common/fake_log.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ke::datapackage;
using namespace ke::datapackage::test;

constexpr int kDocuments = 200;
// Nominal size: 20u << 10 is 20,480 bytes. Document stops a little below it, and both benchmarks
// base their throughput on this same figure.
constexpr std::size_t kDocumentSize = 20u << 10;

struct Setting {
    fs::path folder;
    std::wstring packingList;
    std::vector<std::string> documents;
    // The log and the broker are declared before the framework, which is constructed from both.
    // Moving the framework above them would hand it members that do not exist yet.
    ke::test::FakeLog log;
    ke::test::FakeBroker broker;
    VariantFramework framework{log, &broker};
};

std::string Document(int index) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VariantConfiguration><Variant>"
        "<FileList>\n";
    // Entries are added until the text reaches 20,280 bytes. One entry takes at most 93 bytes and
    // the closing tags 45, so the result stays under 20,480. The two numbers in a file name keep
    // it unique across the documents, while j % 7 spreads the entries over seven owners.
    for (int j = 0; xml.size() < kDocumentSize - 200; ++j) {
        xml += "<File><Owner>component" + std::to_string(j % 7) + "</Owner><Name>file_" +
               std::to_string(index) + "_" + std::to_string(j) +
               ".bin</Name><Location>Data</Location></File>\n";
    }
    return xml + "</FileList></Variant></VariantConfiguration>\n";
}

// Built on the first call and kept behind a static pointer, so both benchmarks and the clean-up in
// main share one archive and one set of texts.
Setting& TheSetting() {
    static Setting* setting = [] {
        auto* s = new Setting;
        s->broker.SetFramework(&s->framework);
        s->folder = fs::temp_directory_path() / ("ke_variant_bench_" + std::to_string(::getpid()));
        fs::create_directories(s->folder);
        ZipEntries entries;
        for (int i = 0; i < kDocuments; ++i) {
            s->documents.push_back(Document(i));
            char name[64];
            std::snprintf(name, sizeof name, "VariantConfiguration/doc_%03d.xml", i);
            entries.emplace_back(name, s->documents.back());
        }
        WriteZipArchive((s->folder / "big.dcp").string(), entries);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the list before a benchmark uses it. The Name element has to match the archive's file
        // name above.
        std::ofstream(s->folder / "pl.vpl")
            << "<VariantPackingList><Variant><VariantVersion>1</VariantVersion><FileList><File>"
               "<Name>big.dcp</Name><FileType>DCP</FileType></File></FileList></Variant>"
               "</VariantPackingList>";
        s->packingList = ke::win32::FromNativePath((s->folder / "pl.vpl").string());
        return s;
    }();
    return *setting;
}

void BM_BuildVariantConfiguration(benchmark::State& state) {
    Setting& setting = TheSetting();
    for (auto _ : state) {
        CComPtr<IKeVariantConfiguration> holder;
        CComPtr<IKeVariantConfiguration> configuration;
        // A new object is made in each pass, so its creation is timed too and no earlier result is
        // reused. The extra parentheses keep the comma between the template arguments from
        // splitting the macro's argument.
        if (FAILED((ke::get_NewObject<CKeVariantConfiguration, IKeVariantConfiguration>(
                &configuration.p, holder, &setting.broker)))) {
            state.SkipWithError("no configuration");
            return;
        }
        static_cast<CKeVariantConfiguration*>(configuration.p)
            ->SetPackingListPath(setting.packingList);
        CComPtr<IKeConfiguration> document;
        if (FAILED(configuration->get_Configuration(&document))) {
            state.SkipWithError("the build failed");
            return;
        }
        benchmark::DoNotOptimize(document.p);
    }
    // 200 documents of 20,480 bytes count as 4,096,000 bytes per pass, slightly more than the
    // texts really hold.
    state.SetBytesProcessed(state.iterations() * kDocuments * static_cast<int64_t>(kDocumentSize));
}

void BM_Libxml2Peer(benchmark::State& state) {
    const Setting& setting = TheSetting();
    for (auto _ : state) {
        for (const std::string& text : setting.documents) {
            xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr,
                                          nullptr, XML_PARSE_NONET);
            if (!doc) {
                state.SkipWithError("libxml2 refused a document");
                return;
            }
            // Freed inside the loop, so the peer's time includes tearing down each tree and memory
            // use stays at one document.
            xmlFreeDoc(doc);
        }
    }
    state.SetBytesProcessed(state.iterations() * kDocuments * static_cast<int64_t>(kDocumentSize));
}

BENCHMARK(BM_BuildVariantConfiguration)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Libxml2Peer)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    RunBenchmarks(argc, argv, &reporter, [] { TheSetting(); });
    // Both names are plain strings that must follow the benchmark functions if those are renamed.
    reporter.PrintRatio("variant configuration / libxml2 parse:", "BM_BuildVariantConfiguration",
                        "BM_Libxml2Peer");
    // The error_code overload does not throw on a file system error, so a failed removal leaves
    // the exit code at 0.
    std::error_code ignored;
    fs::remove_all(TheSetting().folder, ignored);
    TheSetting().framework.ReleaseServices();
    // The static pointer is not reset, so TheSetting must not be called after this.
    delete &TheSetting();
    return 0;
}
