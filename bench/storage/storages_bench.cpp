// The storages against libzip used directly.
//
// Writing 1,000 streams (ten folders of 100, 4 KiB each): every stream reaches the archive file
// when it is released, in one rewrite of the archive, so the peer doing the same work is libzip
// committing once per entry (open, add, close); libzip writing all entries in one commit is
// reported beside it for scale. Each per-release rewrite copies the archive written so far, so
// the cost of n streams grows with n squared: the single commit shows what batching would save,
// at the price of entries that other readers would not see until the end.
//
// Reading an archive of 256 MiB in 1,000 entries back whole, against libzip reading it in one
// session.
//
// Each benchmark times both sides in the same iteration and reports the storages' time,
// libzip's time and their ratio.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/atl/com_bstr.h"
#include "platform/atl/com_ptr.h"
#include "platform/win32/native_path.h"
#include "storage/zip_storage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFolders = 10;
constexpr int kPerFolder = 100;
constexpr std::size_t kEntrySize = (256u << 20) / (kFolders * kPerFolder);
constexpr std::size_t kWrittenSize = 4096;  // of each stream in the write benchmark

// Text-like content (words from a small alphabet), which deflate shrinks as it does
// configuration files; each entry differs.
const std::vector<std::vector<std::uint8_t>>& Contents() {
    static const auto contents = [] {
        std::vector<std::vector<std::uint8_t>> all(kFolders * kPerFolder);
        std::mt19937 rng(7);
        for (auto& content : all) {
            content.resize(kEntrySize);
            for (auto& b : content)
                b = static_cast<std::uint8_t>(rng() % 7 == 0 ? ' ' : 'a' + rng() % 16);
        }
        return all;
    }();
    return contents;
}

std::wstring FolderName(int f) {
    return L"Folder" + std::to_wstring(f);
}
std::wstring StreamName(int i) {
    return L"entry" + std::to_wstring(i) + L".bin";
}

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void WriteThroughStorages(IKeZipStorage* factory, const std::string& path) {
    CComPtr<IStorage> root;
    factory->Create(CComBSTR(ke::win32::FromNativePath(path).c_str()), STGM_CREATE, &root);
    for (int f = 0; f < kFolders; ++f) {
        CComPtr<IStorage> folder;
        root->CreateStorage(FolderName(f).c_str(), STGM_READWRITE, 0, 0, &folder);
        for (int i = 0; i < kPerFolder; ++i) {
            const auto& content = Contents()[f * kPerFolder + i];
            CComPtr<IStream> stream;
            folder->CreateStream(StreamName(i).c_str(), STGM_READWRITE, 0, 0, &stream);
            stream->Write(content.data(), static_cast<ULONG>(kWrittenSize), nullptr);
        }
    }
}

std::string EntryPath(int f, int i) {
    return "Folder" + std::to_string(f) + "/entry" + std::to_string(i) + ".bin";
}

void AddEntry(zip_t* za, const std::string& name, const std::uint8_t* data, std::size_t size) {
    zip_source_t* src = zip_source_buffer(za, data, size, 0);
    const zip_int64_t index = zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE);
    zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
}

// The storages' work on the archive, done by libzip: a new archive with its placeholder, one
// commit per stream, each reopening the archive as written so far, and the placeholder's
// removal when the root goes.
void WriteDirectCommitEach(const std::string& path) {
    static const std::uint8_t none = 0;
    int error = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    AddEntry(za, "Ignore", &none, 0);
    zip_close(za);
    for (int f = 0; f < kFolders; ++f) {
        for (int i = 0; i < kPerFolder; ++i) {
            za = zip_open(path.c_str(), 0, &error);
            AddEntry(za, EntryPath(f, i), Contents()[f * kPerFolder + i].data(), kWrittenSize);
            zip_close(za);
        }
    }
    za = zip_open(path.c_str(), 0, &error);
    zip_delete(za, static_cast<zip_uint64_t>(zip_name_locate(za, "Ignore", 0)));
    zip_close(za);
}

// The same entries in one commit.
void WriteDirectOnce(const std::string& path, std::size_t size) {
    int error = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (int f = 0; f < kFolders; ++f)
        for (int i = 0; i < kPerFolder; ++i)
            AddEntry(za, EntryPath(f, i), Contents()[f * kPerFolder + i].data(), size);
    zip_close(za);
}

std::size_t ReadThroughStorages(IKeZipStorage* factory, const std::string& path) {
    std::size_t total = 0;
    CComPtr<IStorage> root;
    factory->Open(CComBSTR(ke::win32::FromNativePath(path).c_str()), 0, &root);
    std::vector<std::uint8_t> buffer(kEntrySize);
    for (int f = 0; f < kFolders; ++f) {
        CComPtr<IStorage> folder;
        root->OpenStorage(FolderName(f).c_str(), nullptr, 0, nullptr, 0, &folder);
        CComPtr<IEnumSTATSTG> elements;
        folder->EnumElements(0, nullptr, 0, &elements);
        STATSTG st{};
        while (elements->Next(1, &st, nullptr) == S_OK) {
            CComPtr<IStream> stream;
            folder->OpenStream(st.pwcsName, nullptr, 0, 0, &stream);
            CoTaskMemFree(st.pwcsName);
            ULONG read = 0;
            stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &read);
            total += read;
        }
    }
    return total;
}

std::size_t ReadDirect(const std::string& path) {
    std::size_t total = 0;
    int error = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &error);
    std::vector<std::uint8_t> buffer(kEntrySize);
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_file_t* file = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        total += static_cast<std::size_t>(zip_fread(file, buffer.data(), buffer.size()));
        zip_fclose(file);
    }
    zip_discard(za);
    return total;
}

void Report(benchmark::State& state, double storages, double direct) {
    state.SetIterationTime(storages);
    state.counters["storages_s"] = storages;
    state.counters["libzip_s"] = direct;
    state.counters["ratio"] = storages / direct;
}

void BM_Write1000Streams(benchmark::State& state) {
    CComPtr<IKeZipStorage> factory;
    ke::atl::CreateObject<ke::storage::CZipStorage, IKeZipStorage>(factory);
    const std::string viaStorages = TempPath("ke_bench_storages_w.zip");
    const std::string viaLibzip = TempPath("ke_bench_libzip_w.zip");
    Contents();
    for (auto _ : state) {
        auto start = Clock::now();
        WriteThroughStorages(factory, viaStorages);
        const double storages = Seconds(Clock::now() - start);
        start = Clock::now();
        WriteDirectCommitEach(viaLibzip);
        Report(state, storages, Seconds(Clock::now() - start));
        start = Clock::now();
        WriteDirectOnce(viaLibzip, kWrittenSize);
        state.counters["libzip_one_commit_s"] = Seconds(Clock::now() - start);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFolders * kPerFolder *
                            kWrittenSize);
    std::filesystem::remove(viaStorages);
    std::filesystem::remove(viaLibzip);
}
BENCHMARK(BM_Write1000Streams)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

void BM_Read256MiB(benchmark::State& state) {
    CComPtr<IKeZipStorage> factory;
    ke::atl::CreateObject<ke::storage::CZipStorage, IKeZipStorage>(factory);
    const std::string path = TempPath("ke_bench_storages_r.zip");
    WriteDirectOnce(path, kEntrySize);
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(ReadThroughStorages(factory, path));
        const double storages = Seconds(Clock::now() - start);
        start = Clock::now();
        benchmark::DoNotOptimize(ReadDirect(path));
        Report(state, storages, Seconds(Clock::now() - start));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFolders * kPerFolder *
                            kEntrySize);
    std::filesystem::remove(path);
}
BENCHMARK(BM_Read256MiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
