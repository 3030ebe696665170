// The signature check of a packing list with 20 signed files of 10 MiB each in a signature
// list, beside the peer: the same 21 files read whole, digested with OpenSSL's SHA-1 and their
// signatures verified with OpenSSL's RSA. The package is made in the temporary folder before the
// run and removed after it; its key goes into a settings file of the run's own.
#include "bench/data_package/benchmark_run.h"
#include "feature_datapackageaccess/data_package_access.h"
#include "platform/atl/com_object.h"
#include "platform/win32/native_path.h"
#include "tests/datapackage/test_signer.h"

// After the project's headers: <fcntl.h> defines macros that the storage interfaces name.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using ke::datapackage::CDataPackageAccess;

namespace {

namespace fs = std::filesystem;
using ke::datapackage::test::TestSigner;
using ke::datapackage::test::UpperHex;

// Times the signature check of a data package against plain reading, hashing and verifying of the
// same files. ThePackage() builds everything once: random data files, a packing list naming them,
// a signature list and a registry file holding the key. The first benchmark hands the packing
// list's path to an access object, while the peer walks the stored file paths and raw signatures
// in step. main has the package built before the timing starts and removes its folder at the end.
constexpr int kSignedFiles = 20;
constexpr std::size_t kFileSize = 10u << 20;

struct Package {
    fs::path folder;
    std::wstring packingList;
    std::vector<std::string> files;  // native paths: the packing list, then the signed files
    // Parallel to files: signatures[i] is the raw signature of files[i], and the peer depends on
    // that order.
    std::vector<std::vector<std::uint8_t>> signatures;
};

TestSigner& Signer() {
    // One key pair serves the whole process, so what is signed while building the package can be
    // verified by the peer later.
    static TestSigner signer(1024);
    return signer;
}

void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

Package& ThePackage() {
    static Package package = [] {
        Package p;
        // The process id keeps the folders of two simultaneous runs apart.
        p.folder = fs::temp_directory_path() / ("ke_dp_bench_" + std::to_string(::getpid()));
        fs::create_directories(p.folder);
        std::mt19937_64 rng(7);
        std::string list =
            "<VariantPackingList><Variant><FileList><File><Name>pl.sig</Name><FileType>Signature"
            "</FileType></File>";
        std::vector<std::pair<std::string, std::string>> signedFiles;
        for (int i = 0; i < kSignedFiles; ++i) {
            std::string content(kFileSize, '\0');
            // 10 MiB is a multiple of 8, so the loop overwrites every zero byte of the content.
            for (std::size_t j = 0; j + 8 <= content.size(); j += 8) {
                const std::uint64_t v = rng();
                std::memcpy(content.data() + j, &v, 8);
            }
            const std::string name = "data" + std::to_string(i) + ".bin";
            WriteFile(p.folder / name, content);
            // The hex form is kept for the signature list, and the raw bytes on the next line for
            // the peer.
            signedFiles.emplace_back(name, UpperHex(Signer().Sign(content)));
            p.signatures.push_back(Signer().Sign(content));
            list += "<File><Name>" + name +
                    "</Name><FileType>Data</FileType><Signed>true</Signed>"
                    "</File>";
        }
        list += "</FileList></Variant></VariantPackingList>";
        WriteFile(p.folder / "pl.vpl", list);
        // The list can be signed only now that its text is complete. Inserting at the front gives
        // it index 0 and moves data0.bin to index 1, matching the order in which files is filled
        // below.
        p.signatures.insert(p.signatures.begin(), Signer().Sign(list));
        p.files.push_back((p.folder / "pl.vpl").string());
        for (const auto& f : signedFiles)
            p.files.push_back((p.folder / f.first).string());

        std::string signatures = "<Signatures><Signature><File>pl.vpl</File><DigitalSignature>" +
                                 UpperHex(p.signatures.front()) + "</DigitalSignature></Signature>";
        // With the packing list's own entry above, this makes 21 signatures for 20 data files.
        for (const auto& f : signedFiles)
            signatures += "<Signature><File>" + f.first + "</File><DigitalSignature>" + f.second +
                          "</DigitalSignature></Signature>";
        WriteFile(p.folder / "pl.sig", signatures + "</Signatures>");
        // Publishes the modulus of the key that signed the files; KE_REGISTRY_FILE is then pointed
        // at this file for the rest of the process.
        WriteFile(p.folder / "registry.reg",
                  "Windows Registry Editor Version 5.00\n\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Oxlet A]\n"
                  "\"PackingListKey\"=\"" +
                      Signer().ModulusHex() + "\"\n");
        ::setenv("KE_REGISTRY_FILE", (p.folder / "registry.reg").c_str(), 1);
        p.packingList = ke::win32::FromNativePath((p.folder / "pl.vpl").string());
        return p;
    }();
    return package;
}

void BM_SignatureCheck(benchmark::State& state) {
    const Package& package = ThePackage();
    CComPtr<CComObject<CDataPackageAccess>> access;
    // Created outside the loop, so the timing covers repeated checks by one object and not its
    // construction.
    if (ke::atl::CreateObject(access) != S_OK) {
        state.SkipWithError("no object");
        return;
    }
    for (auto _ : state) {
        // Zero means that the check succeeded; any other value ends the benchmark with an error
        // instead of a timing.
        if (access->PerformSignatureCheck(package.packingList) != 0) {
            state.SkipWithError("the check failed");
            return;
        }
    }
    // Counts the data files only, 20 * 10,485,760 = 209,715,200 bytes an iteration. The small
    // packing list is left out here and in the peer alike, so the two rates can be compared.
    state.SetBytesProcessed(state.iterations() * kSignedFiles * static_cast<int64_t>(kFileSize));
}

// Each file read whole, as the check reads it, then digested and its signature verified.
std::vector<std::uint8_t> ReadWhole(const std::string& path) {
    std::vector<std::uint8_t> bytes(fs::file_size(path));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t done = 0;
    // read may return less than was asked for, so the loop continues from done until the buffer is
    // full.
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    if (fd >= 0)
        ::close(fd);
    // Cuts the buffer to what was really read; if the file could not be opened it becomes empty.
    bytes.resize(done);
    return bytes;
}

void BM_OpenSslPeer(benchmark::State& state) {
    const Package& package = ThePackage();
    for (auto _ : state) {
        for (std::size_t i = 0; i < package.files.size(); ++i) {
            const auto bytes = ReadWhole(package.files[i]);
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
            if (!Signer().VerifySha1Digest(digest, package.signatures[i])) {
                state.SkipWithError("the peer failed");
                return;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * kSignedFiles * static_cast<int64_t>(kFileSize));
}

BENCHMARK(BM_SignatureCheck)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenSslPeer)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    // The package is built after the options are read and before a benchmark runs, so neither
    // timing includes it.
    RunBenchmarks(argc, argv, nullptr, [] { ThePackage(); });
    std::error_code ignored;
    // Returns the package already built. The error_code overload keeps a failed deletion from
    // throwing at the end of the run.
    fs::remove_all(ThePackage().folder, ignored);
    return 0;
}
