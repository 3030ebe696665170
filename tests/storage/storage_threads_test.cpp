// Storages and streams shared between threads, and trees torn down while parts are held.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "storage/storage_hresults.h"
#include "tests/storage/storage_fixture.h"
#include "tests/support/run_threads.h"

namespace ke::storage::test {
namespace {

using ke::test::RunThreads;

constexpr int kThreads = 8;

// The readers of the race tests: odd threads open Sub/x.txt, even ones read a byte of s.txt.
void OpenSubOrReadStream(IStorage* root, int t) {
    CComPtr<IStream> stream;
    if (t % 2) {
        CComPtr<IStorage> storage;
        if (root->OpenStorage(L"Sub", nullptr, 0, nullptr, 0, &storage) == S_OK)
            storage->OpenStream(L"x.txt", nullptr, 0, 0, &stream);
    } else if (root->OpenStream(L"s.txt", nullptr, 0, 0, &stream) == S_OK) {
        char c;
        stream->Read(&c, 1, nullptr);
    }
}

TEST_F(StorageTest, ThreadsWritingDifferentStreamsLoseNothing) {
    const std::string archive = dir / "threads.zip";
    CComPtr<IStorage> root = CreateZip(archive);
    CComPtr<IStorage> sub;
    ASSERT_EQ(root->CreateStorage(L"Sub", 0, 0, 0, &sub), S_OK);
    RunThreads(kThreads, [&](int t) {
        for (int i = 0; i < 5; ++i) {
            const std::wstring name = L"t" + std::to_wstring(t) + L"_" + std::to_wstring(i);
            WriteStream(t % 2 ? root.p : sub.p, name.c_str(), std::string(100 + t, 'a' + t));
        }
    });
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
    RunThreads(kThreads, [&](int t) {
        for (int i = 0; i < 100; ++i) {
            if (t == 0 && i % 10 == 0) {
                root->DestroyElement(L"Sub");
                CComPtr<IStorage> storage;
                if (root->CreateStorage(L"Sub", 0, 0, 0, &storage) == S_OK)
                    WriteStream(storage, L"x.txt", "again");
            } else if (t % 4 == 3) {
                CComPtr<IEnumSTATSTG> e;
                EXPECT_EQ(root->EnumElements(0, nullptr, 0, &e), S_OK);
            } else {
                OpenSubOrReadStream(root, t);
            }
        }
    });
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

// One stream shared by many threads, in both forms: each Write lands whole at the shared
// position, so the records never interleave, and Stat beside the writers sees whole records.
TEST_F(StorageTest, ThreadsSharingOneStreamKeepEveryRecordWhole) {
    constexpr int kRecords = 50;
    constexpr std::size_t kRecordSize = 16;
    const std::vector<std::pair<const char*, CComPtr<IStorage>>> roots = {
        {"zip", CreateZip(dir / "shared.zip")}, {"folder", OpenFolder(dir.path())}};
    for (const auto& [form, root] : roots) {
        SCOPED_TRACE(form);
        CComPtr<IStream> stream;
        ASSERT_EQ(root->CreateStream(L"shared.bin", STGM_READWRITE, 0, 0, &stream), S_OK);
        RunThreads(kThreads, [&](int t) {
            for (int i = 0; i < kRecords; ++i) {
                if (t % 4 == 3) {
                    STATSTG stat{};
                    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
                    EXPECT_EQ(stat.cbSize.QuadPart % kRecordSize, 0u);
                    continue;
                }
                std::string record(kRecordSize, static_cast<char>('a' + t));
                record.back() = '\n';
                ULONG written = 0;
                EXPECT_EQ(stream->Write(record.data(), kRecordSize, &written), S_OK);
                EXPECT_EQ(written, kRecordSize);
            }
        });
        stream.Release();
        const std::string content = ReadStream(root, L"shared.bin");
        const int writers = kThreads - kThreads / 4;
        ASSERT_EQ(content.size(), writers * kRecords * kRecordSize);
        for (std::size_t at = 0; at < content.size(); at += kRecordSize) {
            const std::string record = content.substr(at, kRecordSize);
            EXPECT_EQ(record, std::string(kRecordSize - 1, record[0]) + "\n") << at;
        }
    }
}

// Two trees copying into each other and moving elements across at once: neither walk holds
// its own tree while it works on the other, so they never wait on each other. The copies walk
// folders that the moves leave alone.
TEST_F(StorageTest, TreesCopyingIntoEachOtherAtOnce) {
    const std::string a = dir / "a.zip";
    const std::string b = dir / "b.zip";
    MakeZip(a, {{"x.txt", "x"}, {"A/y.txt", "y"}});
    MakeZip(b, {{"z.txt", "z"}, {"B/w.txt", "w"}});
    CComPtr<IStorage> left = OpenZip(a);
    CComPtr<IStorage> right = OpenZip(b);
    RunThreads(6, [&](int t) {
        IStorage* from = t % 2 ? left.p : right.p;
        IStorage* to = t % 2 ? right.p : left.p;
        for (int i = 0; i < 4; ++i) {
            if (t < 2) {
                CComPtr<IStorage> source = OpenStorageOf(from, t ? L"A" : L"B");
                CComPtr<IStorage> target;
                const wchar_t* copy = t ? L"CopyOfA" : L"CopyOfB";
                if (to->OpenStorage(copy, nullptr, 0, nullptr, 0, &target) != S_OK) {
                    ASSERT_EQ(to->CreateStorage(copy, 0, 0, 0, &target), S_OK);
                }
                EXPECT_EQ(source->CopyTo(0, nullptr, nullptr, target), S_OK);
            } else {
                const std::wstring name = L"m" + std::to_wstring(t) + L"_" + std::to_wstring(i);
                WriteStream(from, name.c_str(), "moved");
                EXPECT_EQ(from->MoveElementTo(name.c_str(), to, name.c_str(), STGMOVE_MOVE), S_OK);
            }
        }
    });
    CComPtr<IStorage> copyOfA = OpenStorageOf(right, L"CopyOfA");
    CComPtr<IStorage> copyOfB = OpenStorageOf(left, L"CopyOfB");
    EXPECT_EQ(ReadStream(copyOfA, L"y.txt"), "y");
    EXPECT_EQ(ReadStream(copyOfB, L"w.txt"), "w");
    for (int t = 2; t < 6; ++t) {
        const std::wstring name = L"m" + std::to_wstring(t) + L"_3";
        EXPECT_EQ(ReadStream(t % 2 ? right.p : left.p, name.c_str()), "moved");
    }
}

// The folder form under the same mix of opens, listings, destroys and renames (a folder form
// removes only empty folders, so a stream is destroyed and recreated).
TEST_F(StorageTest, FolderTreeOpenListDestroyAndRenameRaceSafely) {
    namespace fs = std::filesystem;
    fs::create_directories(dir.path() / "root/Sub");
    WriteBytes(dir / "root/s.txt", Bytes("content"));
    WriteBytes(dir / "root/Sub/x.txt", Bytes("x"));
    CComPtr<IStorage> root = OpenFolder(dir / "root");
    RunThreads(kThreads, [&](int t) {
        for (int i = 0; i < 50; ++i) {
            if (t == 0 && i % 10 == 0) {
                root->DestroyElement(L"s.txt");
                WriteStream(root, L"s.txt", "again");
            } else if (t == 1) {
                // Refused while another thread holds the folder open.
                if (root->RenameElement(L"Sub", L"Bus") == S_OK) {
                    EXPECT_EQ(root->RenameElement(L"Bus", L"Sub"), S_OK);
                }
            } else if (t % 4 == 3) {
                CComPtr<IEnumSTATSTG> e;
                EXPECT_EQ(root->EnumElements(0, nullptr, 0, &e), S_OK);
                STATSTG stat{};
                while (e->Next(1, &stat, nullptr) == S_OK)
                    CoTaskMemFree(stat.pwcsName);
            } else {
                OpenSubOrReadStream(root, t);
            }
        }
    });
    root.Release();
    EXPECT_EQ(ReadBytes(dir / "root/Sub/x.txt"), Bytes("x"));
    EXPECT_EQ(ReadBytes(dir / "root/s.txt"), Bytes("again"));
}

}  // namespace
}  // namespace ke::storage::test
