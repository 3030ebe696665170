// get_Stream of a 256 MiB top-level package file read whole, against OpenSSL's EVP SHA-256 over
// the same file read in 1 MiB blocks; and get_Stream of one small entry of a 64 MiB archive whose
// File element gives a Digest (the archive is hashed and the entry read from the same descriptor),
// against OpenSSL's SHA-256 over the archive read once. The package's stream reads the file once,
// hashes it and serves that buffer, so the two sides do the same reading and hashing; each
// iteration times both, and the ratio of their totals is reported. The file, its manifest (signed
// here with a key made for the run) and the settings file are generated in a temporary folder and
// removed afterwards.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/framework.h"
#include "host/test_broker.h"
#include "ke_common/objects/new_object.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_ptr.h"
#include "platform/win32/native_path.h"
#include "tests/file_package/manifest_signing.h"
#include "storage/zip_archive.h"
#include "tests/support/temp_folder.h"

using ke::get_NewObject;
using ke::framework::CFramework;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kFileSize = 256u << 20;
constexpr std::size_t kArchiveEntrySize = 64u << 20;
constexpr std::size_t kBlock = 1u << 20;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// SHA-256 of the file read in 1 MiB blocks, with OpenSSL.
std::string OpenSslFileDigest(const std::string& path) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"),
                                                            &std::fclose);
    std::vector<unsigned char> block(kBlock);
    std::size_t read = 0;
    // Only the bytes actually read are hashed, so a short last block would be handled too. For the
    // big file this makes 256 updates, and the next read returns 0 and ends the loop.
    while ((read = std::fread(block.data(), 1, block.size(), file.get())) > 0)
        EVP_DigestUpdate(ctx.get(), block.data(), read);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    return ke::crypto::test::Hex(digest, length);
}

// A package folder with one manifest listing the big file, and its settings file.
// With `archive`, the big file is an entry of data.zip (beside a small entry), and the
// manifest lists the archive with its Digest and the small entry.
class BenchPackage {
public:
    explicit BenchPackage(bool archive = false) {
        WriteBigFile(archive ? kArchiveEntrySize : kFileSize);
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
            EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048)), &EVP_PKEY_free);
        WriteSettings(key.get());
        if (archive) {
            WriteArchive();
            WriteManifest(key.get(), "<File><Name>data.zip</Name><Format>Zip</Format><Digest>" +
                                         OpenSslFileDigest(Archive()) +
                                         "</Digest><FileList><File><Name>small.txt</Name></File>"
                                         "</FileList></File>");
        } else {
            WriteManifest(key.get(), "<File><Name>big.bin</Name><Digest>" +
                                         OpenSslFileDigest(BigFile()) + "</Digest></File>");
        }
    }
    std::string BigFile() const { return (folder_ / "big.bin").string(); }
    std::string Archive() const { return (folder_ / "data.zip").string(); }
    std::wstring Folder() const { return ke::win32::FromNativePath(folder_.string()); }

private:
    void WriteBigFile(std::size_t size) const {
        std::vector<std::uint64_t> block(kBlock / sizeof(std::uint64_t));
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        std::ofstream out(BigFile(), std::ios::binary);
        for (std::size_t done = 0; done < size; done += kBlock) {
            for (auto& word : block) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                word = state;
            }
            out.write(reinterpret_cast<const char*>(block.data()), kBlock);
        }
    }

    // Random data barely deflates: the archive is about as large as its big entry.
    void WriteArchive() const {
        std::ifstream in(BigFile(), std::ios::binary);
        const std::string big((std::istreambuf_iterator<char>(in)), {});
        const std::string small = "a small entry\n";
        ke::storage::ZipArchive zip = ke::storage::ZipArchive::OpenForWriting(Archive());
        zip.Write("small.txt", small.data(), small.size());
        zip.Write("big.bin", big.data(), big.size());
        zip.Commit();
        std::filesystem::remove(BigFile());
    }

    void WriteSettings(EVP_PKEY* key) const {
        const std::string path = (folder_ / "registry.reg").string();
        std::ofstream(path, std::ios::binary)
            << "Windows Registry Editor Version 5.00\n\n"
            << "[HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Oxlet A]\n"
            << "\"FilePackageKey\"=\"" << ke::test::ModulusHex(key) << "\"\n";
        // Changes the environment of the whole process, replacing an earlier value. The benchmark
        // constructs the package before the framework, so the variable is already set when the
        // framework is created.
        setenv("KE_REGISTRY_FILE", path.c_str(), 1);
    }

    void WriteManifest(EVP_PKEY* key, const std::string& files) const {
        const std::string manifest =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<fp:FilePackage xmlns:fp=\"urn:ke:file-package\">\n"
            "  <Description><PackageType>Bench</PackageType></Description>\n"
            "  <FileList>" +
            files +
            "</FileList>\n"
            "  <SignatureValue></SignatureValue></fp:FilePackage>\n";
        std::ofstream((folder_ / "bench.fpl").string(), std::ios::binary)
            << ke::test::SignedWith(key, manifest);
    }

    const ke::test::TempFolder temp_;
    // Must stay declared after temp_, because members are initialised in declaration order and
    // this reference is taken from temp_.
    const std::filesystem::path& folder_ = temp_.path();
};

// The package's file at `index` (1 the first), through the framework as a host reaches it.
CComPtr<IFilePackageFile> OpenBigFile(const BenchPackage& package, ke::host::CTestBroker* broker,
                                      LONG index = 1) {
    CComPtr<IKeFramework7> framework;
    CComPtr<IKeFramework7> holder;
    get_NewObject<CFramework, IKeFramework7>(&framework.p, holder, nullptr);
    broker->SetFramework(framework);
    framework.TryAs<ISetSubsystemAccess>()->SetSubsystemAccess(broker);
    CComPtr<IKeFilePackageAccess> access;
    framework->get_KeFilePackageAccess(&access.p);
    CComPtr<IFilePackages> packages;
    CComPtr<IFilePackage> first;
    CComPtr<IFilePackageFiles> files;
    CComPtr<IFilePackageFile> file;
    if (FAILED(access->GetFilePackages(CComBSTR(package.Folder().c_str()), &packages.p)) ||
        FAILED(packages->get_Item(1, &first.p)) || FAILED(first->get_Files(&files.p)) ||
        FAILED(files->get_Item(index, &file.p)))
        return nullptr;
    return file;
}

// Each read overwrites the same block, as only the byte count matters. A failing read ends the
// loop just like the end of the stream, so an error shows up as a total below kFileSize.
std::size_t ReadWhole(IStream* stream, std::vector<unsigned char>& block) {
    std::size_t total = 0;
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(block.data(), static_cast<ULONG>(block.size()), &read)) &&
           read > 0)
        total += read;
    return total;
}

// Times reading the file's whole stream against OpenSSL hashing `peerPath` once, iteration by
// iteration, and reports both and their ratio; `name` labels the stream's counter.
void RunAgainstOpenSslDigest(benchmark::State& state, IFilePackageFile* file,
                             const std::string& peerPath, std::size_t expectedSize,
                             const char* name) {
    std::vector<unsigned char> block(kBlock);
    double oursTotal = 0;
    double peerTotal = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::size_t served = 0;
        {
            CComPtr<IStream> stream;
            if (FAILED(file->get_Stream(&stream.p))) {
                state.SkipWithError("get_Stream failed");
                break;
            }
            served = ReadWhole(stream, block);
        }
        const double ours = Seconds(Clock::now() - start);
        start = Clock::now();
        benchmark::DoNotOptimize(OpenSslFileDigest(peerPath));
        const double peer = Seconds(Clock::now() - start);
        if (served != expectedSize) {
            state.SkipWithError("the stream did not serve the file");
            break;
        }
        state.SetIterationTime(ours);
        oursTotal += ours;
        peerTotal += peer;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters[name] = oursTotal / runs;
    state.counters["openssl_s"] = peerTotal / runs;
    state.counters["ratio"] = oursTotal / peerTotal;
}

void BM_TopLevelStream256MiB(benchmark::State& state) {
    BenchPackage package;
    auto broker = ke::host::CTestBroker::Create();
    CComPtr<IFilePackageFile> file = OpenBigFile(package, broker);
    if (!file) {
        state.SkipWithError("the package did not load");
        return;
    }
    RunAgainstOpenSslDigest(state, file, package.BigFile(), kFileSize, "stream_s");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileSize);
    file.Release();
    broker->Clear();
}
BENCHMARK(BM_TopLevelStream256MiB)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_ArchiveEntryWithDigest64MiB(benchmark::State& state) {
    BenchPackage package(true);
    auto broker = ke::host::CTestBroker::Create();
    CComPtr<IFilePackageFile> entry = OpenBigFile(package, broker, 2);
    if (!entry) {
        state.SkipWithError("the package did not load");
        return;
    }
    RunAgainstOpenSslDigest(state, entry, package.Archive(), 14, "entry_s");
    entry.Release();
    broker->Clear();
}
BENCHMARK(BM_ArchiveEntryWithDigest64MiB)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
