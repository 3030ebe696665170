// Several processes on one document, each with a configuration access of its own: every change
// starts from what the file holds under the document's lock, so nothing another process saved
// is lost; and a process killed in the middle of a save leaves the old or the new document,
// never a part, and no temporary once the next save into the folder has run.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/configuration/config_fixture.h"

namespace ke::test {
namespace {

// A child process running the configuration child with the arguments given; its standard output
// is read line by line.
class Child {
public:
    explicit Child(std::vector<std::string> args) {
        int out[2];
        if (::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            std::vector<char*> argv = {const_cast<char*>(KE_CONFIGURATION_CHILD)};
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(KE_CONFIGURATION_CHILD, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        fromChild_ = out[0];
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        if (fromChild_ >= 0)
            ::close(fromChild_);
    }
    // The next line the child writes ("" when it ends first).
    std::string ReadLine() {
        std::string line;
        char c = 0;
        while (::read(fromChild_, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        return line;
    }
    void Kill() { ::kill(pid_, SIGKILL); }
    // The exit code, or 128 + the signal that ended it.
    int Wait() {
        int status = 0;
        if (status_ < 0 && pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_)
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }

private:
    pid_t pid_ = -1;
    int fromChild_ = -1;
    int status_ = -1;
};

class ProcessesTest : public ConfigTest {
protected:
    std::vector<std::string> Values(IKeConfiguration* config, const wchar_t* item) {
        std::vector<std::string> values;
        SAFEARRAY* raw = nullptr;
        if (FAILED(config->GetStringArray(CComBSTR(L""), CComBSTR(item), &raw)))
            return values;
        const configuration::SafeArrayPtr array(raw);
        const std::optional<std::vector<std::wstring>> read = configuration::ReadStrings(raw);
        for (const std::wstring& value : read.value())
            values.push_back(win32::WideToUtf8(value));
        std::sort(values.begin(), values.end());
        return values;
    }
};

// Four processes add 25 elements each, and number each one through its own view afterwards:
// every element of every process is in the file, with its number.
TEST_F(ProcessesTest, WritersInSeveralProcessesKeepEachOthersNodes) {
    constexpr int kProcesses = 4;
    constexpr int kNodes = 25;
    Write("shared.xml", "<R/>");
    std::vector<std::unique_ptr<Child>> children;
    for (int p = 0; p < kProcesses; ++p)
        children.push_back(std::make_unique<Child>(
            std::vector<std::string>{"add", NativeOf("shared.xml").string(),
                                     "T" + std::to_string(p), std::to_string(kNodes)}));
    for (auto& child : children)
        EXPECT_EQ(child->Wait(), 0);

    std::vector<std::string> numbers;
    for (int n = 0; n < kNodes; ++n)
        numbers.push_back(std::to_string(n));
    std::sort(numbers.begin(), numbers.end());
    CComPtr<IKeConfiguration> config = OpenPath(PathOf("shared.xml"));
    for (int p = 0; p < kProcesses; ++p) {
        const std::wstring item = L"T" + std::to_wstring(p) + L"/@n";
        EXPECT_EQ(Values(config, item.c_str()), numbers) << "process " << p;
    }
}

// What one writer does to the file is the start of the other's next change, also for a view on
// a node: it finds its node in the document read again, or fails when the node is gone, and the
// file keeps both writers' work. The second access object stands for another process.
TEST_F(ProcessesTest, AViewFindsItsNodeInTheDocumentReadAgain) {
    Write("views.xml", "<R><A><V>1</V></A><B/></R>");
    CComPtr<IKeConfiguration> mine = OpenPath(PathOf("views.xml"));
    CComPtr<IKeConfiguration> view;
    ASSERT_EQ(mine->GetNode(CComBSTR(L"A"), &view.p), S_OK);
    CComPtr<IKeConfiguration> gone;
    ASSERT_EQ(mine->GetNode(CComBSTR(L"B"), &gone.p), S_OK);

    CComPtr<IKeConfigurationAccess2> other = NewConfigurationAccess(&broker);
    ASSERT_TRUE(other);
    CComPtr<IKeConfiguration> theirs;
    ASSERT_EQ(other->GetConfiguration(CComBSTR(PathOf("views.xml")), &theirs.p), S_OK);
    CComPtr<IKeConfiguration> added;
    ASSERT_EQ(Modify(theirs)->AddNode(CComBSTR(L""), CComBSTR(L"Theirs"), &added.p), S_OK);
    ASSERT_EQ(Modify(theirs)->RemoveNode(CComBSTR(L"B")), S_OK);

    EXPECT_EQ(Modify(view)->SetString(CComBSTR(L"V"), CComBSTR(L"2")), S_OK);
    CComPtr<IKeConfiguration> below;
    EXPECT_EQ(Modify(gone)->AddNode(CComBSTR(L""), CComBSTR(L"C"), &below.p),
              KE_E_CONFIG_WRITE_FAILED);
    EXPECT_EQ(ReadFile(NativeOf("views.xml")), "<R><A><V>2</V></A><Theirs/></R>\n");
}

// A process killed at any moment of its saves leaves a document that reads, with the old value
// or one of those it wrote; the next save removes what the killed writers left.
TEST_F(ProcessesTest, AKilledSaveLeavesTheOldOrTheNewDocument) {
    constexpr std::size_t kBytes = 200000;
    Write("killed.xml", "<R><V>start</V></R>");
    std::mt19937 random(20270103);
    for (int round = 0; round < 8; ++round) {
        Child child({"save", NativeOf("killed.xml").string(), std::to_string(kBytes)});
        ASSERT_EQ(child.ReadLine(), "saving");
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        child.Kill();
        EXPECT_EQ(child.Wait(), 128 + SIGKILL);
        // A fresh access reads the file as it is now.
        CComPtr<IKeConfigurationAccess2> fresh = NewConfigurationAccess(&broker);
        ASSERT_TRUE(fresh);
        CComPtr<IKeConfiguration> config;
        ASSERT_EQ(fresh->GetConfiguration(CComBSTR(PathOf("killed.xml")), &config.p), S_OK)
            << "round " << round;
        const std::string value = Text(config, L"V");
        EXPECT_TRUE(value == std::string(kBytes, 'a') || value == std::string(kBytes, 'b'))
            << "round " << round << ": " << value.substr(0, 40);
    }
    CComPtr<IKeConfiguration> config = OpenPath(PathOf("killed.xml"));
    ASSERT_EQ(Modify(config)->SetString(CComBSTR(L"V"), CComBSTR(L"last")), S_OK);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"killed.xml"});
}

}  // namespace
}  // namespace ke::test
