// The storages against libzip used directly, on one archive of 256 MiB in 1,000 entries (ten
// folders of 100): writing it and reading it back whole. Each benchmark times both sides in
// the same iteration and reports the storages' time, libzip's time and their ratio.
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
            stream->Write(content.data(), static_cast<ULONG>(content.size()), nullptr);
        }
    }
}

void WriteDirect(const std::string& path) {
    int error = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (int f = 0; f < kFolders; ++f) {
        for (int i = 0; i < kPerFolder; ++i) {
            const auto& content = Contents()[f * kPerFolder + i];
            const std::string name =
                "Folder" + std::to_string(f) + "/entry" + std::to_string(i) + ".bin";
            zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
            const zip_int64_t index = zip_file_add(za, name.c_str(), src, 0);
            zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
        }
    }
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

void BM_Write256MiB(benchmark::State& state) {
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
        WriteDirect(viaLibzip);
        Report(state, storages, Seconds(Clock::now() - start));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFolders * kPerFolder *
                            kEntrySize);
    std::filesystem::remove(viaStorages);
    std::filesystem::remove(viaLibzip);
}
BENCHMARK(BM_Write256MiB)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_Read256MiB(benchmark::State& state) {
    CComPtr<IKeZipStorage> factory;
    ke::atl::CreateObject<ke::storage::CZipStorage, IKeZipStorage>(factory);
    const std::string path = TempPath("ke_bench_storages_r.zip");
    WriteDirect(path);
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
