// Configurations are free-threaded: views of one document on several threads take turns.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/configuration/config_fixture.h"
#include "tests/support/run_threads.h"

namespace ke::test {
namespace {

class ThreadsTest : public ConfigTest {};

// Shows that one document can be opened, written and read from several threads through separate
// configurations without losing a write.
TEST_F(ThreadsTest, ConcurrentReadsWritesAndOpensOfOneDocument) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    std::string content = "<R>";
    for (int t = 0; t < kThreads; ++t)
        content += "<V" + std::to_string(t) + ">0</V" + std::to_string(t) + ">";
    content += "</R>";
    const std::wstring path = Write("t.xml", content);
    // Opened before the threads start and held to the end, so the final checks read the document
    // that the threads changed.
    CComPtr<IKeConfiguration> keep = OpenPath(path);

    std::atomic<int> failures{0};
    RunThreads(kThreads, [&](int t) {
        // Each thread writes only its own element. That is why a value read back must equal the
        // round just written, whatever the other threads do in between.
        const CComBSTR mine((L"V" + std::to_wstring(t)).c_str());
        for (int round = 1; round <= kRounds; ++round) {
            // Each round opens its own configuration: the cache is shared too.
            CComPtr<IKeConfiguration> config;
            if (FAILED(access->GetConfiguration(CComBSTR(path), &config.p)))
                ++failures;
            // The failure is already counted; going on would use a null configuration.
            if (!config)
                continue;
            if (FAILED(Modify(config)->SetLong(mine, round)))
                ++failures;
            LONG value = 0;
            // A write that another thread's save or open had undone would show up here as an older
            // round.
            if (FAILED(config->GetLong(mine, &value)) || value != round)
                ++failures;
            CComPtr<IKeConfigurationNodes> all;
            // Lists all the V elements while other threads are replacing their text.
            if (FAILED(config->GetNodes(CComBSTR(L"*"), &all.p)))
                ++failures;
        }
    });
    EXPECT_EQ(failures, 0);
    // Each element must end at the last round, 20. Reading through keep also proves that the
    // threads worked on its document and not on copies.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(Text(keep, (L"V" + std::to_wstring(t)).c_str()), std::to_string(kRounds));
}

// Nodes added, removed and merged in while other threads list them and read through views
// of nodes that may be gone: a view of a removed node keeps its node, which lives as long as
// the document does.
TEST_F(ThreadsTest, NodesAddedRemovedAndMergedWhileOthersReadThem) {
    constexpr int kRounds = 15;
    CComPtr<IKeConfiguration> config = Open("<R><Items><I>first</I></Items></R>");
    CComPtr<IKeConfiguration> held;
    ASSERT_EQ(config->GetNode(CComBSTR(L"Items/I"), &held.p), S_OK);
    std::atomic<int> failures{0};
    const auto change = [&] {
        CComPtr<IKeConfigurationModify> modify = Modify(config);
        for (int round = 0; round < kRounds; ++round) {
            CComPtr<IKeConfiguration> added;
            if (FAILED(modify->AddNode(CComBSTR(L"Items"), CComBSTR(L"I"), &added.p)) ||
                FAILED(
                    Modify(added)->SetAttribute(CComBSTR(L""), CComBSTR(L"k"), CComBSTR(L"added"))))
                ++failures;
            if (FAILED(modify->RemoveNode(CComBSTR(L"Items/I[1]"))))
                ++failures;
        }
    };
    const auto merge = [&] {
        for (int round = 0; round < kRounds; ++round) {
            MemoryStream stream("<R><M/></R>", L"merge.xml");
            CComPtr<IKeConfiguration> result;
            if (FAILED(access->MergeStream(config, &stream, &result.p)))
                ++failures;
        }
    };
    const auto read = [&] {
        for (int round = 0; round < kRounds; ++round) {
            CComPtr<IKeConfigurationNodes> nodes;
            if (FAILED(config->GetNodes(CComBSTR(L"Items/*"), &nodes.p)))
                ++failures;
            LONG count = 0;
            if (!nodes || FAILED(nodes->get_Count(&count)))
                ++failures;
            for (LONG i = 0; i < count; ++i) {
                CComPtr<IKeConfiguration> item;
                CComBSTR name, value;
                if (FAILED(nodes->get_Item(i, &item.p)) ||
                    FAILED(item.TryAs<IKeConfiguration2>()->GetNodeName(&name)) ||
                    FAILED(item->GetString(nullptr, &value)))
                    ++failures;
            }
            CComBSTR name, value;
            held.TryAs<IKeConfiguration2>()->GetNodeName(&name);
            held->GetString(nullptr, &value);
        }
    };
    // One thread changes the nodes, one merges documents in, two read.
    RunThreads(4, [&](int t) {
        if (t == 0)
            change();
        else if (t == 1)
            merge();
        else
            read();
    });
    EXPECT_EQ(failures, 0);
    CComPtr<IKeConfigurationNodes> merged;
    ASSERT_EQ(config->GetNodes(CComBSTR(L"M"), &merged.p), S_OK);
    LONG count = 0;
    EXPECT_EQ(merged->get_Count(&count), S_OK);
    EXPECT_EQ(count, kRounds);
    // Each round added one item and removed the first: only the last one added is left.
    CComPtr<IKeConfigurationNodes> items;
    ASSERT_EQ(config->GetNodes(CComBSTR(L"Items/I[@k='added']"), &items.p), S_OK);
    EXPECT_EQ(items->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Text(config, L"Items/I"), "");
}

}  // namespace
}  // namespace ke::test
