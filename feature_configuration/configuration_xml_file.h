// The shared record of one configuration document: the document, the file name every change is
// saved to, the number of configurations that use it, and the lock that serialises their calls.
//
// The lock is a named mutex derived from the file name (every '\' becomes '/'), so all views of
// the document in this process and every other process that opened the same path text take
// turns. A record without a name (a document read from a stream) gets a mutex of this process
// alone, so that its views still take turns.
//
// Records are held by shared ownership (the configuration access's cache and each
// configuration); the use count says whether the document is alive: when it drops to 0 the
// document is freed and the record is dead, and the cache drops it on its next lookup.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "feature_configuration/msxml6_wrapper.h"
#include "ke_common/log/hesk_interface.h"
#include "platform/com/types.h"
#include "platform/win32/named_mutex.h"

namespace ke::configuration {

class CConfigurationXMLFile {
public:
    // Holds the record's lock from Lock() to its destruction; it releases exactly the mutex that
    // Lock() took, even when the record has been renamed meanwhile.
    class LockGuard {
    public:
        LockGuard() = default;
        LockGuard(LockGuard&& other) noexcept = default;
        LockGuard& operator=(LockGuard&& other) noexcept;
        LockGuard(const LockGuard&) = delete;
        LockGuard& operator=(const LockGuard&) = delete;
        ~LockGuard() { Release(); }

    private:
        friend class CConfigurationXMLFile;
        explicit LockGuard(std::shared_ptr<win32::NamedMutex> mutex) : mutex_(std::move(mutex)) {}
        void Release() noexcept;
        std::shared_ptr<win32::NamedMutex> mutex_;
    };

    CConfigurationXMLFile();
    // The record of a file: as SetFileName(path, log) on a new record, without first making the
    // mutex of this process that the name's mutex would replace at once.
    CConfigurationXMLFile(std::wstring path, IHeskInterface* log);
    ~CConfigurationXMLFile();
    CConfigurationXMLFile(const CConfigurationXMLFile&) = delete;
    CConfigurationXMLFile& operator=(const CConfigurationXMLFile&) = delete;

    // Stores the name and changes to the mutex of that name. While other threads may use the
    // record, call it only while holding the record's lock: a thread that was waiting for the
    // old mutex then notices the change and moves to the new one. When the named mutex cannot
    // be made (its lock folder is unusable), a mutex of this process alone stands in and a line
    // at level 1 of `log` says so.
    void SetFileName(std::wstring path, IHeskInterface* log = nullptr);
    std::wstring GetFileName() const;

    // Replaces (and frees) the document held before.
    void SetDocument(std::unique_ptr<CMSXML6Wrapper> document);
    // Valid while the caller holds a use of the record.
    CMSXML6Wrapper* GetDocument() const;

    void AddUse();
    // AddUse only while the record is alive (use count above 0): the cache's lookup, which
    // must never revive a record whose document is gone. false for a dead record.
    bool AddUseIfAlive();
    // Gives up one use; the last one frees the document. A count of 0 stays 0.
    void ReleaseUse();
    LONG GetUseCount() const;

    // Waits without a time limit for the record's current mutex (an abandoned mutex counts as
    // taken).
    [[nodiscard]] LockGuard Lock();
    // The same against the other threads of this process only: for reads of the document in
    // memory that other processes have no part in.
    [[nodiscard]] LockGuard LockWithinProcess();

    // The name of the mutex that a path text gives.
    static std::wstring MutexNameOf(std::wstring_view path);

private:
    LockGuard Take(bool withinProcess);

    mutable std::mutex state_;  // guards every field below
    std::wstring fileName_;
    std::unique_ptr<CMSXML6Wrapper> document_;
    LONG useCount_ = 0;
    std::shared_ptr<win32::NamedMutex> mutex_;
};

}  // namespace ke::configuration
