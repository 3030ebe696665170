// A fixture for the storage objects: a temporary folder, the two factories, and helpers that
// read and write streams and list elements through the public interfaces only.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/atl/com_bstr.h"
#include "platform/atl/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/com/storage.h"
#include "storage/file_system_storage.h"
#include "storage/zip_storage.h"
#include "tests/ke_common/error_capture.h"
#include "tests/storage/test_support.h"

namespace ke::storage::test {

// One assertion covers a call's HRESULT and the description it left.

// A path in the system's Windows shape ("\tmp\x\a.zip") for a native one.
std::wstring WinPath(const std::string& native);

struct Element {
    std::string name;
    DWORD type;
    std::uint64_t size;
    bool operator==(const Element&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Element& e);

class StorageTest : public ::testing::Test {
protected:
    StorageTest();

    // Root storages through the factories; a failure fails the test.
    CComPtr<IStorage> CreateZip(const std::string& native, LONG mode = STGM_CREATE);
    CComPtr<IStorage> OpenZip(const std::string& native);
    CComPtr<IStorage> OpenFolder(const std::string& native);

    CComPtr<IKeZipStorage> zipFactory;
    CComPtr<IKeFileSystemStorage> folderFactory;
    TempDir dir;
};

// Creates (or replaces) the stream and writes `content`; written back when released here.
void WriteStream(IStorage* storage, const wchar_t* name, const std::string& content);
std::string ReadStream(IStorage* storage, const wchar_t* name);
std::string ReadAll(IStream* stream);  // from the stream's current position
CComPtr<IStream> OpenStreamOf(IStorage* storage, const wchar_t* name);
CComPtr<IStorage> OpenStorageOf(IStorage* storage, const wchar_t* name);
std::vector<Element> List(IStorage* storage);

// The entry names of an archive as Python's zipfile reads them, in the archive's order, and
// whether Info-ZIP's test passes.
std::vector<std::string> ZipNames(const std::string& archive);
bool UnzipTestPasses(const std::string& archive);
std::string ZipRead(const std::string& archive, const std::string& entry);
// Writes an archive with Python's zipfile: entries name -> content, deflated.
void MakeZip(const std::string& archive,
             const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace ke::storage::test
