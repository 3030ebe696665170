#include "storage/archive_lock.h"

#include <filesystem>
#include <map>
#include <memory>

#include "platform/win32/codepage.h"

namespace ke::storage {
namespace {

// The lock of this process alone, for a path whose named mutex cannot be made. The mutexes are
// never freed: there is one per archive path so locked.
std::unique_lock<std::mutex> LockLocally(const std::string& key) {
    static std::mutex registryMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    std::mutex* archiveMutex = nullptr;
    {
        std::lock_guard<std::mutex> guard(registryMutex);
        auto& slot = locks[key];
        if (!slot)
            slot = std::make_unique<std::mutex>();
        archiveMutex = slot.get();
    }
    return std::unique_lock<std::mutex>(*archiveMutex);
}

}  // namespace

std::string ArchiveLockKey(const std::string& nativePath) {
    std::error_code ec;
    std::filesystem::path key = std::filesystem::weakly_canonical(nativePath, ec);
    if (ec)
        key = std::filesystem::absolute(nativePath, ec).lexically_normal();
    return ec ? nativePath : key.string();
}

ArchiveWriteLock::ArchiveWriteLock(const std::string& nativePath) {
    const std::string key = ArchiveLockKey(nativePath);
    shared_ = win32::NamedMutex::Create(L"ke_framework zip archive " + win32::Utf8ToWide(key));
    // An abandoned lock is taken like any other: the archive is whole either way.
    if (shared_ && shared_->Wait(win32::INFINITE) == win32::WAIT_FAILED)
        shared_.reset();
    if (!shared_)
        local_ = LockLocally(key);
}

ArchiveWriteLock::ArchiveWriteLock(ArchiveWriteLock&& other) noexcept
    : shared_(std::move(other.shared_)), local_(std::move(other.local_)) {
    other.shared_.reset();
}

ArchiveWriteLock::~ArchiveWriteLock() {
    if (shared_)
        shared_->Unlock();
}

}  // namespace ke::storage
