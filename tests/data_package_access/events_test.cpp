// The events: several sinks with one failing, sinks that call back into the object from their
// handlers (on the firing thread and on another), and product events from the host's thread
// while a client reads the current package.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string_view>
#include <thread>

#include "feature_datapackageaccess/data_package_hresults.h"
#include "tests/data_package_access/selection_fixture.h"

namespace ke::datapackage::test {
namespace {

using ::testing::ElementsAre;

// Connects a sink to the object's event source and returns the cookie. The callers here drop the
// cookie and never unadvise, so a sink on the stack must be declared before the object, which then
// dies first. The checks are EXPECT because ASSERT needs a function that returns void.
DWORD Advise(IConnectionPointContainer* container, IUnknown* sink) {
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(DIID__IKeDataPackageEvents, &point.p), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
    return cookie;
}

// The folder ABC answers the new search path with event 1. Once the product is xyz no folder fits,
// and the requested selection ends in event 3.
TEST_F(SelectionTest, EverySinkHearsEachEventThoughOneFails) {
    Folder("a/ABC");
    EventSink failing;  // outlive the object that holds them
    failing.result = E_FAIL;
    EventSink last;
    AccessPtr access = NewAccess();
    // The failing sink is connected ahead of `last`, so a firing loop that gave up at the first
    // error would leave `last` short of events.
    Advise(access, &failing);
    Advise(access, &last);
    // Only sink_ was connected while NewAccess set the object up; the other two joined later and
    // start empty.
    sink_.Clear();
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    product_->SetProduct(L"xyz", L"P1");
    ASSERT_EQ(access->SelectVariantConfiguration(), S_OK);
    for (const EventSink* sink : {&sink_, &failing, &last})
        EXPECT_THAT(sink->Ids(), ElementsAre(1, 3));
}

// Each sink is called with arguments of its own: one that clears them leaves the next one's
// intact (and takes no reference that is not its own).
TEST_F(SelectionTest, ASinkThatClearsItsArgumentsLeavesTheNextOnesAlone) {
    class ClearingSink final : public host::CUncountedSink<&DIID__IKeDataPackageEvents> {
    public:
        STDMETHOD(Invoke)
        (DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
            // VariantClear frees a string or releases an object and leaves VT_EMPTY. With one
            // shared argument array the next sink would find empty values, and a borrowed
            // reference would be released once too often.
            for (UINT i = 0; i < params->cArgs; ++i)
                VariantClear(&params->rgvarg[i]);
            return S_OK;
        }
    } clearing;  // outlives the object that holds it
    Folder("a/ABC");
    AccessPtr access;
    // The object is created bare instead of through NewAccess, so that the clearing sink can be
    // connected ahead of sink_.
    ASSERT_EQ(atl::CreateObject(access), S_OK);
    Advise(access, &clearing);
    Advise(access, &sink_);
    ASSERT_EQ(access->SetSubsystemAccess(broker_), S_OK);  // DISPID 3 from the module's folder
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    const std::vector<FiredEvent> events = sink_.Events();
    // The first event carries strings and the second an object, so both kinds of argument are
    // shown to survive the clearing.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(TextOf(events[0].typeDesignator), "ABC");
    EXPECT_EQ(TextOf(events[0].productCode), "P1");
    EXPECT_TRUE(events[1].object.IsEqualObject(Current(access)));
}

// The log object is a valid COM object but does not offer the event interface, so Advise has to
// find that out and refuse it instead of storing a sink it cannot call.
TEST_F(SelectionTest, ASinkWithoutTheEventInterfaceIsRefused) {
    AccessPtr access = NewAccess();
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(access->FindConnectionPoint(DIID__IKeDataPackageEvents, &point.p), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(static_cast<IKeDiagnosticLog*>(&log_), &cookie),
              CONNECT_E_CANNOTCONNECT);
}

// The package is dropped before the client hears that none was found, so a handler that loads
// one keeps it.
TEST_F(SelectionTest, AHandlerThatLoadsAPackageKeepsIt) {
    // The packing list lies outside the search path "a", so the selection cannot find it and only
    // the explicit load can make it current.
    const std::wstring path = PutPackingList({.path = "pkgs/P1/x_A_1.vpl"});
    Folder("a");
    AccessPtr access = NewAccess();
    sink_.Clear();
    // The handler runs inside put_SearchPath, and the load fires event 1 from within event 3. That
    // nested event enters this handler again and passes through, because its id is not 3.
    sink_.onEvent = [&](const FiredEvent& event) {
        if (event.id == 3) {
            EXPECT_EQ(access->LoadVariantConfiguration(CComBSTR(path)), S_OK);
        }
    };
    product_->SetProduct(L"", L"P1");
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    EXPECT_THAT(sink_.Ids(), ElementsAre(3, 1));
    CComPtr<IKeDataPackage> current = Current(access);
    ASSERT_NE(current, nullptr);
    // This is read after the outer put_SearchPath has returned, so the outer call did not clear or
    // replace what the handler installed.
    EXPECT_TRUE(current.IsEqualObject(sink_.Events()[1].object));
}

TEST_F(SelectionTest, AHandlerChoosesOneOfSeveralCandidates) {
    PutPackingList({.path = "a/ABC/X_P1_1.vpl"});
    PutPackingList({.path = "b/ABC/X_P1_1.vpl"});
    AccessPtr access = NewAccess();
    CComPtr<IKeDataPackage> chosen;
    // Event 2 hands over the list of candidates as its object, and items count from 1. `chosen`
    // lives outside the handler so that it can be compared afterwards.
    sink_.onEvent = [&](const FiredEvent& event) {
        if (event.id != 2)
            return;
        CComPtr<IKeDataPackages> candidates;
        event.object->QueryInterface(IID_IKeDataPackages, reinterpret_cast<void**>(&candidates.p));
        candidates->get_Item(1, &chosen.p);
        EXPECT_EQ(access->SetVariantConfiguration(chosen, FirstConfiguration(chosen)), S_OK);
    };
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a", "b"})), S_OK);
    // The 3 was recorded while NewAccess set the object up, since sink_ is not cleared here; 2
    // comes from the two candidates and 1 from the handler's choice.
    EXPECT_THAT(sink_.Ids(), ElementsAre(3, 2, 1));
    EXPECT_TRUE(Current(access).IsEqualObject(chosen));
}

// A client may drop its last reference inside a handler: the object stays alive until the call
// or the product event that fired returns, and goes then.
TEST_F(SelectionTest, AHandlerMayReleaseTheLastReference) {
    const std::wstring loadable = PutPackingList({.path = "pkgs/P1/x_A_1.vpl"});
    PutPackingList({.path = "a/ABC/X_P1_1.vpl"});
    PutPackingList({.path = "b/ABC/X_P1_1.vpl"});
    using Road = std::function<void(CDataPackageAccess&)>;
    // Each road is one way into the object that fires an event, with the id at which the handler
    // lets go. A road that never fired its id would leave `access` set and fail the null check
    // below.
    struct {
        const char* road;
        DISPID releasedAt;
        Road run;
    } const roads[] = {
        {"first selection", 3, [&](CDataPackageAccess& a) { a.SetSubsystemAccess(broker_); }},
        {"search path, one package", 1,
         [&](CDataPackageAccess& a) { EXPECT_EQ(a.put_SearchPath(SearchPath({"a"})), S_OK); }},
        {"search path, two packages", 2,
         [&](CDataPackageAccess& a) {
             EXPECT_EQ(a.put_SearchPath(SearchPath({"a", "b"})), S_OK);
         }},
        {"requested selection", 3,
         [&](CDataPackageAccess& a) {
             product_->SetProduct(L"xyz", L"P1");
             EXPECT_EQ(a.SelectVariantConfiguration(), S_OK);
         }},
        {"loaded packing list", 1,
         [&](CDataPackageAccess& a) {
             EXPECT_EQ(a.LoadVariantConfiguration(CComBSTR(loadable)), S_OK);
         }},
        {"set configuration", 1,
         [&](CDataPackageAccess& a) {
             CComPtr<IKeDataPackages> list;
             ASSERT_EQ(a.GetListOfDataPackages(&list.p), S_OK);
             CComPtr<IKeDataPackage> listed;
             list->get_Item(1, &listed.p);
             EXPECT_EQ(a.SetVariantConfiguration(listed, FirstConfiguration(listed)), S_OK);
         }},
        {"product change", 1,
         [&](CDataPackageAccess&) {
             // Here no client call is on the stack: the object is entered from the product's
             // event, so that path has to keep the object alive by itself.
             product_->FireChanged(VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, 0, 0);
         }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        // The requested selection road leaves the product at xyz, so every round sets it back.
        product_->SetProduct(L"abc", L"P1");
        AccessPtr access = AdvisedAccess();
        // The first selection must still be ahead for its own road; the others start with it done
        // and a package found under "a".
        if (std::string_view(r.road) != "first selection") {
            access->SetSubsystemAccess(broker_);
            access->put_SearchPath(SearchPath({"a", "b"}));
            access->put_SearchPath(SearchPath({"a"}));
        }
        sink_.Clear();
        // A plain pointer, because a counted copy would keep the object alive and hide the case
        // under test. It dangles once the road has run and must not be used after that.
        CDataPackageAccess* object = access.p;
        sink_.onEvent = [&](const FiredEvent& event) {
            if (event.id == r.releasedAt)
                access.Release();
        };
        // Earlier rounds also logged a destruction, so the search below starts at the lines this
        // round adds.
        const std::size_t before = log_.Lines().size();
        r.run(*object);
        // The handler refers to locals of this round and must be gone before they are.
        sink_.onEvent = nullptr;
        EXPECT_EQ(access, nullptr) << "the handler ran";
        const std::vector<std::string> lines = log_.Lines();
        EXPECT_TRUE(std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(),
                                [](const std::string& line) {
                                    return line.ends_with(
                                        "Destroying object class CDataPackageAccess");
                                }))
            << "released once the call returned";
        EXPECT_EQ(product_->SinkCount(), 0u);
    }
}

// No lock is held while a handler runs: another thread's call into the object goes through.
TEST_F(SelectionTest, AHandlerWaitingForAnotherThreadsCallDoesNotBlockIt) {
    Folder("a/ABC");
    AccessPtr access = NewAccess();
    CComPtr<IKeDataPackage> seen;
    sink_.onEvent = [&](const FiredEvent& event) {
        if (event.id != 1)
            return;
        // If the firing thread held a lock that the getter needs, join would never return, so a
        // failure shows as a hang. The join also makes `seen` readable here without further
        // locking.
        std::thread reader([&] { access->get_CurrentDataPackage(&seen.p); });
        reader.join();
    };
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(seen.IsEqualObject(Current(access)));
}

// The host thread changes the product and fires while this thread reads and reselects, so the
// reads fall at arbitrary points of a selection.
TEST_F(SelectionTest, ProductEventsFromTheHostsThreadWhileAClientReads) {
    PutPackingList({.path = "a/ABC/X_P1_1.vpl", .productCode = "P1"});
    PutPackingList({.path = "a/ABC/X_P2_1.vpl", .productCode = "P2"});
    AccessPtr access = NewAccess();
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    std::atomic<bool> stop{false};
    std::thread host([&] {
        for (int i = 0; i < 60; ++i) {
            // Even rounds set P2 and odd ones P1. The flag is true in every third round, so
            // flagged events alternate too: round 0 has P2, round 3 has P1, round 6 has P2.
            product_->SetProduct(L"abc", i % 2 ? L"P1" : L"P2");
            product_->FireChanged(VARIANT_FALSE, i % 3 == 0 ? VARIANT_TRUE : VARIANT_FALSE,
                                  VARIANT_FALSE, 0, 0);
        }
        stop = true;
    });
    int reads = 0;
    // The second condition guarantees one read even when the host thread finishes before the loop
    // starts.
    while (!stop || reads == 0) {
        CComPtr<IKeDataPackage> current;
        ASSERT_TRUE(SUCCEEDED(access->get_CurrentDataPackage(&current.p)));
        if (current) {
            EXPECT_EQ(TypeDesignatorOf(current), "ABC");
            const std::string version = ChosenVersion(current);
            EXPECT_TRUE(version == "" || version == "1") << version;
        }
        // Every twentieth read also starts a selection from the client's side, which then competes
        // with the one from the product event.
        if (++reads % 20 == 0) {
            ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
        }
    }
    host.join();
    // With the host thread joined, one more selection for a fixed product gives a result that does
    // not depend on how the threads interleaved.
    product_->SetProduct(L"abc", L"P1");
    ASSERT_EQ(access->SelectVariantConfiguration(), S_OK);
    EXPECT_EQ(ChosenVersion(Current(access)), "1");
}

}  // namespace
}  // namespace ke::datapackage::test
