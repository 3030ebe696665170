/*
 * Loads a whole disk file into memory as a stream and writes it back on Save. Opening by path goes
 * through NewStream, which creates the object, lets a callback fill it and turns exceptions into
 * an HRESULT. The callback ends in BindLoaded, given either bytes read here or bytes the caller
 * already has. Loading as a folder's child takes the same route without NewStream, so its failures
 * reach the caller as exceptions.
 */
#include "storage/stream_on_file.h"

#include <memory>

#include "ke_common/errors/error_info.h"
#include "ke_common/errors/exception_mapping.h"
#include "ke_common/errors/exceptions.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file_io.h"
#include "platform/win32/last_error.h"
#include "storage/canonical_path.h"
#include "storage/ke_storage.h"
#include "storage/reasoned_error.h"
#include "storage/storage_hresults.h"
#include "storage/stream_limit.h"

namespace ke::storage {
namespace {

using FileHandle = win32::UniqueHandle;

// A read that fails after the file was opened: no std::exception, as the load reports it.
struct ReadFailure {
    DWORD error;
};

std::vector<std::uint8_t> ReadFile32(const std::string& path) {
    FileHandle file(win32::CreateFileA(path.c_str(), win32::FILE_READ_DATA, win32::FILE_SHARE_READ,
                                       nullptr, win32::OPEN_EXISTING, 0, nullptr));
    if (file.get() == win32::INVALID_HANDLE_VALUE) {
        file.release();
        throw Zor::CHrUnhandledException(path.c_str(), KE_E_STM_FILE_ACCESS);
    }
    LARGE_INTEGER size64{};
    if (!win32::GetFileSizeEx(file.get(), &size64))
        throw ReadFailure{win32::GetLastError()};
    // Loaded whole or not at all: never cut to what 32 bits or the memory limit hold.
    const auto fileSize = static_cast<std::uint64_t>(size64.QuadPart);
    // Checked before the narrowing to DWORD below, which would turn a size of 4,294,967,306 bytes
    // into 10 and load a fragment as if it were the file.
    if (fileSize > StreamMemoryLimit())
        ThrowWithReason(KE_E_STM_FILE_ACCESS,
                        "The file " + path + " holds " + std::to_string(fileSize) +
                            " bytes, more than the " + std::to_string(StreamMemoryLimit()) +
                            " bytes a stream holds in memory.");
    const auto size = static_cast<DWORD>(fileSize);
    std::vector<std::uint8_t> content(size);
    DWORD read = 0;
    // An empty file skips the read and gives an empty vector; for any other, a count short of the
    // size is a failure too.
    if (size > 0 &&
        (!win32::ReadFile(file.get(), content.data(), size, &read, nullptr) || read != size))
        throw ReadFailure{win32::GetLastError()};
    return content;
}

}  // namespace

void CKeStreamOnFile::LoadFromFile(const std::wstring& name, CKeStorage* parent) {
    try {
        std::wstring streamName = parent ? name : win32::NameFromDisk(CanonicalizePath(name));
        const std::string narrow = win32::NameToDisk(streamName.empty() ? name : streamName);
        // Joined without a separator, so the parent's full name has to end in one: "C:\Data\" and
        // "a.txt" give "C:\Data\a.txt".
        const std::string path = parent ? parent->GetFullName() + narrow : narrow;
        BindLoaded(std::move(streamName), parent, ReadFile32(path));
    } catch (...) {
        Reset();
        throw;
    }
}

HRESULT CKeStreamOnFile::Open(const std::wstring& path, IStream** out) noexcept {
    return NewStream(out, [&](CKeStreamOnFile& stream) { stream.LoadFromFile(path, nullptr); });
}

HRESULT CKeStreamOnFile::FromContent(const std::wstring& path, std::vector<std::uint8_t> content,
                                     IStream** out) noexcept {
    return NewStream(out, [&](CKeStreamOnFile& stream) {
        stream.BindLoaded(win32::NameFromDisk(CanonicalizePath(path)), nullptr, std::move(content));
    });
}

template <class Bind>
HRESULT CKeStreamOnFile::NewStream(IStream** out, Bind&& bind) noexcept {
    if (!out)
        return MakeHr(E_POINTER);
    *out = nullptr;
    // This pointer owns the object until Detach hands its reference to the caller, so on failure
    // the stream is released and *out stays null.
    CComPtr<CComObject<CKeStreamOnFile>> stream;
    HRESULT hr = atl::CreateObject<CKeStreamOnFile>(stream);
    if (FAILED(hr))
        return hr;
    try {
        bind(*stream);
    } catch (...) {
        // Mapped inside the handler, while both the exception and the stream whose log wrapper is
        // used are still alive.
        return HrFromCurrentException(stream->GetLogWrapper());
    }
    *out = static_cast<IStream*>(stream.Detach());
    return S_OK;
}

void CKeStreamOnFile::Save() {
    const std::string path = GetFullName();
    if (!win32::WriteFileAtomic(win32::NameFromDisk(path), Content()))
        throw Zor::CHrUnhandledException(path.c_str(), KE_E_STM_FILE_ACCESS);
    // Reached only after the write succeeded, so a failed save is not marked as saved.
    MarkSaved();
}

}  // namespace ke::storage
