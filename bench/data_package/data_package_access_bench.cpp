// Data package access over one search-path entry of 1,000 and 10,000 package folders (the list
// and its peer also over 100,000): the matching folder ABC holds 50 signed packing lists of 5
// variants, every other folder one ProductConfiguration XML file. Measured: a full selection
// (product reads, the folder search, the variants, the delivery markup search, the newest
// version among 10 packing lists and the signature check of the chosen one) and the list of
// every package, beside the peer: walking the same tree with std::filesystem and parsing each
// XML file with libxml2 from memory. The growth of each from one size to the next and the
// list's ratio to the peer are printed last. The trees are made in the temporary folder before
// the run and removed after it.
#include "feature_datapackageaccess/data_package_access.h"
#include "host/test_broker.h"
#include "platform/win32/native_path.h"
#include "tests/datapackage/test_signer.h"
#include "bench/data_package/benchmark_run.h"
#include "tests/datapackage/variant_services.h"
#include "tests/ke_common/fake_log.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ke::datapackage;
using namespace ke::datapackage::test;

using AccessPtr = CComPtr<CComObject<CDataPackageAccess>>;

constexpr int kVariants = 5;
constexpr int kVersionsPerVariant = 10;

struct Setting {
    fs::path folder;
    TestSigner signer{1024};
    ke::test::FakeLog log;
    CComPtr<CComObject<ke::host::CTestBroker>> broker = ke::host::CTestBroker::Create();
    VariantFramework framework{log, broker};
    std::map<int, AccessPtr> accessByFolders;
    std::map<int, fs::path> entryByFolders;
};

Setting& TheSetting() {
    static Setting* setting = [] {
        auto* s = new Setting;
        // The host's log counts the lines: keeping 40,000 of them per listing would measure
        // the host's memory, not the list.
        s->log.keepLines = false;
        s->folder = fs::temp_directory_path() / ("ke_access_bench_" + std::to_string(::getpid()));
        fs::create_directories(s->folder);
        std::ofstream(s->folder / "registry.reg")
            << "Windows Registry Editor Version 5.00\n\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Oxlet A]\n"
               "\"PackingListKey\"=\""
            << s->signer.ModulusHex() << "\"\n";
        ::setenv("KE_REGISTRY_FILE", (s->folder / "registry.reg").c_str(), 1);
        s->broker->SetFramework(static_cast<IKeFramework*>(&s->framework));
        s->broker->AddProductInformationFeature(L"abc", L"P3");
        s->broker->AddConnectionFeature(L"");
        return s;
    }();
    return *setting;
}

void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

void WritePackingList(const fs::path& folder, int variant, int version) {
    char stem[32];
    std::snprintf(stem, sizeof stem, "X_P%d_%02d", variant, version);
    const std::string list =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VariantPackingList><Variant>"
        "<VariantIdentification><ProductCode>P" +
        std::to_string(variant) +
        "</ProductCode><TypeDesignator>abc</TypeDesignator></VariantIdentification>"
        "<VariantVersion>" +
        std::to_string(version) + "</VariantVersion><SwVersion>1." + std::to_string(version) +
        "</SwVersion><FileList><File><Name>" + stem +
        ".sig</Name><FileType>Signature</FileType></File></FileList></Variant>"
        "</VariantPackingList>\n";
    Write(folder / (std::string(stem) + ".vpl"), list);
    Write(folder / (std::string(stem) + ".sig"),
          "<?xml version=\"1.0\"?>\n<Signatures><Signature><File>" + std::string(stem) +
              ".vpl</File><DigitalSignature>" + UpperHex(TheSetting().signer.Sign(list)) +
              "</DigitalSignature></Signature></Signatures>\n");
}

// The search-path entry with `folders` package folders, and an access object selecting in it.
IKeDataPackageControl* AccessFor(int folders) {
    Setting& s = TheSetting();
    if (AccessPtr& access = s.accessByFolders[folders]; access)
        return access;
    const fs::path entry = s.folder / ("entry" + std::to_string(folders));
    const fs::path matching = entry / "ABC";
    fs::create_directories(matching);
    for (int variant = 1; variant <= kVariants; ++variant)
        for (int version = 1; version <= kVersionsPerVariant; ++version)
            WritePackingList(matching, variant, version);
    for (int i = 1; i < folders; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "PKG%05d", i);
        fs::create_directories(entry / name);
        Write(entry / name / "p.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProductConfiguration><Name>" +
                  std::string(name) + "</Name></ProductConfiguration>\n");
    }
    s.entryByFolders[folders] = entry;
    AccessPtr& access = s.accessByFolders[folders];
    ke::atl::CreateObject(access);
    access->SetSubsystemAccess(s.broker);
    access->put_SearchPath(CComBSTR(ke::win32::FromNativePath(entry.string())));
    // Warm: the lock files of the documents' named mutexes exist from then on, as they do
    // where the same packages are read again and again.
    CComPtr<IKeDataPackages> warm;
    access->GetListOfDataPackages(&warm.p);
    return access;
}

void BM_Selection(benchmark::State& state) {
    IKeDataPackageControl* control = AccessFor(static_cast<int>(state.range(0)));
    CComPtr<IKeDataPackageAccess> access;
    control->QueryInterface(IID_IKeDataPackageAccess, reinterpret_cast<void**>(&access.p));
    for (auto _ : state) {
        control->SelectVariantConfiguration();
        CComPtr<IKeDataPackage> current;
        if (FAILED(access->get_CurrentDataPackage(&current.p)) || !current) {
            state.SkipWithError("no package selected");
            return;
        }
    }
}

void BM_ListOfDataPackages(benchmark::State& state) {
    const int folders = static_cast<int>(state.range(0));
    IKeDataPackageControl* control = AccessFor(folders);
    for (auto _ : state) {
        CComPtr<IKeDataPackages> list;
        LONG count = 0;
        if (FAILED(control->GetListOfDataPackages(&list.p)) || FAILED(list->get_Count(&count)) ||
            count != folders) {
            state.SkipWithError("incomplete list");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * folders);
}

// The least the list has to do: every package folder, the packing lists below it looked for,
// each XML file read and parsed and its root element's name compared.
void BM_FilesystemAndLibxml2Peer(benchmark::State& state) {
    const int folders = static_cast<int>(state.range(0));
    AccessFor(folders);
    const fs::path entry = TheSetting().entryByFolders[folders];
    for (auto _ : state) {
        int packages = 0;
        int roots = 0;
        for (const fs::directory_entry& folder : fs::directory_iterator(entry)) {
            ++packages;
            for (const fs::directory_entry& file : fs::recursive_directory_iterator(folder)) {
                if (file.path().extension() != ".xml")
                    continue;
                std::ifstream in(file.path(), std::ios::binary);
                const std::string text((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
                xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr,
                                              nullptr, XML_PARSE_NONET);
                if (doc && xmlDocGetRootElement(doc) &&
                    std::string(reinterpret_cast<const char*>(xmlDocGetRootElement(doc)->name)) ==
                        "ProductConfiguration")
                    ++roots;
                xmlFreeDoc(doc);
            }
        }
        if (packages != folders || roots != folders - 1) {
            state.SkipWithError("the peer missed a package");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * folders);
}

BENCHMARK(BM_Selection)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ListOfDataPackages)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_FilesystemAndLibxml2Peer)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    RunBenchmarks(argc, argv, &reporter, [] { TheSetting(); });
    for (const std::string name :
         {"BM_Selection", "BM_ListOfDataPackages", "BM_FilesystemAndLibxml2Peer"}) {
        reporter.PrintRatio(name + ": 10,000 / 1,000 folders", name + "/10000", name + "/1000");
        reporter.PrintRatio(name + ": 100,000 / 10,000 folders", name + "/100000", name + "/10000");
    }
    for (const std::string size : {"/1000", "/10000", "/100000"})
        reporter.PrintRatio("list of packages / filesystem and libxml2 peer" + size + ":",
                            "BM_ListOfDataPackages" + size, "BM_FilesystemAndLibxml2Peer" + size);
    Setting& s = TheSetting();
    s.accessByFolders.clear();
    s.broker->Clear();
    s.framework.ReleaseServices();
    std::error_code ignored;
    fs::remove_all(s.folder, ignored);
    return 0;
}
