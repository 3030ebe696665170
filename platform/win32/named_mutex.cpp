#include "platform/win32/named_mutex.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <unordered_map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/win32/codepage.h"
#include "platform/win32/last_error.h"
#include "platform/win32/machine.h"

namespace ke::win32 {

// The lock file's content, mapped by every process that has the name open: a process-shared,
// robust mutex (the system hands it on with EOWNERDEAD when its owner thread or process ended
// holding it) and the mark that its file has been removed from the folder.
struct SharedLock {
    std::uint32_t magic;    // kSharedMagic: the file is complete (it is published so)
    std::uint32_t removed;  // set under the mutex just before the file is unlinked
    pthread_mutex_t mutex;
};

struct MutexState {
    std::wstring name;
    std::string lockPath;  // empty: this process only

    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;
    unsigned recursion = 0;
    bool abandoned = false;  // the last owner thread ended while holding it
    // The mapped lock file, from the first take until the last object of the name goes; only
    // the owner thread changes it (or the destructor, when nobody is left).
    SharedLock* shared = nullptr;
    bool sharedHeld = false;   // shared->mutex is taken by the owner thread
    unsigned sharedDepth = 0;  // the recursion level of the take that took it

    ~MutexState();
};

namespace {

using Clock = std::chrono::steady_clock;

// The folder, "/" and the lock file's name: two independent 64-bit hashes of the name, FNV-1a
// and a multiply-xorshift mix.
std::string LockFilePath(std::string_view folder, std::string_view utf8) {
    std::uint64_t fnv = 0xcbf29ce484222325ull;
    std::uint64_t mix = 0x9E3779B97F4A7C15ull ^ utf8.size();
    for (const unsigned char b : utf8) {
        fnv = (fnv ^ b) * 0x100000001b3ull;
        mix = (mix ^ b) * 0xff51afd7ed558ccdull;
        mix ^= mix >> 29;
    }
    mix ^= mix >> 33;
    char text[64];
    // "shared-": the files of the flock-based lock files that came before are named "mutex-",
    // so one left behind by an older build is never taken for a mapped lock.
    const int length =
        std::snprintf(text, sizeof(text), "shared-%016llx%016llx.lock",
                      static_cast<unsigned long long>(fnv), static_cast<unsigned long long>(mix));
    std::string path;
    path.reserve(folder.size() + 1 + static_cast<std::size_t>(length));
    path.append(folder).append(1, '/').append(text, static_cast<std::size_t>(length));
    return path;
}

// Makes the folder of the lock files (0700) and refuses it unless it is a real folder of this
// user that nobody else may write to.
bool CheckRuntimeFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        SetLastErrorFromErrno(errno, folder);
        return false;
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        SetLastErrorFromErrno(errno, folder);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// The per-user folder of the lock files. Checked once per folder and process: only its owner
// may replace a folder of mode 0700, and a folder that goes away is made again when a lock file
// cannot be opened in it.
struct CheckedFolder {
    std::mutex mutex;
    std::string folder;
};
CheckedFolder& LastChecked() {
    static CheckedFolder checked;
    return checked;
}

bool RuntimeFolder(std::string& folder) {
    folder = machine::LockFolder();
    CheckedFolder& checked = LastChecked();
    std::lock_guard lock(checked.mutex);
    if (checked.folder == folder)
        return true;
    if (!CheckRuntimeFolder(folder))
        return false;
    checked.folder = folder;
    return true;
}

// After the folder of lockPath was found missing.
bool RecheckRuntimeFolder(const std::string& lockPath) {
    const std::string folder = lockPath.substr(0, lockPath.rfind('/'));
    CheckedFolder& checked = LastChecked();
    std::lock_guard lock(checked.mutex);
    if (!CheckRuntimeFolder(folder))
        return false;
    checked.folder = folder;
    return true;
}

struct Table {
    std::mutex mutex;
    // Keyed by a view of each state's own name: an entry goes with its state (the destructor
    // removes it) or is replaced together with its key once its state has expired.
    std::unordered_map<std::wstring_view, std::weak_ptr<MutexState>> states;
    // At the process's exit the lock files of the names still open here go, as they would with
    // their last objects (unless a mutex is held then), so that a process ending with documents
    // open leaves none behind.
    ~Table();
};
Table& States() {
    static Table table;
    return table;
}

// The mutexes the current thread owns (each leaves the list when released); at thread exit
// those still owned are abandoned.
struct OwnedByThread {
    std::vector<std::weak_ptr<MutexState>> held;
    ~OwnedByThread();
};
thread_local OwnedByThread t_owned;

constexpr std::uint32_t kSharedMagic = 0x314d454b;  // "KEM1"
constexpr std::size_t kSharedSize = 4096;

void Unmap(SharedLock* shared) {
    ::munmap(shared, kSharedSize);
}

// Removes the lock file while holding its mutex, which this thread has taken: processes that
// still map it notice the mark at their next take and move to a new file. A file marked
// removed already is no longer the one at the path, which must stay; a file that cannot be
// removed stays in use.
void RemoveSharedFile(MutexState& state) {
    if (state.shared->removed == 0 && ::unlink(state.lockPath.c_str()) == 0)
        state.shared->removed = 1;
    ::pthread_mutex_unlock(&state.shared->mutex);
    Unmap(state.shared);
    state.shared = nullptr;
    state.sharedHeld = false;
}

// A new lock file for path, complete before it appears under its name: an unnamed file linked
// in through /proc, or a named temporary linked in and removed; nullptr with errno (EEXIST when
// another process published one first).
SharedLock* PublishSharedFile(const std::string& path, bool unnamed) {
    std::string temporary;
    int fd = -1;
    if (unnamed) {
        fd = ::open(path.substr(0, path.rfind('/')).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } else {
        temporary = path + ".XXXXXX";  // removed again once linked
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    }
    if (fd < 0)
        return nullptr;
    SharedLock* shared = nullptr;
    if (::ftruncate(fd, kSharedSize) == 0) {
        void* mapped = ::mmap(nullptr, kSharedSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped != MAP_FAILED) {
            shared = static_cast<SharedLock*>(mapped);
            pthread_mutexattr_t attributes;
            ::pthread_mutexattr_init(&attributes);
            ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
            ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
            ::pthread_mutex_init(&shared->mutex, &attributes);
            ::pthread_mutexattr_destroy(&attributes);
            shared->removed = 0;
            shared->magic = kSharedMagic;
        }
    }
    int published = -1;
    if (shared != nullptr) {
        if (temporary.empty()) {
            char self[64];
            std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
            published = ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
        } else {
            published = ::link(temporary.c_str(), path.c_str());
        }
    }
    const int error = errno;
    if (!temporary.empty())
        ::unlink(temporary.c_str());
    ::close(fd);
    if (published != 0) {
        if (shared != nullptr)
            Unmap(shared);
        errno = error;
        return nullptr;
    }
    return shared;
}

Table::~Table() {
    std::vector<std::shared_ptr<MutexState>> open;
    {
        std::lock_guard lock(mutex);
        for (const auto& [name, weak] : states)
            if (auto state = weak.lock())
                open.push_back(std::move(state));
    }
    for (const std::shared_ptr<MutexState>& state : open) {
        std::lock_guard lock(state->mutex);
        if (state->owner != std::thread::id() || state->shared == nullptr)
            continue;
        const int result = ::pthread_mutex_trylock(&state->shared->mutex);
        if (result == EOWNERDEAD)
            ::pthread_mutex_consistent(&state->shared->mutex);
        if (result == 0 || result == EOWNERDEAD)
            RemoveSharedFile(*state);
    }
}

SharedLock* CreateSharedFile(const std::string& path) {
    SharedLock* shared = PublishSharedFile(path, true);
    if (shared == nullptr && errno != EEXIST)
        shared = PublishSharedFile(path, false);  // no unnamed files, or no /proc, here
    return shared;
}

// Maps the lock file at path, made when missing; nullptr with errno.
SharedLock* MapSharedFile(const std::string& path) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            if (errno != ENOENT)
                return nullptr;
            if (SharedLock* shared = CreateSharedFile(path))
                return shared;
            if (errno == ENOENT && !RecheckRuntimeFolder(path))
                return nullptr;
            continue;  // published by another process meanwhile, or the folder made again
        }
        struct stat st {};
        void* mapped = MAP_FAILED;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            st.st_size == static_cast<off_t>(kSharedSize))
            mapped = ::mmap(nullptr, kSharedSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (mapped != MAP_FAILED) {
            auto* shared = static_cast<SharedLock*>(mapped);
            if (shared->magic == kSharedMagic)
                return shared;
            Unmap(shared);
        }
        errno = EINVAL;  // not a lock file of this system
        return nullptr;
    }
    errno = EAGAIN;
    return nullptr;
}

OwnedByThread::~OwnedByThread() {
    for (auto& weak : held) {
        if (auto state = weak.lock()) {
            std::lock_guard lock(state->mutex);
            if (state->owner == std::this_thread::get_id()) {
                // The shared mutex stays taken: the system hands it on as abandoned when this
                // thread is gone, to the next taker of this process or of any other.
                state->sharedHeld = false;
                state->owner = {};
                state->recursion = 0;
                state->abandoned = true;
                state->released.notify_one();
            }
        }
    }
}

// Takes the shared mutex until the deadline. Returns WAIT_OBJECT_0, WAIT_ABANDONED (its owner
// ended holding it), WAIT_TIMEOUT or WAIT_FAILED.
DWORD LockShared(MutexState& state, DWORD timeout, Clock::time_point deadline) {
    for (;;) {
        if (state.shared == nullptr) {
            state.shared = MapSharedFile(state.lockPath);
            if (state.shared == nullptr) {
                SetLastErrorFromErrno(errno, state.lockPath);
                return WAIT_FAILED;
            }
        }
        pthread_mutex_t* mutex = &state.shared->mutex;
        int result = 0;
        if (timeout == INFINITE) {
            result = ::pthread_mutex_lock(mutex);
        } else if (timeout == 0) {
            result = ::pthread_mutex_trylock(mutex);
        } else {
            const auto since = deadline.time_since_epoch();
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
            const timespec until{
                static_cast<time_t>(seconds.count()),
                static_cast<long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())};
            result = ::pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &until);
        }
        bool abandoned = false;
        if (result == EOWNERDEAD) {
            ::pthread_mutex_consistent(mutex);
            abandoned = true;
            result = 0;
        }
        if (result == EBUSY || result == ETIMEDOUT)
            return WAIT_TIMEOUT;
        if (result != 0) {
            SetLastErrorFromErrno(result);
            return WAIT_FAILED;
        }
        if (state.shared->removed != 0) {
            // Removed by a process that closed the name: take the file that replaces it.
            ::pthread_mutex_unlock(mutex);
            Unmap(state.shared);
            state.shared = nullptr;
            continue;
        }
        state.sharedHeld = true;
        return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
    }
}

// Takes the mutex for the calling thread; the shared side too unless withinProcess, or when
// a take of this thread's holds only the in-process side so far.
DWORD Acquire(const std::shared_ptr<MutexState>& state, DWORD timeout, bool withinProcess = false) {
    const auto me = std::this_thread::get_id();
    const auto deadline = timeout == INFINITE ? Clock::time_point::max()
                                              : Clock::now() + std::chrono::milliseconds(timeout);
    std::unique_lock lock(state->mutex);
    if (state->owner == me) {
        if (!withinProcess && !state->sharedHeld && !state->lockPath.empty()) {
            // Held within this process only so far: other processes are waited for now, while
            // this thread keeps the in-process side.
            lock.unlock();
            const DWORD result = LockShared(*state, timeout, deadline);
            lock.lock();
            if (result == WAIT_TIMEOUT || result == WAIT_FAILED)
                return result;
            state->sharedDepth = state->recursion + 1;
            ++state->recursion;
            return result;
        }
        ++state->recursion;
        return WAIT_OBJECT_0;
    }
    while (state->owner != std::thread::id()) {
        if (timeout == INFINITE) {
            state->released.wait(lock);
        } else if (state->released.wait_until(lock, deadline) == std::cv_status::timeout &&
                   state->owner != std::thread::id()) {
            return WAIT_TIMEOUT;
        }
    }
    // Hold the in-process side while waiting for other processes.
    state->owner = me;
    bool abandoned = std::exchange(state->abandoned, false);
    if (!withinProcess && !state->lockPath.empty()) {
        lock.unlock();
        const DWORD result = LockShared(*state, timeout, deadline);
        lock.lock();
        if (result == WAIT_TIMEOUT || result == WAIT_FAILED) {
            state->owner = {};
            state->abandoned = state->abandoned || abandoned;
            state->released.notify_one();
            return result;
        }
        abandoned = abandoned || result == WAIT_ABANDONED;
        state->sharedDepth = 1;
    }
    state->recursion = 1;
    t_owned.held.erase(std::remove_if(t_owned.held.begin(), t_owned.held.end(),
                                      [](const auto& w) { return w.expired(); }),
                       t_owned.held.end());
    t_owned.held.push_back(state);
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

bool Release(MutexState& state) {
    std::lock_guard lock(state.mutex);
    if (state.owner != std::this_thread::get_id()) {
        SetLastError(ERROR_NOT_OWNER);
        return false;
    }
    --state.recursion;
    if (state.sharedHeld && state.recursion < state.sharedDepth) {
        ::pthread_mutex_unlock(&state.shared->mutex);
        state.sharedHeld = false;
    }
    if (state.recursion > 0) {
        return true;
    }
    state.owner = {};
    // The thread's list holds only what it owns, so taking a mutex never walks every mutex
    // the thread ever took.
    std::erase_if(t_owned.held, [&](const std::weak_ptr<MutexState>& held) {
        const auto owned = held.lock();
        return !owned || owned.get() == &state;
    });
    state.released.notify_one();
    return true;
}

std::shared_ptr<MutexState> OpenState(std::wstring_view name, bool& existed) {
    existed = false;
    if (name.empty()) {
        return std::make_shared<MutexState>();
    }
    std::string folder;
    if (!RuntimeFolder(folder)) {
        return nullptr;
    }
    Table& table = States();
    std::lock_guard lock(table.mutex);
    if (const auto it = table.states.find(name); it != table.states.end()) {
        if (auto state = it->second.lock()) {
            existed = true;
            return state;
        }
        table.states.erase(it);  // its key views the name of a state that is going
    }
    auto state = std::make_shared<MutexState>();
    state->name = std::wstring(name);
    state->lockPath = LockFilePath(folder, WideToUtf8(name));
    table.states.emplace(state->name, state);
    return state;
}

struct MutexObject final : KernelObject {
    explicit MutexObject(std::shared_ptr<MutexState> s) : state(std::move(s)) {}
    std::shared_ptr<MutexState> state;
};

MutexObject* AsMutex(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? nullptr : dynamic_cast<MutexObject*>(handle);
}

}  // namespace

MutexState::~MutexState() {
    // The last object of the name in this process: its lock file goes, unless another process
    // holds the mutex now (then the file stays for it), or another thread of this process
    // does (then the mapping stays until that thread ends, which hands the mutex on).
    if (shared != nullptr && (!sharedHeld || owner == std::this_thread::get_id())) {
        if (sharedHeld) {
            RemoveSharedFile(*this);
        } else {
            const int result = ::pthread_mutex_trylock(&shared->mutex);
            if (result == EOWNERDEAD)
                ::pthread_mutex_consistent(&shared->mutex);
            if (result == 0 || result == EOWNERDEAD)
                RemoveSharedFile(*this);
            else
                Unmap(shared);
        }
    }
    if (name.empty())
        return;
    Table& table = States();
    std::lock_guard lock(table.mutex);
    const auto it = table.states.find(name);
    if (it != table.states.end() && it->second.expired()) {
        table.states.erase(it);
    }
}

std::optional<NamedMutex> NamedMutex::Create(std::wstring_view name) {
    bool existed = false;
    auto state = OpenState(name, existed);
    if (!state) {
        return std::nullopt;
    }
    return NamedMutex(std::move(state));
}

NamedMutex::NamedMutex(std::shared_ptr<MutexState> state) : state_(std::move(state)) {}

DWORD NamedMutex::Wait(DWORD timeoutMilliseconds) {
    if (!state_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return Acquire(state_, timeoutMilliseconds);
}

void NamedMutex::Lock() {
    Wait(INFINITE);
}

void NamedMutex::LockWithinProcess() {
    if (state_)
        Acquire(state_, INFINITE, true);
}

bool NamedMutex::TryLock(std::chrono::milliseconds timeout) {
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INFINITE - 1);
    const DWORD result = Wait(static_cast<DWORD>(ms));
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

bool NamedMutex::Unlock() {
    if (!state_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return Release(*state_);
}

const std::wstring& NamedMutex::name() const {
    static const std::wstring empty;
    return state_ ? state_->name : empty;
}

const std::string& NamedMutex::lockFilePath() const {
    static const std::string empty;
    return state_ ? state_->lockPath : empty;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
    bool existed = false;
    auto state = OpenState(name == nullptr ? L"" : name, existed);
    if (!state) {
        return nullptr;
    }
    if (initialOwner && !existed) {
        Acquire(state, INFINITE);
    }
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return new MutexObject(std::move(state));
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMilliseconds) {
    MutexObject* mutex = AsMutex(handle);
    if (mutex == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return Acquire(mutex->state, timeoutMilliseconds);
}

BOOL ReleaseMutex(HANDLE handle) {
    MutexObject* mutex = AsMutex(handle);
    if (mutex == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return Release(*mutex->state) ? TRUE : FALSE;
}

}  // namespace ke::win32
