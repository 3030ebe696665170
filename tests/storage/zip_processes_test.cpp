// Archives written by several processes at once, and by writers killed while they write: real
// processes (fork), each using the storages as a host does.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "storage/zip_access.h"
#include "tests/storage/storage_fixture.h"

namespace ke::storage::test {
namespace {

// A child process running `body`; it exits with 0 when the body returns true.
pid_t Spawn(const std::function<bool()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body() ? 0 : 1);
    return pid;
}

bool ExitedCleanly(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// WriteStream without the test's assertions, for child processes.
bool Put(IStorage* storage, const std::wstring& name, const std::vector<std::uint8_t>& content) {
    CComPtr<IStream> stream;
    if (storage->OpenStream(name.c_str(), nullptr, STGM_READWRITE, 0, &stream) != S_OK &&
        storage->CreateStream(name.c_str(), STGM_READWRITE, 0, 0, &stream) != S_OK)
        return false;
    ULONG written = 0;
    return stream->SetSize(ULARGE_INTEGER{}) == S_OK &&
           stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr) == S_OK &&
           stream->Write(content.data(), static_cast<ULONG>(content.size()), &written) == S_OK &&
           written == content.size();
}

// Each process opens the archive, waits until all have, then writes streams of its own, each
// reaching the archive at its release: every stream of every process survives.
TEST_F(StorageTest, WritersInSeveralProcessesKeepEachOthersStreams) {
    const std::string archive = dir / "shared.zip";
    CreateZip(archive);
    constexpr int kProcesses = 6;
    constexpr int kStreams = 8;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        children.push_back(Spawn([&, p] {
            ::close(start[1]);
            CComPtr<IStorage> root;
            if (zipFactory->Open(CComBSTR(WinPath(archive).c_str()), 0, &root) != S_OK)
                return false;
            char go;
            if (::read(start[0], &go, 1) != 0)  // the parent closes the pipe: all start at once
                return false;
            for (int i = 0; i < kStreams; ++i) {
                const std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
                if (!Put(root, win32::Utf8ToWide(name), Bytes(name + " content")))
                    return false;
            }
            return true;
        }));
    }
    ::close(start[0]);
    ::close(start[1]);
    for (const pid_t child : children)
        EXPECT_TRUE(ExitedCleanly(child));

    std::vector<std::string> names = ZipNames(archive);
    std::erase(names, "Ignore");
    EXPECT_EQ(names.size(), std::size_t{kProcesses * kStreams});
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kStreams; ++i) {
            const std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
            ZipBytes content;
            ZipExtractEntryToMemory(archive, name, content);
            EXPECT_EQ(content, Bytes(name + " content"));
        }
    }
    EXPECT_TRUE(UnzipTestPasses(archive));
}

// Content of a version: bytes that deflate cannot shrink much, so that a write takes a while,
// and that tell their version in the first four.
std::vector<std::uint8_t> Version(std::uint32_t version) {
    std::vector<std::uint8_t> content(400 * 1024);
    std::mt19937 rng(version);
    for (auto& b : content)
        b = static_cast<std::uint8_t>(rng());
    for (int i = 0; i < 4; ++i)
        content[i] = static_cast<std::uint8_t>(version >> (8 * i));
    return content;
}

bool IsWholeVersion(const std::vector<std::uint8_t>& content) {
    if (content.size() < 4)
        return false;
    std::uint32_t version = 0;
    for (int i = 0; i < 4; ++i)
        version |= std::uint32_t{content[i]} << (8 * i);
    return content == Version(version);
}

// Killed at any moment of its writes, a writer leaves the archive with the old or the new
// content of every entry, never a torn one, and leaves no file of its own behind once the
// archive is next written.
TEST_F(StorageTest, WritersKilledWhileWritingLeaveWholeVersionsAndNoLeftovers) {
    const std::string archive = dir / "killed.zip";
    ZipWriteEntry(archive, "a", Version(0));
    ZipWriteEntry(archive, "Sub\\b", Version(1));
    std::mt19937 rng(3);
    for (int round = 0; round < 6; ++round) {
        const pid_t child = Spawn([&] {
            CComPtr<IStorage> root;
            if (zipFactory->Open(CComBSTR(WinPath(archive).c_str()), 0, &root) != S_OK)
                return false;
            CComPtr<IStorage> sub = OpenStorageOf(root, L"Sub");
            for (std::uint32_t v = 2 + 1000 * round;; v += 2)
                if (!Put(root, L"a", Version(v)) || !Put(sub, L"b", Version(v + 1)))
                    return false;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(40 + rng() % 120));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        SCOPED_TRACE("round " + std::to_string(round));
        ZipBytes a, b;
        ZipExtractEntryToMemory(archive, "a", a);
        ZipExtractEntryToMemory(archive, "Sub\\b", b);
        EXPECT_TRUE(IsWholeVersion(a));
        EXPECT_TRUE(IsWholeVersion(b));
        EXPECT_TRUE(UnzipTestPasses(archive));
    }
    ZipWriteEntry(archive, "c", Bytes("after"));
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"killed.zip"});
}

}  // namespace
}  // namespace ke::storage::test
