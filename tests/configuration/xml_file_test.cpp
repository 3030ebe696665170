// The shared record: its mutex name, its use count and its lock across renames, threads and
// processes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "feature_configuration/configuration_xml_file.h"
#include "platform/win32/named_mutex.h"

using ke::configuration::CConfigurationXMLFile;
using ke::configuration::CMSXML6Wrapper;

namespace ke::test {
namespace {

// A name of this test run alone, so that parallel runs do not share locks.
std::wstring UniqueName(const wchar_t* leaf) {
    return L"C:\\ke_config_test\\" + std::to_wstring(::getpid()) + L"\\" + leaf;
}

// Whether another thread could take the named mutex now.
bool IsFreeForOthers(const std::wstring& mutexName) {
    bool free = false;
    std::thread([&] {
        auto mutex = win32::NamedMutex::Create(mutexName);
        ASSERT_TRUE(mutex);
        free = mutex->TryLock(std::chrono::milliseconds(0));
        if (free)
            mutex->Unlock();
    }).join();
    return free;
}

TEST(XmlFileTest, MutexNamesTurnBackslashesIntoSlashesOnly) {
    EXPECT_EQ(CConfigurationXMLFile::MutexNameOf(L"C:\\cfg\\A.xml"), L"C:/cfg/A.xml");
    EXPECT_EQ(CConfigurationXMLFile::MutexNameOf(L"file:///x/a.xml"), L"file:///x/a.xml");
}

TEST(XmlFileTest, TheLastUseFreesTheDocumentAndKeepsTheName) {
    CConfigurationXMLFile record;
    record.ReleaseUse();  // at 0: nothing happens
    EXPECT_EQ(record.GetUseCount(), 0);
    record.SetFileName(UniqueName(L"a.xml"));
    record.SetDocument(std::make_unique<CMSXML6Wrapper>());
    record.AddUse();
    EXPECT_TRUE(record.AddUseIfAlive());
    record.ReleaseUse();
    EXPECT_NE(record.GetDocument(), nullptr);
    record.ReleaseUse();
    EXPECT_EQ(record.GetDocument(), nullptr);
    EXPECT_FALSE(record.AddUseIfAlive());  // a dead record is never revived
    EXPECT_EQ(record.GetFileName(), UniqueName(L"a.xml"));
}

TEST(XmlFileTest, AWaiterMovesToTheNewMutexWhenTheRecordIsRenamed) {
    const std::wstring oldName = UniqueName(L"old.xml");
    const std::wstring newName = UniqueName(L"old.xml_modified.xml");
    CConfigurationXMLFile record;
    record.SetFileName(oldName);

    auto held = record.Lock();
    std::atomic<int> stage{0};
    std::thread waiter([&] {
        stage = 1;
        auto lock = record.Lock();
        stage = 2;
        while (stage != 3)
            std::this_thread::yield();
    });
    while (stage != 1)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it block on the old one
    record.SetFileName(newName);
    held = CConfigurationXMLFile::LockGuard();  // releases exactly the old mutex
    while (stage != 2)
        std::this_thread::yield();

    EXPECT_TRUE(IsFreeForOthers(CConfigurationXMLFile::MutexNameOf(oldName)));
    EXPECT_FALSE(IsFreeForOthers(CConfigurationXMLFile::MutexNameOf(newName)));
    stage = 3;
    waiter.join();
    EXPECT_TRUE(IsFreeForOthers(CConfigurationXMLFile::MutexNameOf(newName)));
}

TEST(XmlFileTest, TheLockIsSharedWithOtherProcessesAndAKilledHolderReleasesIt) {
    const std::wstring name = UniqueName(L"shared.xml");
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CConfigurationXMLFile record;
        record.SetFileName(name);
        auto lock = record.Lock();
        char c = 'L';
        if (::write(toParent[1], &c, 1) != 1)
            ::_exit(2);
        // Holds the lock until the parent says so, or is killed first.
        if (::read(toChild[0], &c, 1) != 1)
            ::_exit(3);
        lock = CConfigurationXMLFile::LockGuard();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    const std::wstring mutexName = CConfigurationXMLFile::MutexNameOf(name);
    EXPECT_FALSE(IsFreeForOthers(mutexName));

    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    CConfigurationXMLFile record;
    record.SetFileName(name);
    { auto lock = record.Lock(); }  // returns: the dead holder's lock went with it
    EXPECT_TRUE(IsFreeForOthers(mutexName));
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        ::close(fd);
}

}  // namespace
}  // namespace ke::test
