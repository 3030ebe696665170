// The project's digests, CRC-32 and RSA verification beside their peers (OpenSSL's EVP digests
// and RSA_verify, zlib's crc32) on a 256 MiB buffer and on a 1 GiB file, which the program
// creates in the temporary folder before the run and deletes after it.
#define OPENSSL_SUPPRESS_DEPRECATED  // RSA_verify is the peer to beat

#include "crypto/crc32.h"
#include "crypto/file_digest.h"
#include "crypto/rsa_verify.h"
#include "crypto/sha1.h"
#include "crypto/sha256.h"
#include "platform/win32/codepage.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ke::crypto;

// Compares throughput in pairs: for each algorithm one benchmark runs the project's code and one
// runs the peer on the same input. main first calls CreateFile, which fills the shared random
// buffer and writes it repeatedly to the file named by g_filePath; the benchmarks then only read
// both. Measure holds the timed loop for the digest and CRC pairs, while the RSA pair loops over a
// key and signature made once. One further benchmark tests correctness rather than speed, on a
// sparse file of its own.
constexpr std::size_t kBufferSize = 256u << 20;
// Must be a multiple of kBufferSize, because CreateFile writes whole buffers: 1 GiB takes four
// writes of 256 MiB. The file benchmarks also report this figure as the bytes covered by a pass.
constexpr std::uint64_t kFileSize = 1ull << 30;
constexpr std::size_t kReadBlock = 1u << 20;

const std::vector<std::uint8_t>& Buffer() {
    static const std::vector<std::uint8_t> buffer = [] {
        std::vector<std::uint8_t> b(kBufferSize);
        // The fixed seed gives the same bytes in every run of the program.
        std::mt19937_64 rng(42);
        // Fills eight bytes at a time, so the size has to be a multiple of 8; otherwise the last
        // copy would write past the end.
        for (std::size_t i = 0; i < b.size(); i += 8) {
            std::uint64_t v = rng();
            std::memcpy(b.data() + i, &v, 8);
        }
        return b;
    }();
    return buffer;
}

// Empty until CreateFile has made the file, which main relies on to know whether there is
// something to delete. Benchmarks may read it only after that.
std::string g_filePath;

std::wstring WideFilePath() {
    return ke::win32::Utf8ToWide(g_filePath);
}

// The peers read the file the way the project's checks do: 1 MiB blocks.
template <class Absorb>
void ReadFileBlocks(benchmark::State& state, Absorb absorb, const std::string& path = g_filePath) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("cannot open the benchmark file");
        return;
    }
    std::vector<std::uint8_t> block(kReadBlock);
    for (;;) {
        ssize_t n = ::read(fd, block.data(), block.size());
        if (n <= 0) {
            break;
        }
        // Passes on the count actually read, since a block may come back short: a file of 4 GiB +
        // 100 bytes ends with a block of 100.
        absorb(block.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
}

// Times `pass` once an iteration; each pass covers `bytes`.
template <class Pass>
void Measure(benchmark::State& state, std::uint64_t bytes, Pass pass) {
    for (auto _ : state) {
        pass();
    }
    // The product is formed in 64 bits, so it does not wrap at 4 GiB: four passes over the file
    // already make 4,294,967,296 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The project's digest of the 256 MiB buffer, or its check of the 1 GiB file by its path.
template <class Digest>
void OursOverBuffer(benchmark::State& state, Digest digest) {
    // Fetched before Measure starts, so that generating the buffer can never fall inside the timed
    // loop.
    const auto& b = Buffer();
    Measure(state, b.size(), [&] { benchmark::DoNotOptimize(digest(b)); });
}

template <class Check>
void OursOverFile(benchmark::State& state, Check check) {
    // The path is converted once, outside the timing; the loop holds only the check itself.
    const std::wstring path = WideFilePath();
    Measure(state, kFileSize, [&] { benchmark::DoNotOptimize(check(path)); });
}

void EvpBuffer(benchmark::State& state, const EVP_MD* md) {
    const auto& b = Buffer();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    Measure(state, b.size(), [&] {
        EVP_Digest(b.data(), b.size(), out, &len, md, nullptr);
        benchmark::DoNotOptimize(out);
    });
}

void EvpFile(benchmark::State& state, const EVP_MD* md) {
    Measure(state, kFileSize, [&] {
        // A finalised context cannot take more data, so each pass makes its own. The allocation is
        // timed too, but is negligible beside hashing 1 GiB.
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestInit_ex(ctx, md, nullptr);
        ReadFileBlocks(
            state, [ctx](const std::uint8_t* p, std::size_t n) { EVP_DigestUpdate(ctx, p, n); });
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned len = 0;
        EVP_DigestFinal_ex(ctx, out, &len);
        EVP_MD_CTX_free(ctx);
        benchmark::DoNotOptimize(out);
    });
}

// --- 256 MiB buffer ---------------------------------------------------------------------------

void BM_Sha256Buffer_Ours(benchmark::State& state) {
    OursOverBuffer(state, [](const std::vector<std::uint8_t>& b) {
        Sha256Context ctx;
        Sha256Init(&ctx);
        Sha256Update(&ctx, b.data(), b.size());
        // Eight words of 32 bits make up the 256-bit digest.
        std::array<std::uint32_t, 8> words;
        Sha256Final(&ctx, words.data());
        return words;
    });
}
void BM_Sha256Buffer_OpenSsl(benchmark::State& state) {
    EvpBuffer(state, EVP_sha256());
}

void BM_Sha1Buffer_Ours(benchmark::State& state) {
    OursOverBuffer(state, [](const std::vector<std::uint8_t>& b) {
        std::array<std::uint8_t, kSha1DigestSize> d;
        Sha1OfBuffer(d.data(), b.data(), b.size());
        return d;
    });
}
void BM_Sha1Buffer_OpenSsl(benchmark::State& state) {
    EvpBuffer(state, EVP_sha1());
}

void BM_Crc32Buffer_Ours(benchmark::State& state) {
    OursOverBuffer(state, [](const std::vector<std::uint8_t>& b) {
        return Crc32Update(0, b.data(), b.size());
    });
}
void BM_Crc32Buffer_Zlib(benchmark::State& state) {
    const auto& b = Buffer();
    Measure(state, b.size(), [&] { benchmark::DoNotOptimize(crc32_z(0, b.data(), b.size())); });
}

// --- 1 GiB file: the project's file checks against the peers reading the same file -----------

void BM_Sha256File_Ours(benchmark::State& state) {
    // The outcome is discarded, so this gives the time of the check and says nothing about a
    // match. BM_SparseFileOver4GiB_MatchesPeers is where the results are compared.
    OursOverFile(state, [](const std::wstring& path) { return CheckDigestSha256(path, L"0"); });
}
void BM_Sha256File_OpenSsl(benchmark::State& state) {
    EvpFile(state, EVP_sha256());
}

void BM_Sha1File_Ours(benchmark::State& state) {
    OursOverFile(state, [](const std::wstring& path) { return CheckDigestSha1(path, L"0"); });
}
void BM_Sha1File_OpenSsl(benchmark::State& state) {
    EvpFile(state, EVP_sha1());
}

void BM_Crc32File_Ours(benchmark::State& state) {
    OursOverFile(state, [](const std::wstring& path) { return Crc32OfFile(path).crc; });
}
void BM_Crc32File_Zlib(benchmark::State& state) {
    Measure(state, kFileSize, [&] {
        // Carried from block to block: each result seeds the next call, so the final value equals
        // one CRC over the whole file.
        uLong crc = 0;
        ReadFileBlocks(state,
                       [&crc](const std::uint8_t* p, std::size_t n) { crc = crc32_z(crc, p, n); });
        benchmark::DoNotOptimize(crc);
    });
}

// --- RSA-1024 verification, exponent 65537, digest given ---------------------------------------

struct RsaFixture {
    RSA* rsa = nullptr;
    RsaPublicKeyRecord record;
    std::uint8_t digest[SHA_DIGEST_LENGTH];
    std::vector<std::uint8_t> sig;

    RsaFixture() {
        EVP_PKEY* pkey = EVP_RSA_gen(1024);
        // get1 takes a reference of its own, so the RSA key outlives the EVP_PKEY freed next. The
        // destructor gives that reference back.
        rsa = EVP_PKEY_get1_RSA(pkey);
        EVP_PKEY_free(pkey);
        const char msg[] = "packing list";
        // sizeof msg counts the terminating zero, so 13 bytes are hashed for the 12 visible
        // characters.
        SHA1(reinterpret_cast<const unsigned char*>(msg), sizeof msg, digest);
        // RSA_sign needs room for RSA_size bytes, which is 128 for a 1024-bit key.
        sig.resize(RSA_size(rsa));
        unsigned len = 0;
        RSA_sign(NID_sha1, digest, sizeof digest, sig.data(), &len, rsa);
        const BIGNUM* n = RSA_get0_n(rsa);
        std::vector<std::uint8_t> nb(BN_num_bytes(n));
        // Writes the modulus with its most significant byte first, the order in which
        // BigNumFromBytes is then handed it.
        BN_bn2bin(n, nb.data());
        BigNumFromBytes(&record.modulus, nb.data(), nb.size());
        // The two halves combine as 1 + 1 * 65536 = 65537, the exponent that EVP_RSA_gen gives the
        // key. They have to agree, or the project's verification would work with a different key
        // from the peer's.
        record.exponentLow = 1;
        record.exponentHigh = 1;  // 65537
    }
    ~RsaFixture() { RSA_free(rsa); }
};

RsaFixture& Rsa() {
    // Made on the first call, which both benchmarks place before their loop, so key generation is
    // not timed and both verify the same signature.
    static RsaFixture fixture;
    return fixture;
}

void BM_Rsa1024Verify_Ours(benchmark::State& state) {
    RsaFixture& f = Rsa();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            RsaPkcs1VerifyDigest(f.sig.data(), f.sig.size(), f.digest, &f.record));
    }
    // Checked once outside the loop, so the test costs no measured time; a fast but failing
    // verification must not be reported as a result.
    if (RsaPkcs1VerifyDigest(f.sig.data(), f.sig.size(), f.digest, &f.record) != 1) {
        state.SkipWithError("signature did not verify");
    }
}
void BM_Rsa1024Verify_OpenSsl(benchmark::State& state) {
    RsaFixture& f = Rsa();
    for (auto _ : state) {
        benchmark::DoNotOptimize(RSA_verify(NID_sha1, f.digest, sizeof f.digest, f.sig.data(),
                                            static_cast<unsigned>(f.sig.size()), f.rsa));
    }
}

// --- A sparse file of 4 GiB and more: the whole length counts, not its size modulo 2^32 ------

void BM_SparseFileOver4GiB_MatchesPeers(benchmark::State& state) {
    const std::string path = g_filePath + ".sparse";
    // This is 4,294,967,396 bytes, which is 100 modulo 2^32. Code that kept the length in 32 bits
    // would digest only 100 bytes and disagree with the peers.
    const std::uint64_t size = (4ull << 30) + 100;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const char tail[] = "the last bytes of a file longer than 4 GiB";
    // ftruncate extends the empty file with a hole that reads as zeros, so little disk space is
    // used. The tail is 43 bytes with its terminating zero and starts 57 bytes past the 4 GiB
    // mark, so a reader that stopped there would miss the only non-zero data.
    bool ok = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
              ::pwrite(fd, tail, sizeof tail, static_cast<off_t>(size - sizeof tail)) ==
                  static_cast<ssize_t>(sizeof tail);
    if (fd >= 0) {
        ::close(fd);
    }
    for (auto _ : state) {
        if (!ok) {
            state.SkipWithError("cannot create the sparse file");
            break;
        }
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
        uLong crc = 0;
        ReadFileBlocks(
            state,
            [ctx, &crc](const std::uint8_t* p, std::size_t n) {
                // Both peers take the same block, so one reading of the file yields both expected
                // values.
                EVP_DigestUpdate(ctx, p, n);
                crc = crc32_z(crc, p, n);
            },
            path);
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned len = 0;
        EVP_DigestFinal_ex(ctx, md, &len);
        EVP_MD_CTX_free(ctx);
        std::wstring sha;
        for (unsigned i = 0; i < len; ++i) {
            // Two digits and the terminating zero. The padding matters: byte 10 must become "0a",
            // so that 32 bytes give 64 characters.
            wchar_t hex[3];
            std::swprintf(hex, 3, L"%02x", md[i]);
            sha += hex;
        }
        wchar_t crcText[9];
        // A CRC has 32 bits, so eight padded digits and the terminating zero fill the array
        // exactly, even where uLong is 64 bits wide.
        std::swprintf(crcText, 9, L"%08lx", crc);
        const std::wstring wpath = ke::win32::Utf8ToWide(path);
        if (CheckDigestSha256(wpath, sha) != kDigestMatch ||
            CheckDigestCrc32(wpath, crcText) != kDigestMatch) {
            state.SkipWithError("digest of the file over 4 GiB differs from the peers");
        }
    }
    // Reached after the break as well, so a partly made file is also deleted.
    std::remove(path.c_str());
}
// One iteration is enough, as the point is the comparison and not a stable timing.
BENCHMARK(BM_SparseFileOver4GiB_MatchesPeers)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK(BM_Sha256Buffer_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha256Buffer_OpenSsl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1Buffer_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1Buffer_OpenSsl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32Buffer_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32Buffer_Zlib)->Unit(benchmark::kMillisecond);
// The file runs are measured by wall clock, because time spent waiting in read does not count as
// CPU time.
BENCHMARK(BM_Sha256File_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sha256File_OpenSsl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sha1File_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sha1File_OpenSsl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Crc32File_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Crc32File_Zlib)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rsa1024Verify_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rsa1024Verify_OpenSsl)->Unit(benchmark::kMicrosecond);

// The benchmark file: random content, written once, read from the page cache by every run.
bool CreateFile() {
    // mkstemp replaces the six X characters in place, which is why the string must be writable and
    // end with them.
    std::string tmpl = (std::filesystem::temp_directory_path() / "ke_bench_crypto_XXXXXX").string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        return false;
    }
    // Set before the first write, so that main can delete the file if writing it fails.
    g_filePath = tmpl;
    const auto& b = Buffer();
    bool ok = true;
    for (std::uint64_t done = 0; ok && done < kFileSize; done += b.size()) {
        // A short write counts as failure, because the file must reach exactly kFileSize.
        ok = ::write(fd, b.data(), b.size()) == static_cast<ssize_t>(b.size());
    }
    // Written back and read once, so every run reads a clean, cached file.
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (ok) {
        int rfd = ::open(g_filePath.c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<std::uint8_t> block(kReadBlock);
        while (rfd >= 0 && ::read(rfd, block.data(), block.size()) > 0) {
        }
        if (rfd >= 0) {
            ::close(rfd);
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Takes the benchmark options out of argv, so whatever is left for the next call is unknown
    // and ends the program before the large file is written.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (!CreateFile()) {
        std::fprintf(stderr, "cannot create the benchmark file\n");
        if (!g_filePath.empty()) {
            std::remove(g_filePath.c_str());
        }
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(g_filePath.c_str());
    return 0;
}
