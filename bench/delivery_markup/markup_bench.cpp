// Delivery markup as a client drives it, through the server loaded with dlopen:
//
// - CheckDigestByMethod("Sha256") of a listed 1 GiB file against OpenSSL's EVP SHA-256 reading
//   the same file in 1 MiB blocks, both timed in the same iteration; the "ratio" counter is
//   OpenSSL's time over ours (1.0 is as fast as the peer, more is faster).
// - GetVelmList2 over trees of 2,500 to 10,000 folders holding one markup file in ten folders
//   (so 250 to 1,000 files), with the complexity fitted over the sizes.
//
// Everything is written below the temporary folder before the runs and removed after them;
// the big file is sparse, so it takes no disk space.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/server_library.h"
#include "host/settings_file.h"
#include "host/test_broker.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_ptr.h"
#include "platform/win32/codepage.h"
#include "typelib/delivery_markup.h"
#include "typelib/framework.h"
#include "typelib/ids.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::uint64_t kBigFileSize = 1ull << 30;
constexpr std::size_t kReadBlock = 1u << 20;

const fs::path& Scratch() {
    static const fs::path path =
        fs::temp_directory_path() / ("ke_bench_markup-" + std::to_string(::getpid()));
    return path;
}

CComBSTR WindowsPath(const fs::path& native) {
    return CComBSTR(ke::win32::Utf8ToWide(ke::host::WindowsShape(native.string())));
}

// The server, a framework with the host's broker and a search object given that broker.
struct Client {
    ke::host::ServerLibrary server{std::string(KE_LIB_DIR) + "/libke_framework_impl.so"};
    CComPtr<CComObject<ke::host::CTestBroker>> broker = ke::host::CTestBroker::Create();
    CComPtr<IKeFramework> framework;
    CComPtr<IKeVelmAccess2> access;

    Client() {
        server.CreateInstance(CLSID_KeFramework, IID_IKeFramework,
                              reinterpret_cast<void**>(&framework));
        broker->SetFramework(framework);
        framework.TryAs<ISetSubsystemAccess>()->SetSubsystemAccess(broker);
        server.CreateInstance(CLSID_KeVelmAccess, IID_IKeVelmAccess2,
                              reinterpret_cast<void**>(&access));
        access.TryAs<ISetSubsystemAccess>()->SetSubsystemAccess(broker);
    }
    ~Client() {
        access.Release();
        framework.Release();
        broker->Clear();
    }
};

// Made in main and released there before the server's own statics go at exit.
std::unique_ptr<Client> g_client;
CComPtr<IKeVelmFile> g_bigFile;

Client& TheClient() {
    return *g_client;
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string MarkupListing(const std::string& fileName, const std::string& sha256) {
    return "<dml:Velm xmlns:dml=\"urn:bench\"><Description><ReleaseName>bench</ReleaseName>"
           "<VelmType>Delivery</VelmType></Description><FileList><File><Name>" +
           fileName + "</Name><Digests><Digest method=\"Sha256\">" + sha256 +
           "</Digest></Digests></File></FileList></dml:Velm>";
}

// The peer: EVP SHA-256 over the file read in 1 MiB blocks; the digest as hexadecimal text.
std::string OpenSslSha256(const fs::path& path) {
    std::string hex;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return hex;
    std::setvbuf(in, nullptr, _IONBF, 0);  // read() straight into the block
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    std::vector<unsigned char> block(kReadBlock);
    for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), in)) > 0;)
        EVP_DigestUpdate(ctx, block.data(), n);
    std::fclose(in);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(ctx, md, &length);
    EVP_MD_CTX_free(ctx);
    for (unsigned i = 0; i < length; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", md[i]);
        hex += pair;
    }
    return hex;
}

// The listed 1 GiB file (sparse, with a few written blocks) and its markup file.
CComPtr<IKeVelmFile> BigListedFile(std::string& expected) {
    const fs::path folder = Scratch() / "digest";
    const fs::path big = folder / "big.bin";
    fs::create_directories(folder);
    {
        std::ofstream out(big, std::ios::binary | std::ios::trunc);
        const std::string mark = "delivered content";
        for (std::uint64_t at = 0; at < kBigFileSize; at += 64ull << 20) {
            out.seekp(static_cast<std::streamoff>(at));
            out << mark;
        }
        if (!out)
            return nullptr;
    }
    std::error_code ec;
    fs::resize_file(big, kBigFileSize, ec);  // the rest stays a hole
    if (ec)
        return nullptr;
    expected = OpenSslSha256(big);
    WriteText(folder / "big.velm", MarkupListing("big.bin", expected));

    CComPtr<IKeVelmList> list;
    if (TheClient().access->GetVelmList2(WindowsPath(folder), nullptr, &list) != S_OK)
        return nullptr;
    CComPtr<IKeVelm> entry;
    CComPtr<IKeVelmFileList> files;
    CComPtr<IKeVelmFile> file;
    if (list->get_Item(1, &entry) != S_OK || entry->get_FileList(&files) != S_OK ||
        files->get_Item(1, &file) != S_OK)
        return nullptr;
    return file;
}

void BM_CheckDigestSha256_1GiB_VsOpenSsl(benchmark::State& state) {
    if (!g_bigFile) {
        std::string expected;
        g_bigFile = BigListedFile(expected);
    }
    IKeVelmFile* file = g_bigFile;
    if (!file) {
        state.SkipWithError("cannot write or list the 1 GiB file");
        return;
    }
    const fs::path big = Scratch() / "digest" / "big.bin";
    const CComBSTR method(L"Sha256");
    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const HRESULT hr = file->CheckDigestByMethod(method);
        const auto t1 = Clock::now();
        const std::string digest = OpenSslSha256(big);
        const auto t2 = Clock::now();
        if (hr != S_OK || digest.empty()) {
            state.SkipWithError("the check or the peer failed");
            return;
        }
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
    }
    const double gib = static_cast<double>(state.iterations());
    state.counters["ours_GiB/s"] = gib / ours;
    state.counters["openssl_GiB/s"] = gib / peer;
    state.counters["ratio"] = peer / ours;
}
BENCHMARK(BM_CheckDigestSha256_1GiB_VsOpenSsl)->Unit(benchmark::kMillisecond)->Iterations(5);

// A tree of `folders` folders: top-level folders of 100 sub-folders each, counted with their
// sub-folders; every tenth folder holds one markup file.
const fs::path& SearchTree(int folders) {
    static std::map<int, fs::path> trees;
    auto [it, made] = trees.try_emplace(folders, Scratch() / ("tree" + std::to_string(folders)));
    if (!made)
        return it->second;
    int written = 0;
    for (int top = 0; written < folders; ++top) {
        const fs::path parent = it->second / ("d" + std::to_string(top));
        for (int sub = 0; sub < 100 && written < folders; ++sub, ++written) {
            const fs::path dir = sub == 0 ? parent : parent / ("e" + std::to_string(sub));
            fs::create_directories(dir);
            if (written % 10 == 0)
                WriteText(dir / "list.velm", MarkupListing("data.bin", std::string(64, '0')));
        }
    }
    return it->second;
}

void BM_SearchTree(benchmark::State& state) {
    const int folders = static_cast<int>(state.range(0));
    const CComBSTR root = WindowsPath(SearchTree(folders));
    LONG count = 0;
    for (auto _ : state) {
        CComPtr<IKeVelmList> list;
        if (TheClient().access->GetVelmList2(root, nullptr, &list) != S_OK) {
            state.SkipWithError("the search failed");
            return;
        }
        list->get_Count(&count);
    }
    state.counters["markup_files"] = count;
    state.SetComplexityN(folders);
}
BENCHMARK(BM_SearchTree)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    // No settings file: the server runs without a log library.
    ::setenv("KE_REGISTRY_FILE", (Scratch() / "registry.reg").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    g_client = std::make_unique<Client>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_bigFile.Release();
    g_client.reset();
    std::error_code ec;
    fs::remove_all(Scratch(), ec);
    return 0;
}
