#include "platform/win32/named_mutex.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/hresult.h"
#include "platform/win32/codepage.h"
#include "platform/win32/last_error.h"
#include "platform/win32/machine.h"
#include "temp_dir.h"
#include "tests/support/run_threads.h"

namespace ke::win32 {
namespace {

// A child process running the mutex helper, with pipes to its standard input and output. It
// uses the lock folder given ("" for the machine's), under the environment given beside this
// process's.
class Child {
public:
    explicit Child(const std::string& mutexName,
                   const std::string& lockFolder = machine::LockFolder(),
                   const char* runtimeDir = nullptr, const char* mode = nullptr) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            if (runtimeDir != nullptr)
                ::setenv("XDG_RUNTIME_DIR", runtimeDir, 1);
            ::execl(KE_WIN32_MUTEX_CHILD, KE_WIN32_MUTEX_CHILD, mutexName.c_str(),
                    lockFolder.c_str(), mode, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~Child() {
        ::close(toChild_);
        ::close(fromChild_);
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The next line from the child, or "" when none arrives within the time given.
    std::string ReadLine(int timeoutMs) {
        std::string line;
        char c = 0;
        while (true) {
            pollfd p{fromChild_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0 || ::read(fromChild_, &c, 1) != 1)
                return line.empty() ? "" : line;
            if (c == '\n')
                return line;
            line.push_back(c);
        }
    }
    void Send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(toChild_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void Kill() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
    bool reaped_ = false;
};

class NamedMutexTest : public ::testing::Test {
protected:
    // A folder of the test's own: names such as "x" must not meet those of other programs.
    void SetUp() override { machine::SetLockFolderForThisProcess(runtime_.native("ke_framework")); }
    void TearDown() override { machine::SetLockFolderForThisProcess(""); }
    test::TempDir runtime_;
};

TEST_F(NamedMutexTest, SecondProcessWaitsUntilTheFirstReleases) {
    auto mutex = NamedMutex::Create(L"/data/config \u00E4.xml");
    ASSERT_TRUE(mutex.has_value());
    ASSERT_EQ(mutex->Wait(INFINITE), WAIT_OBJECT_0);
    // The same name as above, here in UTF-8: C3 A4 is U+00E4. The child widens its argument, so
    // both processes must arrive at one mutex.
    Child child("/data/config \xC3\xA4.xml");
    // Silence for 300 ms is the evidence of blocking, since the child prints only after its wait
    // has returned.
    EXPECT_EQ(child.ReadLine(300), "");  // blocked behind this process
    ASSERT_TRUE(mutex->Unlock());
    EXPECT_EQ(child.ReadLine(10000), "locked 0");
    // The roles are now reversed: the child reported the lock and holds it until told to release.
    EXPECT_FALSE(mutex->TryLock(std::chrono::milliseconds(50)));
    child.Send("release");
    EXPECT_EQ(child.ReadLine(10000), "released");
    EXPECT_TRUE(mutex->TryLock(std::chrono::seconds(10)));
    EXPECT_TRUE(mutex->Unlock());
    EXPECT_EQ(child.Wait(), 0);

    struct stat st {};
    ASSERT_EQ(::stat(runtime_.native("ke_framework").c_str(), &st), 0);
    // Only the owner may enter the folder that the mutex made for its lock files.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat looks at the entry itself, so even a dangling symbolic link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

TEST_F(NamedMutexTest, KilledHolderReleasesAndIsReportedAbandoned) {
    auto mutex = NamedMutex::Create(L"C:/cfg/a.xml");
    ASSERT_TRUE(mutex.has_value());
    Child child("C:/cfg/a.xml");
    ASSERT_EQ(child.ReadLine(10000), "locked 0");
    EXPECT_EQ(mutex->Wait(0), WAIT_TIMEOUT);
    child.Kill();
    EXPECT_TRUE(Exists(mutex->lockFilePath()));  // the marker of the killed owner
    EXPECT_EQ(mutex->Wait(10000), WAIT_ABANDONED);
    EXPECT_TRUE(mutex->Unlock());
    EXPECT_EQ(mutex->Wait(0), WAIT_OBJECT_0);  // reported once
    EXPECT_TRUE(mutex->Unlock());
    const std::string file = mutex->lockFilePath();
    mutex.reset();
    EXPECT_FALSE(Exists(file));  // the last object of the name takes its file away
}

// Closing a name removes its lock file, so the folder does not grow with every name ever
// taken; processes that race for a file being removed still exclude each other.
TEST_F(NamedMutexTest, CleanReleasesLeaveNoLockFiles) {
    constexpr int kProcesses = 4;
    constexpr int kRounds = 150;
    const std::string counter = runtime_.native("counter");
    runtime_.Write("counter", "0");
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        // The forked child reports through its exit status and leaves by _exit, so it does not run
        // on into the parent's checks or destroy the fixture and its temporary folder.
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kRounds && ok; ++i) {
                // Opening the mutex anew in each round makes the processes meet while the lock
                // file is being removed and created again.
                auto mutex = NamedMutex::Create(L"raced");
                ok = mutex && mutex->Wait(INFINITE) == WAIT_OBJECT_0;
                // Read, pause, write: a second holder in between loses an increment.
                char text[16] = {};
                const int in = ::open(counter.c_str(), O_RDONLY);
                // One byte stays zero as the terminator that atoi needs.
                ok = ok && in >= 0 && ::read(in, text, sizeof text - 1) > 0;
                ::close(in);
                std::this_thread::yield();
                const std::string next = std::to_string(std::atoi(text) + 1);
                // Truncation leaves the counter empty for a moment. A reader that got in without
                // the lock could see no bytes, which also fails its round.
                const int out = ::open(counter.c_str(), O_WRONLY | O_TRUNC);
                ok = ok && out >= 0 &&
                     ::write(out, next.data(), next.size()) == static_cast<ssize_t>(next.size());
                ::close(out);
                ok = ok && mutex->Unlock();
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // 4 processes with 150 rounds each must give 600; a smaller figure means that two holders
    // overlapped.
    EXPECT_EQ(runtime_.Read("counter"), std::to_string(kProcesses * kRounds));

    for (const wchar_t* name : {L"one", L"two", L"three"}) {
        auto mutex = NamedMutex::Create(name);
        ASSERT_EQ(mutex->Wait(INFINITE), WAIT_OBJECT_0);
        EXPECT_TRUE(Exists(mutex->lockFilePath()));
        EXPECT_TRUE(mutex->Unlock());
    }
    const std::string folder = runtime_.native("ke_framework");
    // Empty: rmdir succeeds. A mutex taken afterwards makes the folder again.
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    auto again = NamedMutex::Create(L"one");
    ASSERT_EQ(again->Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(again->Unlock());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A process that ends with a name still open (a host that never releases its objects) leaves
// no lock file behind.
TEST_F(NamedMutexTest, AProcessEndingWithTheNameOpenTakesItsFileAlong) {
    Child child("left open", machine::LockFolder(), nullptr, "leave-open");
    ASSERT_EQ(child.ReadLine(10000), "locked 0");
    auto mutex = NamedMutex::Create(L"left open");
    EXPECT_TRUE(Exists(mutex->lockFilePath()));
    child.Send("release");
    EXPECT_EQ(child.ReadLine(10000), "released");
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_FALSE(Exists(mutex->lockFilePath()));
    ASSERT_EQ(mutex->Wait(0), WAIT_OBJECT_0);  // and the name works on
    EXPECT_TRUE(mutex->Unlock());
}

// A take within the process waits for no other process and leaves the lock file alone, but
// still keeps the other threads out; a full take on top of it waits for the other processes.
TEST_F(NamedMutexTest, TakesWithinTheProcessKeepOutThreadsOnly) {
    auto mutex = NamedMutex::Create(L"within");
    mutex->LockWithinProcess();
    EXPECT_FALSE(Exists(mutex->lockFilePath()));
    mutex->Unlock();

    Child child("within");
    ASSERT_EQ(child.ReadLine(10000), "locked 0");
    mutex->LockWithinProcess();  // the child's hold does not matter
    bool otherThreadTook = true;
    std::thread([&] {
        otherThreadTook = NamedMutex::Create(L"within")->TryLock(std::chrono::milliseconds(50));
    }).join();
    EXPECT_FALSE(otherThreadTook);
    EXPECT_FALSE(mutex->TryLock(std::chrono::milliseconds(50)));  // the child holds it
    child.Send("release");
    EXPECT_EQ(child.ReadLine(10000), "released");
    EXPECT_TRUE(mutex->TryLock(std::chrono::seconds(10)));
    EXPECT_TRUE(mutex->Unlock());  // the full take
    EXPECT_EQ(child.Wait(), 0);

    // The other processes are free again while the in-process take still keeps threads out.
    Child next("within");
    EXPECT_EQ(next.ReadLine(10000), "locked 0");
    next.Send("release");
    EXPECT_EQ(next.ReadLine(10000), "released");
    EXPECT_TRUE(mutex->Unlock());
    EXPECT_FALSE(mutex->Unlock());
    EXPECT_EQ(next.Wait(), 0);
}

TEST_F(NamedMutexTest, ThreadsExcludeEachOther) {
    auto first = NamedMutex::Create(L"shared");
    ASSERT_TRUE(first.has_value());
    std::atomic<int> inside{0};
    int counter = 0;
    bool overlapped = false;
    ke::test::RunThreads(4, [&](int) {
        auto mine = NamedMutex::Create(L"shared");  // one mutex however often it is opened
        for (int i = 0; i < 500; ++i) {
            std::lock_guard lock(*mine);
            // fetch_add returns the count before the addition, so anything but 0 means another
            // thread is already inside.
            if (inside.fetch_add(1) != 0)
                overlapped = true;
            // A plain int on purpose of the check: only the mutex orders these increments, and 4
            // times 500 must give 2000.
            ++counter;
            inside.fetch_sub(1);
        }
    });
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(counter, 2000);
}

// Names opened and dropped at once by several threads: a name whose last object is going while
// another thread opens it again gets a new mutex, and the table never keeps the name of a
// mutex that has gone (under ASan a stale name would be read after it was freed).
TEST_F(NamedMutexTest, NamesComeAndGoWhileOtherThreadsOpenThem) {
    std::atomic<int> failed{0};
    ke::test::RunThreads(6, [&](int thread) {
        for (int i = 0; i < 3000; ++i) {
            const std::wstring name = L"churn-" + std::to_wstring((i + thread) % 3);
            auto mutex = NamedMutex::Create(name);
            if (!mutex || mutex->name() != name) {
                ++failed;
                continue;
            }
            std::lock_guard lock(*mutex);
        }
    });
    EXPECT_EQ(failed.load(), 0);
    auto again = NamedMutex::Create(L"churn-0");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->Wait(0), WAIT_OBJECT_0);
    EXPECT_TRUE(again->Unlock());
}

TEST_F(NamedMutexTest, OwnerMayRecurseOthersMayNotRelease) {
    auto mutex = NamedMutex::Create(L"recursive");
    ASSERT_TRUE(mutex.has_value());
    ASSERT_EQ(mutex->Wait(INFINITE), WAIT_OBJECT_0);
    // The second wait by the owner succeeds at once and adds a level, so two unlocks are needed
    // before others get in.
    ASSERT_EQ(mutex->Wait(0), WAIT_OBJECT_0);
    // Ownership belongs to a thread, so the attempt runs on a new one. It first tries to release
    // what it does not own, which must fail whether the mutex is held or free, and gives back the
    // lock if it got it.
    const auto otherTry = [&] {
        bool taken = false;
        DWORD releaseError = 0;
        std::thread([&] {
            auto other = NamedMutex::Create(L"recursive");
            if (!other->Unlock())
                releaseError = GetLastError();
            taken = other->TryLock(std::chrono::milliseconds(0));
            if (taken)
                other->Unlock();
        }).join();
        EXPECT_EQ(releaseError, ERROR_NOT_OWNER);
        return taken;
    };
    EXPECT_FALSE(otherTry());
    EXPECT_TRUE(mutex->Unlock());
    EXPECT_FALSE(otherTry());  // still held once
    EXPECT_TRUE(mutex->Unlock());
    EXPECT_TRUE(otherTry());
    EXPECT_FALSE(mutex->Unlock());
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST_F(NamedMutexTest, HandleCallsAndThreadExitAbandonment) {
    HANDLE a = CreateMutexW(nullptr, FALSE, L"handles");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE b = CreateMutexW(nullptr, FALSE, L"handles");
    ASSERT_NE(b, nullptr);
    // The existing mutex is still opened; only the last error tells that it was not newly made.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    std::thread([&] { EXPECT_EQ(WaitForSingleObject(b, INFINITE), WAIT_OBJECT_0); }).join();
    // The thread ended while owning it: the next wait gets it, abandoned.
    EXPECT_EQ(WaitForSingleObject(a, 5000), WAIT_ABANDONED);
    // This thread now owns the mutex through a, so another thread can neither take nor release it
    // through b.
    std::thread([&] {
        EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
        EXPECT_FALSE(ReleaseMutex(b));
    }).join();
    EXPECT_TRUE(ReleaseMutex(a));
    // Releasing through a cleared the abandoned state, so the wait through b reports a normal
    // acquisition.
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(b));
    EXPECT_TRUE(CloseHandle(a));
    EXPECT_TRUE(CloseHandle(b));
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);

    auto x = NamedMutex::Create(L"name one");
    auto y = NamedMutex::Create(L"name two");
    EXPECT_NE(x->lockFilePath(), y->lockFilePath());
    EXPECT_EQ(NamedMutex::Create(L"name one")->lockFilePath(), x->lockFilePath());
    EXPECT_NE(NamedMutex::Create(L"NAME ONE")->lockFilePath(),
              x->lockFilePath());  // names compare exactly
}

TEST_F(NamedMutexTest, UnsafeRuntimeFolderIsRefused) {
    const std::string shared = runtime_.native("shared");
    ::mkdir(shared.c_str(), 0777);
    ::chmod(shared.c_str(), 0777);
    ::mkdir((shared + "/ke_framework").c_str(), 0777);
    ::chmod((shared + "/ke_framework").c_str(), 0777);  // writable by others
    machine::SetLockFolderForThisProcess(shared + "/ke_framework");
    EXPECT_FALSE(NamedMutex::Create(L"x").has_value());
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, L"x"), nullptr);
}

// The machine's lock folder is found whatever the environment says: a process started with
// another runtime folder (a service beside a session) waits for the mutex like any other.
TEST_F(NamedMutexTest, ProcessesWithAnotherEnvironmentShareTheLock) {
    machine::SetLockFolderForThisProcess("");
    const std::string name = "/tmp/shared by environments " + std::to_string(::getpid()) + ".xml";
    auto mutex = NamedMutex::Create(Utf8ToWide(name));
    ASSERT_TRUE(mutex.has_value());
    ASSERT_EQ(mutex->Wait(INFINITE), WAIT_OBJECT_0);
    Child child(name, "", runtime_.native().c_str());
    EXPECT_EQ(child.ReadLine(300), "");  // blocked behind this process
    ASSERT_TRUE(mutex->Unlock());
    EXPECT_EQ(child.ReadLine(10000), "locked 0");
    child.Send("release");
    EXPECT_EQ(child.ReadLine(10000), "released");
    EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace ke::win32
