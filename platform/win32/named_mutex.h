// Named mutexes shared by the threads of this process and by every other process of the user.
//
// A name maps to one in-process mutex (from a process-wide table) and to a lock file in the
// user's lock folder (machine::LockFolder in machine.h, made with mode 0700), named after a
// 128-bit hash of the UTF-8 name. The lock file holds a process-shared robust mutex that every
// process with the name open maps. Taking the mutex takes the in-process one first, then the
// shared one, which costs no system call while nobody else holds it; the system hands a mutex
// whose owner thread or process ended holding it on as abandoned. The file lives while the
// name is open in some process: the last object of the name in a process removes it (under the
// mutex, marking it removed, so that others move to a new file), unless another process holds
// the mutex at that moment. Names compare exactly (no case folding).
//
// Ownership follows a Windows mutex: it belongs to a thread, the owning thread may take it
// again (each take needs its release), another thread's release fails with ERROR_NOT_OWNER,
// and a mutex whose owner ended without releasing it (a thread that exited, a process that
// was killed) is handed to the next waiter with WAIT_ABANDONED.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/types.h"
#include "platform/win32/handle.h"

namespace ke::win32 {

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_ABANDONED = 0x00000080;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

struct MutexState;

class NamedMutex {
public:
    // nullopt with the last error set when the runtime folder cannot be used. An empty name
    // gives a mutex of this process alone.
    static std::optional<NamedMutex> Create(std::wstring_view name);

    NamedMutex(NamedMutex&&) noexcept = default;
    NamedMutex& operator=(NamedMutex&&) noexcept = default;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    // Dropping the object does not release a hold, as closing a handle does not; the hold
    // ends with the last object of the name or with the owning thread.
    ~NamedMutex() = default;

    // WAIT_OBJECT_0, WAIT_ABANDONED (taken), WAIT_TIMEOUT or WAIT_FAILED.
    DWORD Wait(DWORD timeoutMilliseconds);
    // Waits without limit; an abandoned mutex counts as taken.
    void Lock();
    // Takes it against the other threads of this process only, for work on what this process
    // holds in memory: no other process is waited for and the lock file is not touched. Released
    // with Unlock like any take; a full take by the same thread meanwhile waits for the other
    // processes then.
    void LockWithinProcess();
    bool TryLock(std::chrono::milliseconds timeout);
    // false (ERROR_NOT_OWNER) when the calling thread does not own it.
    bool Unlock();

    // BasicLockable, for std::lock_guard and std::unique_lock.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(std::chrono::milliseconds(0)); }

    const std::wstring& name() const;
    // The lock file (native path); empty for a mutex without name.
    const std::string& lockFilePath() const;

private:
    explicit NamedMutex(std::shared_ptr<MutexState> state);
    std::shared_ptr<MutexState> state_;
};

// Opens or creates a mutex; ERROR_ALREADY_EXISTS as last error when this process already had
// it open. initialOwner takes it for the caller when the mutex was created by this call.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCWSTR name);
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMilliseconds);
BOOL ReleaseMutex(HANDLE handle);

}  // namespace ke::win32
