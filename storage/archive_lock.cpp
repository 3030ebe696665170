/*
 * Reduces an archive path to a canonical key and finds or creates that key's mutex in a
 * process-wide map, which has a lock of its own.
 */
#include "storage/archive_lock.h"

#include <filesystem>
#include <map>
#include <memory>

namespace ke::storage {
namespace {

std::string CanonicalKey(const std::string& nativePath) {
    std::error_code ec;
    std::filesystem::path key = std::filesystem::weakly_canonical(nativePath, ec);
    // The fallback works on the text alone: "/a/./b/../c" becomes "/a/c", with symbolic links left
    // unresolved.
    if (ec) {
        key = std::filesystem::absolute(nativePath, ec).lexically_normal();
    }
    return ec ? nativePath : key.string();
}

}  // namespace

std::string ArchiveLockKey(const std::string& nativePath) {
    return CanonicalKey(nativePath);
}

std::unique_lock<std::mutex> LockArchiveForWriting(const std::string& nativePath) {
    // The mutexes are never freed: there is one per archive path the process ever wrote.
    static std::mutex registryMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;

    std::string key = CanonicalKey(nativePath);
    std::mutex* archiveMutex = nullptr;
    {
        std::lock_guard<std::mutex> guard(registryMutex);
        auto& slot = locks[key];
        if (!slot) {
            slot = std::make_unique<std::mutex>();
        }
        archiveMutex = slot.get();
    }
    // Waiting starts after the registry lock is released, so a blocked writer does not hold up
    // writers of other archives.
    return std::unique_lock<std::mutex>(*archiveMutex);
}

}  // namespace ke::storage
