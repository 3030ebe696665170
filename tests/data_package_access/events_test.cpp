// The events: several sinks with one failing, sinks that call back into the object from their
// handlers (on the firing thread and on another), and product events from the host's thread
// while a client reads the current package.
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "feature_datapackageaccess/data_package_hresults.h"
#include "tests/data_package_access/selection_fixture.h"

namespace ke::datapackage::test {
namespace {

using ::testing::ElementsAre;

// Exercises the events fired through the object's connection point: who hears them, in which
// order, and what a handler may do while one is being delivered. Tests lay out folders or packing
// lists, create the object and start a selection through put_SearchPath or
// SelectVariantConfiguration. The fixture's sink_ records the ids and runs onEvent inside the
// handler. In these tests id 1 accompanies a package becoming current, id 2 carries the candidates
// to choose from, and id 3 reports that none was found.
DWORD Advise(IConnectionPointContainer* container, IUnknown* sink) {
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(DIID__IKeDataPackageEvents, &point.p), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
    return cookie;
}

TEST_F(SelectionTest, EverySinkHearsEachEventThoughOneFails) {
    Folder("a/ABC");
    EventSink failing;  // outlive the object that holds them
    failing.result = E_FAIL;
    EventSink last;
    AccessPtr access = NewAccess();
    Advise(access, &failing);
    Advise(access, &last);
    // The other two sinks have only just been advised, so anything sink_ heard earlier is dropped
    // to make the three lists comparable.
    sink_.Clear();
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    // Only a/ABC exists, so the search above gives event 1 and the selection for xyz gives event
    // 3.
    product_->SetProduct(L"xyz", L"P1");
    ASSERT_EQ(access->SelectVariantConfiguration(), S_OK);
    for (const EventSink* sink : {&sink_, &failing, &last})
        EXPECT_THAT(sink->Ids(), ElementsAre(1, 3));
}

TEST_F(SelectionTest, ASinkWithoutTheEventInterfaceIsRefused) {
    AccessPtr access = NewAccess();
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(access->FindConnectionPoint(DIID__IKeDataPackageEvents, &point.p), S_OK);
    DWORD cookie = 0;
    // log_ is a working COM object that merely lacks the event interface, so the refusal is about
    // the interface and not about a bad pointer.
    EXPECT_EQ(point->Advise(static_cast<IKeDiagnosticLog*>(&log_), &cookie),
              CONNECT_E_CANNOTCONNECT);
}

// The package is dropped before the client hears that none was found, so a handler that loads
// one keeps it.
TEST_F(SelectionTest, AHandlerThatLoadsAPackageKeepsIt) {
    // The package lies outside the search folder "a", so only the handler's explicit load can make
    // it current.
    const std::wstring path = PutPackingList({.path = "pkgs/P1/x_A_1.vpl"});
    Folder("a");
    AccessPtr access = NewAccess();
    sink_.Clear();
    sink_.onEvent = [&](const FiredEvent& event) {
        if (event.id == 3) {
            // This runs while put_SearchPath is still firing event 3, so event 1 is nested inside
            // that call and the recorded order is 3, 1.
            EXPECT_EQ(access->LoadVariantConfiguration(CComBSTR(path)), S_OK);
        }
    };
    product_->SetProduct(L"", L"P1");
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    EXPECT_THAT(sink_.Ids(), ElementsAre(3, 1));
    CComPtr<IKeDataPackage> current = Current(access);
    ASSERT_NE(current, nullptr);
    // Entry 1 is the nested event 1. Its object still being current shows that the outer selection
    // did not clear it after the handler returned.
    EXPECT_TRUE(current.IsEqualObject(sink_.Events()[1].object));
}

TEST_F(SelectionTest, AHandlerChoosesOneOfSeveralCandidates) {
    // Two packing lists with the same file name in two search folders leave the choice open, which
    // brings event 2.
    PutPackingList({.path = "a/ABC/X_P1_1.vpl"});
    PutPackingList({.path = "b/ABC/X_P1_1.vpl"});
    AccessPtr access = NewAccess();
    CComPtr<IKeDataPackage> chosen;
    sink_.onEvent = [&](const FiredEvent& event) {
        if (event.id != 2)
            return;
        CComPtr<IKeDataPackages> candidates;
        event.object->QueryInterface(IID_IKeDataPackages, reinterpret_cast<void**>(&candidates.p));
        candidates->get_Item(1, &chosen.p);
        EXPECT_EQ(access->SetVariantConfiguration(chosen, FirstConfiguration(chosen)), S_OK);
    };
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a", "b"})), S_OK);
    // sink_ is not cleared in this test, so the list covers all it has recorded. The final 1 comes
    // from the SetVariantConfiguration call inside the handler for 2.
    EXPECT_THAT(sink_.Ids(), ElementsAre(3, 2, 1));
    EXPECT_TRUE(Current(access).IsEqualObject(chosen));
}

// No lock is held while a handler runs: another thread's call into the object goes through.
TEST_F(SelectionTest, AHandlerWaitingForAnotherThreadsCallDoesNotBlockIt) {
    Folder("a/ABC");
    AccessPtr access = NewAccess();
    CComPtr<IKeDataPackage> seen;
    sink_.onEvent = [&](const FiredEvent& event) {
        if (event.id != 1)
            return;
        std::thread reader([&] { access->get_CurrentDataPackage(&seen.p); });
        // Joining inside the handler is the test: if the firing thread held a lock that the reader
        // needs, neither could go on and the test would hang. The join also makes seen readable
        // afterwards without a lock.
        reader.join();
    };
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(seen.IsEqualObject(Current(access)));
}

TEST_F(SelectionTest, ProductEventsFromTheHostsThreadWhileAClientReads) {
    PutPackingList({.path = "a/ABC/X_P1_1.vpl", .productCode = "P1"});
    PutPackingList({.path = "a/ABC/X_P2_1.vpl", .productCode = "P2"});
    AccessPtr access = NewAccess();
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    std::atomic<bool> stop{false};
    std::thread host([&] {
        for (int i = 0; i < 60; ++i) {
            // Even rounds set P2 and odd rounds P1, so the product keeps changing under the
            // reading client.
            product_->SetProduct(L"abc", i % 2 ? L"P1" : L"P2");
            product_->FireChanged(VARIANT_FALSE, i % 3 == 0 ? VARIANT_TRUE : VARIANT_FALSE,
                                  VARIANT_FALSE, 0, 0);
        }
        stop = true;
    });
    int reads = 0;
    // The second condition forces at least one read even if the host thread finishes before the
    // loop starts.
    while (!stop || reads == 0) {
        CComPtr<IKeDataPackage> current;
        ASSERT_TRUE(SUCCEEDED(access->get_CurrentDataPackage(&current.p)));
        if (current) {
            EXPECT_EQ(TypeDesignatorOf(current), "ABC");
            const std::string version = ChosenVersion(current);
            // Both packing lists carry version 1, so a reader may see that or no chosen version
            // yet, but nothing else.
            EXPECT_TRUE(version == "" || version == "1") << version;
        }
        // Every 20th read also starts a selection from this thread, so selections compete as well
        // as reads.
        if (++reads % 20 == 0) {
            ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
        }
    }
    // The host has to be finished before the product is set for the last time, or a late event
    // could change the result checked below.
    host.join();
    product_->SetProduct(L"abc", L"P1");
    ASSERT_EQ(access->SelectVariantConfiguration(), S_OK);
    EXPECT_EQ(ChosenVersion(Current(access)), "1");
}

}  // namespace
}  // namespace ke::datapackage::test
