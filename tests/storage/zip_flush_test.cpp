// A released stream's archive is on the disk before the release returns: the new archive file
// and the folder that names it are flushed. The flushes are watched by standing in for the C
// library's fsync and fdatasync in this program.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <mutex>
#include <set>
#include <utility>

#include "tests/storage/storage_fixture.h"

namespace {

using FileId = std::pair<dev_t, ino_t>;

std::mutex g_mutex;
std::set<FileId> g_flushed;  // every file and folder flushed since the last Take

void Record(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        std::lock_guard lock(g_mutex);
        g_flushed.insert({st.st_dev, st.st_ino});
    }
}

template <class Function>
int Forward(const char* name, int fd) {
    static auto* real = reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
    return real(fd);
}

std::set<FileId> TakeFlushed() {
    std::lock_guard lock(g_mutex);
    return std::exchange(g_flushed, {});
}

FileId IdOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {st.st_dev, st.st_ino};
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
    Record(fd);
    return Forward<int(int)>("fsync", fd);
}

extern "C" __attribute__((visibility("default"))) int fdatasync(int fd) {
    Record(fd);
    return Forward<int(int)>("fdatasync", fd);
}

namespace ke::storage::test {
namespace {

TEST_F(StorageTest, AReleasedStreamsArchiveIsFlushedWithItsFolder) {
    const std::string archive = dir / "flushed.zip";
    CComPtr<IStorage> root = CreateZip(archive);
    for (const wchar_t* name : {L"first.txt", L"second.txt"}) {
        TakeFlushed();
        CComPtr<IStream> stream;
        ASSERT_EQ(root->CreateStream(name, STGM_READWRITE, 0, 0, &stream), S_OK);
        ASSERT_EQ(stream->Write("content", 7, nullptr), S_OK);
        stream.Release();  // the archive is written here
        const std::set<FileId> flushed = TakeFlushed();
        EXPECT_TRUE(flushed.count(IdOf(archive)));
        EXPECT_TRUE(flushed.count(IdOf(dir.path().string())));
    }
}

}  // namespace
}  // namespace ke::storage::test
