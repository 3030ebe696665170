// Configurations are free-threaded: views of one document on several threads take turns.
#include <gtest/gtest.h>

#include <thread>

#include "tests/configuration/config_fixture.h"

namespace ke::test {
namespace {

class ThreadsTest : public ConfigTest {};

TEST_F(ThreadsTest, ConcurrentReadsWritesAndOpensOfOneDocument) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    std::string content = "<R>";
    for (int t = 0; t < kThreads; ++t)
        content += "<V" + std::to_string(t) + ">0</V" + std::to_string(t) + ">";
    content += "</R>";
    const std::wstring path = Write("t.xml", content);
    CComPtr<IKeConfiguration> keep = OpenPath(path);

    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const CComBSTR mine((L"V" + std::to_wstring(t)).c_str());
            for (int round = 1; round <= kRounds; ++round) {
                // Each round opens its own configuration: the cache is shared too.
                CComPtr<IKeConfiguration> config;
                if (FAILED(access->GetConfiguration(CComBSTR(path), &config.p)))
                    ++failures;
                if (!config)
                    continue;
                if (FAILED(Modify(config)->SetLong(mine, round)))
                    ++failures;
                LONG value = 0;
                if (FAILED(config->GetLong(mine, &value)) || value != round)
                    ++failures;
                CComPtr<IKeConfigurationNodes> all;
                if (FAILED(config->GetNodes(CComBSTR(L"*"), &all.p)))
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(Text(keep, (L"V" + std::to_wstring(t)).c_str()), std::to_string(kRounds));
}

}  // namespace
}  // namespace ke::test
