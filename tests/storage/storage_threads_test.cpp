// Storages and streams shared between threads, and trees torn down while parts are held.
#include <gtest/gtest.h>

#include <thread>

#include "storage/storage_hresults.h"
#include "tests/storage/storage_fixture.h"

namespace ke::storage::test {
namespace {

constexpr int kThreads = 8;

TEST_F(StorageTest, ThreadsWritingDifferentStreamsLoseNothing) {
    const std::string archive = dir / "threads.zip";
    CComPtr<IStorage> root = CreateZip(archive);
    CComPtr<IStorage> sub;
    ASSERT_EQ(root->CreateStorage(L"Sub", 0, 0, 0, &sub), S_OK);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                const std::wstring name = L"t" + std::to_wstring(t) + L"_" + std::to_wstring(i);
                WriteStream(t % 2 ? root.p : sub.p, name.c_str(), std::string(100 + t, 'a' + t));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    sub.Release();
    root.Release();
    const std::vector<std::string> names = ZipNames(archive);
    EXPECT_EQ(names.size(), kThreads * 5u);
    for (int t = 0; t < kThreads; ++t) {
        const std::string name =
            (t % 2 ? "" : "Sub/") + std::string("t") + std::to_string(t) + "_4";
        EXPECT_EQ(ZipRead(archive, name), std::string(100 + t, 'a' + t)) << name;
    }
    EXPECT_TRUE(UnzipTestPasses(archive));
}

// Opening and releasing names from many threads while others list, destroy and recreate
// them: the lists never hand out an object that is going away, and a destroyed object is never
// walked after it was freed (run under the sanitizers).
TEST_F(StorageTest, OpenReleaseAndDestroyRaceSafely) {
    const std::string archive = dir / "race.zip";
    MakeZip(archive, {{"s.txt", "content"}, {"Sub/x.txt", "x"}});
    CComPtr<IStorage> root = OpenZip(archive);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                CComPtr<IStream> stream;
                CComPtr<IStorage> storage;
                if (t == 0 && i % 10 == 0) {
                    root->DestroyElement(L"Sub");
                    if (root->CreateStorage(L"Sub", 0, 0, 0, &storage) == S_OK)
                        WriteStream(storage, L"x.txt", "again");
                } else if (t % 4 == 3) {
                    CComPtr<IEnumSTATSTG> e;
                    EXPECT_EQ(root->EnumElements(0, nullptr, 0, &e), S_OK);
                } else if (t % 2) {
                    if (root->OpenStorage(L"Sub", nullptr, 0, nullptr, 0, &storage) == S_OK)
                        storage->OpenStream(L"x.txt", nullptr, 0, 0, &stream);
                } else if (root->OpenStream(L"s.txt", nullptr, 0, 0, &stream) == S_OK) {
                    char c;
                    stream->Read(&c, 1, nullptr);
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    root.Release();
    EXPECT_EQ(ZipNames(archive), (std::vector<std::string>{"s.txt", "Sub/x.txt"}));
    EXPECT_EQ(ZipRead(archive, "Sub/x.txt"), "again");
}

TEST_F(StorageTest, DestroyingATreeHeldOnlyByAGrandchildStream) {
    const std::string archive = dir / "grand.zip";
    MakeZip(archive, {{"A/B/s.txt", "deep"}, {"keep.txt", "k"}});
    CComPtr<IStorage> root = OpenZip(archive);
    CComPtr<IStream> grandchild;
    {
        CComPtr<IStorage> a = OpenStorageOf(root, L"A");
        CComPtr<IStorage> b = OpenStorageOf(a, L"B");
        grandchild = OpenStreamOf(b, L"s.txt");
    }  // A and B now live only through the stream's parent references
    ULONG written = 0;
    ASSERT_EQ(grandchild->Write("x", 1, &written), S_OK);
    ASSERT_EQ(root->DestroyElement(L"a"), S_OK);
    char c;
    EXPECT_EQ(grandchild->Read(&c, 1, nullptr), KE_E_STD_EXCEPTION);
    grandchild.Release();  // writes nothing
    CComPtr<IStorage> gone;
    EXPECT_EQ(root->OpenStorage(L"A", nullptr, 0, nullptr, 0, &gone), KE_E_STG_NO_STORAGE);
    root.Release();
    EXPECT_EQ(ZipNames(archive), (std::vector<std::string>{"keep.txt"}));
}

}  // namespace
}  // namespace ke::storage::test
