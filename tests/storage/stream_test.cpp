// IStream of both forms: positions, sizes, copies and the write-back at release.
#include <gtest/gtest.h>

#include <functional>

#include "storage/storage_hresults.h"
#include "storage/stream_limit.h"
#include "storage/stream_on_file.h"
#include "tests/storage/storage_fixture.h"

namespace ke::storage::test {
namespace {

// Members are destroyed in reverse order and before the base class, so stream and root are
// released, and may write back, while the temporary folder still exists.
class StreamTest : public StorageTest {
protected:
    // A zip root holding five.txt = "01234", and that stream opened.
    void SetUp() override {
        archive = dir / "s.zip";
        MakeZip(archive, {{"five.txt", "01234"}});
        root = OpenZip(archive);
        stream = OpenStreamOf(root, L"five.txt");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the stream
        // without a null check.
        ASSERT_TRUE(stream);
    }
    ULONGLONG Position() {
        LARGE_INTEGER zero{};
        ULARGE_INTEGER at{};
        // A move of zero from the current position reports it without changing it.
        EXPECT_EQ(stream->Seek(zero, STREAM_SEEK_CUR, &at), S_OK);
        return at.QuadPart;
    }
    void SeekTo(LONGLONG to) {
        LARGE_INTEGER move{};
        move.QuadPart = to;
        ASSERT_EQ(stream->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
    }
    // Leaves the position at the end, so a test that checks Position() must do so before calling
    // this.
    std::string Content() {
        SeekTo(0);
        return ReadAll(stream);
    }
    // The entry after every object is released.
    std::string Saved() {
        // The write-back needs both references gone before the archive is read. Afterwards stream
        // and root are null, so this comes last in a test.
        stream.Release();
        root.Release();
        return ZipRead(archive, "five.txt");
    }

    std::string archive;
    CComPtr<IStorage> root;
    CComPtr<IStream> stream;
};

TEST_F(StreamTest, SeekMovesWithinAndBeyondTheContent) {
    // The content has 5 bytes and each row starts at position 2. From the end, 10 gives 5 + 10 =
    // 15, while -6 would give -1 and is refused, leaving the position at 2. The last move is 2^32
    // + 1, whose low 32 bits are 1.
    struct Case {
        ULONGLONG from;
        LONGLONG move;
        DWORD origin;
        HRESULT hr;
        ULONGLONG position;  // afterwards
    } cases[] = {
        {2, 3, STREAM_SEEK_SET, S_OK, 3},
        {2, 2, STREAM_SEEK_CUR, S_OK, 4},
        {2, -2, STREAM_SEEK_CUR, S_OK, 0},
        {2, 10, STREAM_SEEK_END, S_OK, 15},  // beyond the end is allowed
        {2, -5, STREAM_SEEK_END, S_OK, 0},
        {2, -1, STREAM_SEEK_SET, KE_E_STM_NEGATIVE_SEEK, 2},
        {2, -3, STREAM_SEEK_CUR, KE_E_STM_NEGATIVE_SEEK, 2},
        {2, -6, STREAM_SEEK_END, KE_E_STM_NEGATIVE_SEEK, 2},
        {2, 1, 3, KE_E_STM_BAD_ORIGIN, 2},
        {2, 0x100000001LL, STREAM_SEEK_SET, S_OK, 1},  // only the low half counts
    };
    for (const Case& c : cases) {
        // Setting the start anew keeps a row from depending on where the one before it ended.
        SeekTo(static_cast<LONGLONG>(c.from));
        LARGE_INTEGER move{};
        move.QuadPart = c.move;
        ULARGE_INTEGER at{};
        EXPECT_EQ(stream->Seek(move, c.origin, &at), c.hr) << c.move << " from " << c.origin;
        EXPECT_EQ(Position(), c.position) << c.move << " from " << c.origin;
    }
    LARGE_INTEGER back{};
    back.QuadPart = -1;
    // The error text names the archive by its Windows path, so the expected text is built from
    // WinPath, converted to UTF-8.
    const std::string name = win32::WideToUtf8(WinPath(archive));
    EXPECT_EQ(Report([&] { return stream->Seek(back, STREAM_SEEK_SET, nullptr); }),
              (Reported{KE_E_STM_NEGATIVE_SEEK,
                        "Framework error: The seek position of the stream "
                        "five.txt in " +
                            name + " would be negative."}));
}

TEST_F(StreamTest, ReadStopsAtTheEnd) {
    // A read that delivers something is S_OK even when short; S_FALSE means nothing was left at or
    // past the end. Asking for zero bytes is S_OK as well.
    struct Case {
        ULONGLONG from;
        ULONG count;
        HRESULT hr;
        std::string read;
    } cases[] = {
        {0, 5, S_OK, "01234"}, {3, 10, S_OK, "34"},  // across the end: what is left, still S_OK
        {5, 1, S_FALSE, ""},   {9, 1, S_FALSE, ""}, {1, 0, S_OK, ""},
    };
    for (const Case& c : cases) {
        SeekTo(static_cast<LONGLONG>(c.from));
        char buffer[16] = {};
        // 99 matches no expected count, so Read has to store one itself, 0 included.
        ULONG read = 99;
        EXPECT_EQ(stream->Read(buffer, c.count, &read), c.hr) << c.from;
        EXPECT_EQ(std::string(buffer, read), c.read) << c.from;
        // The position advances by the bytes delivered, not by those asked for: from 3, a request
        // for 10 gets 2 and ends at 5; from 9 it stays at 9.
        EXPECT_EQ(Position(), c.from + c.read.size());
    }
}

TEST_F(StreamTest, WriteBeyondTheEndFillsTheGapWithZeros) {
    LARGE_INTEGER ten{};
    ten.QuadPart = 10;
    // The position becomes 5 + 10 = 15, so the byte written there makes the size 16 and leaves ten
    // bytes to fill. The result is checked in the open stream and again in the saved entry.
    ASSERT_EQ(stream->Seek(ten, STREAM_SEEK_END, nullptr), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write("x", 1, &written), S_OK);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(Position(), 16u);
    const std::string expected = std::string("01234") + std::string(10, '\0') + "x";
    EXPECT_EQ(Content(), expected);
    EXPECT_EQ(Saved(), expected);
}

// Nothing grows a stream beyond what a stream may hold, so that it could not be opened again:
// the call fails and the content stays as it was.
TEST_F(StreamTest, NoStreamGrowsBeyondTheMemoryLimit) {
    ULARGE_INTEGER beyond{};
    beyond.QuadPart = StreamMemoryLimit() + 1;
    EXPECT_EQ(stream->SetSize(beyond), STG_E_MEDIUMFULL);
    // Seeking to the limit itself is allowed; it is the one byte written there that would make the
    // size limit + 1.
    SeekTo(static_cast<LONGLONG>(StreamMemoryLimit()));
    // Starts at 7 so that the 0 checked below must come from the failing Write.
    ULONG written = 7;
    EXPECT_EQ(stream->Write("x", 1, &written), STG_E_MEDIUMFULL);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(Content(), "01234");
    EXPECT_EQ(Saved(), "01234");
}

TEST_F(StreamTest, SetSizeAloneIsWrittenBack) {
    ULARGE_INTEGER two{};
    two.QuadPart = 2;
    SeekTo(4);
    // No Write follows, so the new size alone has to mark the stream as changed. Position 4 now
    // lies beyond the new end at 2.
    ASSERT_EQ(stream->SetSize(two), S_OK);
    EXPECT_EQ(Position(), 4u);  // the position stays
    EXPECT_EQ(Content(), "01");
    EXPECT_EQ(Saved(), "01");
}

TEST_F(StreamTest, AnUnchangedStreamIsNotWritten) {
    // Compares the whole archive byte for byte, so rewriting it with equal content could still
    // show up. Reading the stream in between must not count as a change.
    const auto before = ReadBytes(archive);
    EXPECT_EQ(Content(), "01234");
    stream.Release();
    root.Release();
    EXPECT_EQ(ReadBytes(archive), before);
}

TEST_F(StreamTest, CopyToCopiesFromThePosition) {
    CComPtr<IStream> target;
    ASSERT_EQ(root->CreateStream(L"copy.txt", STGM_READWRITE, 0, 0, &target), S_OK);
    // The target keeps its own position between rows, so the copies follow each other: "12" from
    // 1, then "34" from 3, together "1234". The last row starts at the end, fails and adds
    // nothing.
    struct Case {
        ULONGLONG from;
        ULONGLONG count;
        HRESULT hr;
        ULONGLONG copied;
    } cases[] = {
        {1, 2, S_OK, 2},
        {3, ~0ULL, S_OK, 2},  // a count past the end copies what is left
        {5, 1, KE_E_STM_COPY_AT_END, 0},
    };
    for (const Case& c : cases) {
        SeekTo(static_cast<LONGLONG>(c.from));
        ULARGE_INTEGER count{}, read{}, written{};
        count.QuadPart = c.count;
        EXPECT_EQ(stream->CopyTo(target, count, &read, &written), c.hr) << c.from;
        EXPECT_EQ(read.QuadPart, c.copied);
        EXPECT_EQ(written.QuadPart, c.copied);
        EXPECT_EQ(Position(), c.from + c.copied);
    }
    LARGE_INTEGER zero{};
    target->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(ReadAll(target), "1234");
    ULARGE_INTEGER all{};
    all.QuadPart = 5;
    SeekTo(0);
    // A stream cannot be copied onto itself. Both calls pass null for the two counts.
    EXPECT_EQ(stream->CopyTo(stream, all, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(stream->CopyTo(nullptr, all, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(StreamTest, ADestroyedStreamRefusesEverythingAndWritesNothing) {
    ULONG written = 0;
    // This change is still pending when the element is destroyed and must be dropped with it. The
    // name in other case shows that elements are found regardless of case.
    ASSERT_EQ(stream->Write("changed", 7, &written), S_OK);
    ASSERT_EQ(root->DestroyElement(L"FIVE.TXT"), S_OK);
    char buffer[4];
    LARGE_INTEGER zero{};
    ULARGE_INTEGER size{};
    STATSTG st{};
    // Kept as callables so that one loop holds each method to the same result.
    const std::function<HRESULT()> calls[] = {
        [&] { return stream->Read(buffer, 1, nullptr); },
        [&] { return stream->Write("x", 1, nullptr); },
        [&] { return stream->Seek(zero, STREAM_SEEK_SET, nullptr); },
        [&] { return stream->SetSize(size); },
        [&] { return stream->Stat(&st, STATFLAG_NONAME); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(call(), KE_E_STD_EXCEPTION);
    stream.Release();
    root.Release();
    // With five.txt destroyed, the saved archive lists the single name Ignore; releasing the
    // stream did not bring its entry back.
    EXPECT_EQ(ZipNames(archive), (std::vector<std::string>{"Ignore"}));
}

TEST_F(StreamTest, UnsupportedMethodsAreNotImplemented) {
    ULARGE_INTEGER any{};
    IStream* clone = nullptr;
    EXPECT_EQ(stream->Commit(0), E_NOTIMPL);
    EXPECT_EQ(stream->Revert(), E_NOTIMPL);
    EXPECT_EQ(stream->LockRegion(any, any, LOCK_WRITE), E_NOTIMPL);
    EXPECT_EQ(stream->UnlockRegion(any, any, LOCK_WRITE), E_NOTIMPL);
    EXPECT_EQ(stream->Clone(&clone), E_NOTIMPL);
}

// Built on StorageTest because it needs only the temporary folder: the stream is opened straight
// on a file, with no storage around it.
TEST_F(StorageTest, AStreamOfItsOwnWritesItsFileBack) {
    const std::string file = dir / "own.bin";
    WriteBytes(file, Bytes("abc"));
    CComPtr<IStream> stream;
    ASSERT_EQ(CKeStreamOnFile::Open(WinPath(file), &stream), S_OK);
    // Reading to the end leaves the position at 3, so the "d" written next is appended.
    EXPECT_EQ(ReadAll(stream), "abc");
    ULONG written = 0;
    ASSERT_EQ(stream->Write("d", 1, &written), S_OK);
    stream.Release();
    EXPECT_EQ(ReadBytes(file), Bytes("abcd"));

    // The pointer is null after the Release above, and a failed Open must leave it so.
    EXPECT_EQ(CKeStreamOnFile::Open(WinPath(dir / "missing.bin"), &stream), KE_E_STM_FILE_ACCESS);
    EXPECT_FALSE(stream);
}

}  // namespace
}  // namespace ke::storage::test
