// The zip access layer against libzip used directly, on one archive of 1,000 entries of 16 KiB:
// reading every entry (the layer asks a kept session of the archive for each operation) and
// replacing one entry (every write rewrites the archive).
#include "storage/zip_access.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

using namespace ke::storage;

constexpr int kEntries = 1000;
constexpr std::size_t kEntrySize = 16 * 1024;

ZipBytes EntryContent(int i) {
    std::mt19937 rng(static_cast<unsigned>(i));
    ZipBytes bytes(kEntrySize);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>('a' + rng() % 8);  // compressible, as configuration files are
    }
    return bytes;
}

std::string EntryName(int i) {
    return "Folder" + std::to_string(i % 10) + "\\entry" + std::to_string(i);
}

// Built once with libzip directly, so that the layer's write path does not build its own input.
const std::string& Archive() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "ke_bench_storage.zip").string();
        std::filesystem::remove(p);
        int error = 0;
        zip_t* za = zip_open(p.c_str(), ZIP_CREATE, &error);
        std::vector<ZipBytes> contents;
        contents.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            contents.push_back(EntryContent(i));
            zip_source_t* src = zip_source_buffer(za, contents.back().data(), kEntrySize, 0);
            zip_int64_t index =
                zip_file_add(za, ArchiveNameFromEntry(EntryName(i)).c_str(), src, 0);
            zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
        }
        zip_close(za);
        return p;
    }();
    return path;
}

void BM_ReadAllThroughLayer(benchmark::State& state) {
    Archive();  // built before the timing starts
    for (auto _ : state) {
        std::vector<ZipEntryInfo> entries;
        ZipListEntries(Archive(), entries);
        ZipBytes content;
        for (const auto& entry : entries) {
            ZipExtractEntryToMemory(Archive(), entry.name, content);
            benchmark::DoNotOptimize(content.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * kEntries * kEntrySize);
}
BENCHMARK(BM_ReadAllThroughLayer)->Unit(benchmark::kMillisecond);

void BM_ReadAllDirect(benchmark::State& state) {
    for (auto _ : state) {
        int error = 0;
        zip_t* za = zip_open(Archive().c_str(), ZIP_RDONLY, &error);
        ZipBytes content(kEntrySize);
        for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
            zip_file_t* file = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
            benchmark::DoNotOptimize(zip_fread(file, content.data(), content.size()));
            zip_fclose(file);
        }
        zip_discard(za);
    }
    state.SetBytesProcessed(state.iterations() * kEntries * kEntrySize);
}
BENCHMARK(BM_ReadAllDirect)->Unit(benchmark::kMillisecond);

void BM_ReplaceOneEntryThroughLayer(benchmark::State& state) {
    ZipBytes content = EntryContent(-1);
    for (auto _ : state) {
        ZipWriteEntry(Archive(), EntryName(500), content);
    }
}
BENCHMARK(BM_ReplaceOneEntryThroughLayer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
