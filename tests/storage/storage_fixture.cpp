/*
 * Opens storages through COM factories created with each fixture, and writes, reads and lists
 * their elements for the tests. Archives are built and inspected by Python's zipfile instead, so
 * the storage code is checked against an independent reader and writer. The factories take Windows
 * paths, the Python helpers native ones. A failed ASSERT ends only the helper it stands in, and
 * the calling test goes on.
 */
#include "tests/storage/storage_fixture.h"

#include <ostream>

#include "platform/atl/com_bstr.h"
#include "platform/com/runtime.h"
#include "platform/win32/codepage.h"
#include "platform/win32/native_path.h"

using ke::test::TakeErrorDescription;

namespace ke::storage::test {

std::wstring WinPath(const std::string& native) {
    return win32::FromNativePath(native);
}

std::ostream& operator<<(std::ostream& os, const Element& e) {
    return os << "{" << e.name << ", " << e.type << ", " << e.size << "}";
}

StorageTest::StorageTest() {
    // Checked with EXPECT because the ASSERT macros return from the function, which does not
    // compile in a constructor.
    HRESULT hr = atl::CreateObject<CZipStorage, IKeZipStorage>(zipFactory);
    EXPECT_EQ(hr, S_OK);
    hr = atl::CreateObject<CFileSystemStorage, IKeFileSystemStorage>(folderFactory);
    EXPECT_EQ(hr, S_OK);
}

CComPtr<IStorage> StorageTest::CreateZip(const std::string& native, LONG mode) {
    CComPtr<IStorage> root;
    // GoogleTest evaluates the streamed text only on failure, so a call that succeeds does not
    // take the pending error description.
    EXPECT_EQ(zipFactory->Create(CComBSTR(WinPath(native).c_str()), mode, &root), S_OK)
        << TakeErrorDescription();
    return root;
}

CComPtr<IStorage> StorageTest::OpenZip(const std::string& native) {
    CComPtr<IStorage> root;
    EXPECT_EQ(zipFactory->Open(CComBSTR(WinPath(native).c_str()), 0, &root), S_OK)
        << TakeErrorDescription();
    return root;
}

CComPtr<IStorage> StorageTest::OpenFolder(const std::string& native) {
    CComPtr<IStorage> root;
    EXPECT_EQ(folderFactory->Open(CComBSTR(WinPath(native).c_str()), 0, &root), S_OK)
        << TakeErrorDescription();
    return root;
}

void WriteStream(IStorage* storage, const wchar_t* name, const std::string& content) {
    CComPtr<IStream> stream;
    // Any failure to open leads to the create branch, not just a missing stream; the create call
    // then reports what is wrong.
    if (storage->OpenStream(name, nullptr, STGM_READWRITE, 0, &stream) == S_OK) {
        ULARGE_INTEGER zero{};
        // Without this, writing new over longer would leave newger. SetSize does not move the seek
        // pointer, so the Seek to 0 is needed as well.
        ASSERT_EQ(stream->SetSize(zero), S_OK);
        LARGE_INTEGER start{};
        ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
    } else {
        ASSERT_EQ(storage->CreateStream(name, STGM_READWRITE, 0, 0, &stream), S_OK)
            << TakeErrorDescription();
    }
    ULONG written = 0;
    ASSERT_EQ(stream->Write(content.data(), static_cast<ULONG>(content.size()), &written), S_OK);
    ASSERT_EQ(written, content.size());
}

// Starts at the stream's current position, which lets a test see where a client's stream stands;
// ReadStream rewinds first to get the whole content.
std::string ReadAll(IStream* stream) {
    std::string content;
    char buffer[4096];
    ULONG read = 0;
    while (stream->Read(buffer, sizeof buffer, &read) == S_OK && read > 0)
        content.append(buffer, read);
    return content;
}

CComPtr<IStream> OpenStreamOf(IStorage* storage, const wchar_t* name) {
    CComPtr<IStream> stream;
    EXPECT_EQ(storage->OpenStream(name, nullptr, STGM_READWRITE, 0, &stream), S_OK)
        << TakeErrorDescription();
    return stream;
}

CComPtr<IStorage> OpenStorageOf(IStorage* storage, const wchar_t* name) {
    CComPtr<IStorage> child;
    EXPECT_EQ(storage->OpenStorage(name, nullptr, STGM_READWRITE, nullptr, 0, &child), S_OK)
        << TakeErrorDescription();
    return child;
}

std::string ReadStream(IStorage* storage, const wchar_t* name) {
    CComPtr<IStream> stream = OpenStreamOf(storage, name);
    // A marker instead of an empty string, so a failed open cannot pass for an empty stream.
    if (!stream)
        return "<missing>";
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return ReadAll(stream);
}

std::vector<Element> List(IStorage* storage) {
    std::vector<Element> elements;
    CComPtr<IEnumSTATSTG> enumerator;
    EXPECT_EQ(storage->EnumElements(0, nullptr, 0, &enumerator), S_OK) << TakeErrorDescription();
    if (!enumerator)
        return elements;
    STATSTG st{};
    while (enumerator->Next(1, &st, nullptr) == S_OK) {
        // The name is converted before its memory is freed on the next line.
        elements.push_back({win32::NameToDisk(st.pwcsName), st.type, st.cbSize.QuadPart});
        CoTaskMemFree(st.pwcsName);
    }
    return elements;
}

std::vector<std::string> ZipNames(const std::string& archive) {
    CommandResult r = RunPython(
        "import sys, zipfile\n"
        "print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))\n",
        {archive});
    std::vector<std::string> names;
    std::size_t pos = 0;
    // For a, newline, Sub/b, newline, the passes cut at 1 and 7 and stop at 8. An empty archive
    // prints just a newline, which yields no name.
    while (pos < r.output.size()) {
        std::size_t end = r.output.find('\n', pos);
        if (end == std::string::npos)
            end = r.output.size();
        if (end > pos)
            names.push_back(r.output.substr(pos, end - pos));
        pos = end + 1;
    }
    return names;
}

bool UnzipTestPasses(const std::string& archive) {
    return RunCommand("unzip -tqq " + ShellQuote(archive) + " 2>&1").status == 0;
}

std::string ZipRead(const std::string& archive, const std::string& entry) {
    return RunPython(
               "import sys, zipfile\n"
               "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))\n",
               {archive, entry})
        .output;
}

void MakeZip(const std::string& archive,
             const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<std::string> args{archive};
    // Names and contents alternate, and the script takes them two at a time. An empty content must
    // still be passed as an argument, or the later pairs would shift.
    for (const auto& [name, content] : entries) {
        args.push_back(name);
        args.push_back(content);
    }
    CommandResult r = RunPython(
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    a = sys.argv[2:]\n"
        "    for i in range(0, len(a), 2):\n"
        "        z.writestr(a[i], a[i + 1].encode())\n",
        args);
    ASSERT_EQ(r.status, 0) << r.output;
}

}  // namespace ke::storage::test
