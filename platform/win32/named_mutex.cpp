#include "platform/win32/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/win32/codepage.h"
#include "platform/win32/last_error.h"
#include "platform/win32/machine.h"

namespace ke::win32 {

struct MutexState {
    std::wstring name;
    std::string lockPath;  // empty: this process only

    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;
    unsigned recursion = 0;
    bool abandoned = false;  // the last owner thread ended while holding it
    int fd = -1;             // the flocked lock file while owned

    ~MutexState();
};

namespace {

using Clock = std::chrono::steady_clock;

// Two independent 64-bit hashes of the name: FNV-1a and a multiply-xorshift mix.
std::string LockFileName(std::string_view utf8) {
    std::uint64_t fnv = 0xcbf29ce484222325ull;
    std::uint64_t mix = 0x9E3779B97F4A7C15ull ^ utf8.size();
    for (const unsigned char b : utf8) {
        fnv = (fnv ^ b) * 0x100000001b3ull;
        mix = (mix ^ b) * 0xff51afd7ed558ccdull;
        mix ^= mix >> 29;
    }
    mix ^= mix >> 33;
    char text[64];
    std::snprintf(text, sizeof(text), "mutex-%016llx%016llx.lock",
                  static_cast<unsigned long long>(fnv), static_cast<unsigned long long>(mix));
    return text;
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
    std::map<std::wstring, std::weak_ptr<MutexState>> states;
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

// A clean release removes the lock file while still holding it, so the folder keeps only the
// files of mutexes held now or abandoned; the marker of an abandoned owner stays in its file.
void CloseLockFile(MutexState& state, bool removeFile) {
    if (state.fd < 0)
        return;
    // A file that cannot be removed is at least emptied, so that no later owner takes it for
    // an abandoned one.
    if (removeFile && ::unlink(state.lockPath.c_str()) != 0 && ::ftruncate(state.fd, 0) != 0) {
        // The next owner reports an abandonment; the hold ends all the same.
    }
    ::flock(state.fd, LOCK_UN);
    ::close(state.fd);
    state.fd = -1;
}

OwnedByThread::~OwnedByThread() {
    for (auto& weak : held) {
        if (auto state = weak.lock()) {
            std::lock_guard lock(state->mutex);
            if (state->owner == std::this_thread::get_id()) {
                // The lock file keeps its owner marker, so other processes see the abandonment too.
                CloseLockFile(*state, false);
                state->owner = {};
                state->recursion = 0;
                state->abandoned = true;
                state->released.notify_one();
            }
        }
    }
}

int OpenLockFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == ENOENT && RecheckRuntimeFolder(path))
        return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    return fd;
}

// WAIT_OBJECT_0 once the flock is taken, WAIT_TIMEOUT or WAIT_FAILED (fd closed).
DWORD FlockUntil(int fd, DWORD timeout, Clock::time_point deadline) {
    for (;;) {
        const int operation = timeout == INFINITE ? LOCK_EX : LOCK_EX | LOCK_NB;
        if (::flock(fd, operation) == 0)
            return WAIT_OBJECT_0;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            SetLastErrorFromErrno(errno);
            ::close(fd);
            return WAIT_FAILED;
        }
        if (Clock::now() >= deadline) {
            ::close(fd);
            return WAIT_TIMEOUT;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Whether the locked file is still the one at the path: the owner before may have removed it
// between this open and this flock.
bool StillAtPath(int fd, const std::string& path, struct stat& held) {
    struct stat current {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &current) == 0 &&
           held.st_dev == current.st_dev && held.st_ino == current.st_ino;
}

// Takes the flock on the lock file until the deadline. Returns WAIT_OBJECT_0, WAIT_ABANDONED
// (the file carries the marker of an owner that died), WAIT_TIMEOUT or WAIT_FAILED.
DWORD LockFile(MutexState& state, DWORD timeout, Clock::time_point deadline) {
    for (;;) {
        const int fd = OpenLockFile(state.lockPath);
        if (fd < 0) {
            SetLastErrorFromErrno(errno, state.lockPath);
            return WAIT_FAILED;
        }
        if (const DWORD result = FlockUntil(fd, timeout, deadline); result != WAIT_OBJECT_0)
            return result;
        struct stat held {};
        if (!StillAtPath(fd, state.lockPath, held)) {
            ::close(fd);
            continue;
        }
        // A file left with content is the marker of an owner that ended without releasing.
        char marker[32];
        const int length =
            std::snprintf(marker, sizeof(marker), "%d\n", static_cast<int>(::getpid()));
        if (::pwrite(fd, marker, static_cast<std::size_t>(length), 0) < 0) {
            // Without the marker only the abandonment report is lost.
        }
        state.fd = fd;
        return held.st_size > 0 ? WAIT_ABANDONED : WAIT_OBJECT_0;
    }
}

DWORD Acquire(const std::shared_ptr<MutexState>& state, DWORD timeout) {
    const auto me = std::this_thread::get_id();
    const auto deadline = timeout == INFINITE ? Clock::time_point::max()
                                              : Clock::now() + std::chrono::milliseconds(timeout);
    std::unique_lock lock(state->mutex);
    if (state->owner == me) {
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
    if (!state->lockPath.empty()) {
        lock.unlock();
        const DWORD result = LockFile(*state, timeout, deadline);
        lock.lock();
        if (result == WAIT_TIMEOUT || result == WAIT_FAILED) {
            state->owner = {};
            state->abandoned = state->abandoned || abandoned;
            state->released.notify_one();
            return result;
        }
        abandoned = abandoned || result == WAIT_ABANDONED;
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
    if (--state.recursion > 0) {
        return true;
    }
    CloseLockFile(state, true);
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
    auto& slot = table.states[std::wstring(name)];
    if (auto state = slot.lock()) {
        existed = true;
        return state;
    }
    auto state = std::make_shared<MutexState>();
    state->name = std::wstring(name);
    state->lockPath = folder + "/" + LockFileName(WideToUtf8(name));
    slot = state;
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
    CloseLockFile(*this, owner == std::this_thread::get_id());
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
