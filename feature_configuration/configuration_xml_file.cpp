/*
 * Keeps one configuration document, its file name and its count of uses, and hands out the lock
 * that callers hold while they work on the document. Two locks are at work: state_ guards the
 * fields and is held only briefly, while mutex_ is held by a guard for a whole call. Take never
 * waits for mutex_ with state_ held, so the fields stay reachable while a caller holds the record.
 * Replaced or unused documents are moved out under state_ and freed after it.
 */
#include "feature_configuration/configuration_xml_file.h"

#include <algorithm>
#include <string>

#include "ke_common/log/log_entry.h"
#include "platform/win32/codepage.h"
#include "platform/win32/last_error.h"
#include "platform/win32/machine.h"

namespace ke::configuration {
namespace {

// The named mutex, else (the lock folder cannot be used) one of this process alone, which the
// log reports, else none.
std::shared_ptr<win32::NamedMutex> MakeMutex(const std::wstring& name, IHeskInterface* log) {
    std::optional<win32::NamedMutex> mutex = win32::NamedMutex::Create(name);
    // An empty name is not tried again, since the fallback is that same unnamed mutex.
    if (!mutex && !name.empty()) {
        // Read at once, because the next Create may overwrite the thread's last error and the log
        // line would then show the wrong cause.
        const DWORD error = win32::GetLastError();
        mutex = win32::NamedMutex::Create(L"");
        if (log) {
            const std::string line = "The lock of " + win32::WideToUtf8(name) +
                                     " is not shared with other processes (lock folder " +
                                     win32::machine::LockFolder() + ", error " +
                                     std::to_string(error) +
                                     "): its calls are ordered within this process only.";
            log->Log(1, CLogEntry::FromText(line.c_str()));
        }
    }
    if (!mutex)
        return nullptr;
    return std::make_shared<win32::NamedMutex>(std::move(*mutex));
}

}  // namespace

CConfigurationXMLFile::LockGuard& CConfigurationXMLFile::LockGuard::operator=(
    LockGuard&& other) noexcept {
    if (this != &other) {
        // The mutex already held is unlocked before the other one is taken over, otherwise it
        // would stay locked with no guard left to free it. The move leaves the other guard empty,
        // so its destructor unlocks nothing.
        Release();
        mutex_ = std::move(other.mutex_);
    }
    return *this;
}

// The reset makes a second call do nothing. The guard's share in the mutex keeps it alive until it
// is unlocked, even if the record has switched to another one.
void CConfigurationXMLFile::LockGuard::Release() noexcept {
    if (mutex_)
        mutex_->Unlock();
    mutex_.reset();
}

CConfigurationXMLFile::CConfigurationXMLFile() : mutex_(MakeMutex(L"", nullptr)) {}

// The mutex name is built from fileName_ because path has been moved from by then. This depends on
// fileName_ being declared before mutex_ in the class, as members are initialised in declaration
// order.
CConfigurationXMLFile::CConfigurationXMLFile(std::wstring path, IHeskInterface* log)
    : fileName_(std::move(path)), mutex_(MakeMutex(MutexNameOf(fileName_), log)) {}

CConfigurationXMLFile::~CConfigurationXMLFile() = default;

// For example, C:\cfg\a.xml gives C:/cfg/a.xml. Only the separators change; letter case and
// relative parts stay as given.
std::wstring CConfigurationXMLFile::MutexNameOf(std::wstring_view path) {
    std::wstring name(path);
    std::replace(name.begin(), name.end(), L'\\', L'/');
    return name;
}

void CConfigurationXMLFile::SetFileName(std::wstring path, IHeskInterface* log) {
    // Made before state_ is taken, so that creating the mutex and writing the log line do not
    // block the other methods, and before path is moved away.
    std::shared_ptr<win32::NamedMutex> mutex = MakeMutex(MutexNameOf(path), log);
    std::lock_guard lock(state_);
    fileName_ = std::move(path);
    mutex_ = std::move(mutex);
}

std::wstring CConfigurationXMLFile::GetFileName() const {
    std::lock_guard lock(state_);
    return fileName_;
}

void CConfigurationXMLFile::SetDocument(std::unique_ptr<CMSXML6Wrapper> document) {
    // Declared outside the block so that the replaced document is destroyed only after state_ has
    // been released.
    std::unique_ptr<CMSXML6Wrapper> old;
    {
        std::lock_guard lock(state_);
        old = std::exchange(document_, std::move(document));
    }
}

CMSXML6Wrapper* CConfigurationXMLFile::GetDocument() const {
    std::lock_guard lock(state_);
    return document_.get();
}

void CConfigurationXMLFile::AddUse() {
    std::lock_guard lock(state_);
    ++useCount_;
}

bool CConfigurationXMLFile::AddUseIfAlive() {
    std::lock_guard lock(state_);
    // Test and increment share one lock, so the last ReleaseUse cannot slip in between them and
    // leave a use on a record whose document has been freed.
    if (useCount_ < 1)
        return false;
    ++useCount_;
    return true;
}

void CConfigurationXMLFile::ReleaseUse() {
    std::unique_ptr<CMSXML6Wrapper> last;
    {
        std::lock_guard lock(state_);
        if (useCount_ < 1) {
            useCount_ = 0;
            return;
        }
        // From 2 to 1 the document stays; from 1 to 0 it is moved out, and GetDocument returns
        // null from then on unless a new one is set.
        if (--useCount_ == 0)
            last = std::move(document_);
    }
    // The document is freed outside the state lock: freeing a large tree takes a while.
}

LONG CConfigurationXMLFile::GetUseCount() const {
    std::lock_guard lock(state_);
    return useCount_;
}

CConfigurationXMLFile::LockGuard CConfigurationXMLFile::Lock() {
    return Take(false);
}

CConfigurationXMLFile::LockGuard CConfigurationXMLFile::LockWithinProcess() {
    return Take(true);
}

CConfigurationXMLFile::LockGuard CConfigurationXMLFile::Take(bool withinProcess) {
    for (;;) {
        std::shared_ptr<win32::NamedMutex> mutex;
        {
            // Only the pointer is copied under state_. Waiting with state_ held would deadlock:
            // the mutex's holder needs state_ for GetDocument or SetFileName before it can finish.
            std::lock_guard lock(state_);
            mutex = mutex_;
        }
        if (!mutex)
            return LockGuard();
        if (withinProcess)
            mutex->LockWithinProcess();
        else
            mutex->Lock();
        {
            std::lock_guard lock(state_);
            // Suppose A holds M1 and renames the record, which installs M2, while B waits for M1.
            // B gets M1 once A lets go, sees that the record now has M2, gives M1 back and starts
            // again with M2.
            if (mutex_ == mutex)
                return LockGuard(std::move(mutex));
        }
        // Renamed while this thread waited: the old mutex no longer guards the record.
        mutex->Unlock();
    }
}

}  // namespace ke::configuration
