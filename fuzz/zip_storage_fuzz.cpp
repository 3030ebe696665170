// Zip archives through the storage objects: any file opens as a storage or fails with an
// HRESULT; its tree enumerates, every stream reads to its stated size or fails.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/input_file.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/com/storage.h"
#include "platform/win32/native_path.h"
#include "storage/zip_storage.h"

namespace {

// The root is walked at depth 0 and a sub-storage opens only while depth is below 8, so elements
// at depth 8 are still listed and its streams read, but its storages stay closed. This bounds the
// recursion however deeply an input nests its folders.
constexpr int kMaxDepth = 8;

void ReadStream(IStorage* storage, const STATSTG& stat) {
    CComPtr<IStream> stream;
    if (FAILED(storage->OpenStream(stat.pwcsName, nullptr, STGM_READ, 0, &stream)))
        return;
    std::vector<std::uint8_t> buffer(64 * 1024);
    ULONGLONG total = 0;
    for (;;) {
        ULONG read = 0;
        // A read that fails partway ends the stream without the size check, since a damaged entry
        // may fail but must not end early as if complete.
        if (FAILED(stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &read)))
            return;
        if (read == 0)
            break;
        // Short reads are fine because only the sum counts: 150,000 bytes may arrive as 65,536,
        // 65,536 and 18,928.
        total += read;
    }
    KE_FUZZ_CHECK(total == stat.cbSize.QuadPart);
}

void Walk(IStorage* storage, int depth) {
    CComPtr<IEnumSTATSTG> elements;
    if (FAILED(storage->EnumElements(0, nullptr, 0, &elements)))
        return;
    STATSTG stat{};
    while (elements->Next(1, &stat, nullptr) == S_OK) {
        if (stat.type == STGTY_STREAM) {
            ReadStream(storage, stat);
        } else if (stat.type == STGTY_STORAGE && depth < kMaxDepth) {
            CComPtr<IStorage> sub;
            if (SUCCEEDED(
                    storage->OpenStorage(stat.pwcsName, nullptr, STGM_READ, nullptr, 0, &sub)))
                Walk(sub, depth + 1);
        }
        // The name belongs to the caller of Next and is needed by the opens above, so it is freed
        // only here, whichever branch ran.
        CoTaskMemFree(stat.pwcsName);
        stat = STATSTG{};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CComPtr<IKeZipStorage> factory = [] {
        CComPtr<IKeZipStorage> created;
        if (FAILED(ke::atl::CreateObject<ke::storage::CZipStorage, IKeZipStorage>(created)))
            std::abort();
        return created;
    }();
    // Declared before root, so it is destroyed after it: the storage is released before its file
    // is removed.
    const ke::fuzz::InputFile file(data, size, ".zip");
    CComPtr<IStorage> root;
    if (FAILED(factory->Open(CComBSTR(ke::win32::FromNativePath(file.native()).c_str()), 0, &root)))
        return 0;
    Walk(root, 0);
    STATSTG stat{};
    if (SUCCEEDED(root->Stat(&stat, 0)))
        CoTaskMemFree(stat.pwcsName);
    return 0;
}
