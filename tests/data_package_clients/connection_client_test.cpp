// The connection client against the host's connection feature double: the lazy fetch and its
// one advise, the connection events, ReleaseAllStreams, and the name of the global connection
// with each way the chain can break.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/data_package_clients/client_owner.h"
#include "tests/ke_common/error_capture.h"

namespace ke::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// What ConnectionCookie answers while no advise is in place: before the first fetch, after a
// refused advise and after ReleaseAllStreams.
constexpr DWORD kUnadvised = 0xFEFEFEFE;
// Method names as they stand in the log's scope lines. Simplify turns such a line into "3 enter
// <name>" or "3 leave <name>", so the tests put the level and the word in front of these.
const std::string kReleaseAll = "CConnectionClientImpl<class CClientOwner>::ReleaseAllStreams";
const std::string kInitialized =
    "CConnectionClientImpl<class CClientOwner>::OnConnectionInitialized";

using ConnectionClient = ClientFixture;

TEST_F(ConnectionClient, FetchesAndAdvisesOnceOnFirstUse) {
    OwnerPtr owner = NewOwner();
    // Creating the owner and giving it the broker must not touch the connection feature; the fetch
    // waits for the first GetConnectionObject.
    EXPECT_EQ(connection->Double().CallCount("Connection"), 0);
    EXPECT_EQ(owner->ConnectionCookie(), kUnadvised);

    CComPtr<IUnknown> first = owner->GetConnectionObject();
    CComPtr<IUnknown> second = owner->GetConnectionObject();
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(connection->Double().CallCount("Connection"), 1);
    // The second call is answered from the kept object: neither the feature nor its connection is
    // asked for again, and no second sink is added, which would deliver each event twice.
    EXPECT_EQ(broker->RequestCount(IID_IConnectionFeature), 1);
    EXPECT_EQ(connection->SinkCount(), 1u);
    EXPECT_NE(owner->ConnectionCookie(), kUnadvised);

    first.Release();
    second.Release();
    // Dropping the last reference runs FinalRelease, which closes the connection client. The
    // double is held by the fixture and outlives the owner, so its sink count can still be read.
    owner.Release();
    EXPECT_EQ(connection->SinkCount(), 0u) << "the owner's teardown unadvises";
}

TEST_F(ConnectionClient, RefusedAdviseKeepsTheConnectionObject) {
    // Without a connection point there is nothing to advise on. The client still hands out and
    // keeps the object, so the second call causes no new fetch; it just receives no events.
    connection->Double().Fail("FindConnectionPoint", E_ACCESSDENIED);
    OwnerPtr owner = NewOwner();
    EXPECT_TRUE(owner->GetConnectionObject());
    EXPECT_TRUE(owner->GetConnectionObject());
    EXPECT_EQ(connection->Double().CallCount("Connection"), 1);
    EXPECT_EQ(connection->SinkCount(), 0u);
    EXPECT_EQ(owner->ConnectionCookie(), kUnadvised);
}

TEST_F(ConnectionClient, NullConnectionObjectIsHandedOutAndFetchedAgain) {
    connection->HandOutNoConnection(true);
    OwnerPtr owner = NewOwner();
    EXPECT_FALSE(owner->GetConnectionObject());
    EXPECT_FALSE(owner->GetConnectionObject());
    // A null object raises no exception, but it is not kept either, so each of the two calls asks
    // the feature again.
    EXPECT_EQ(connection->Double().CallCount("Connection"), 2);
}

TEST_F(ConnectionClient, FetchFailuresAreThrownWithTheirCodes) {
    struct Case {
        const char* name;
        std::function<void(ClientFixture&)> arrange;
        HRESULT expected;
    };
    const Case cases[] = {
        {"feature refused",
         [](ClientFixture& f) { f.broker->Refuse(IID_IConnectionFeature, E_ACCESSDENIED); },
         E_ACCESSDENIED},
        {"slot 7 fails",
         [](ClientFixture& f) { f.connection->Double().Fail("Connection", E_OUTOFMEMORY); },
         E_OUTOFMEMORY},
    };
    for (const Case& c : cases) {
        // Every row gets new doubles, so a refusal set for one row cannot reach the next.
        // `arrange` runs after they are made and before the owner is, and reads them through the
        // fixture for that reason.
        InFreshSetting([&] { c.arrange(*this); },
                       [&](OwnerPtr& owner) {
                           try {
                               owner->GetConnectionObject();
                               // Reached only when nothing was thrown; without this line a silent
                               // success would pass the test.
                               ADD_FAILURE() << c.name;
                           } catch (const Zor::CHrException& e) {
                               EXPECT_EQ(e.GetHr(), c.expected) << c.name;
                           }
                       });
    }
}

TEST_F(ConnectionClient, WithoutBrokerTheFetchFailsWithNoSubsystemAccess) {
    OwnerPtr owner;
    // Made directly instead of through NewOwner, which would set the broker whose absence is
    // tested here.
    ASSERT_EQ(ke::atl::CreateObject<CClientOwner>(owner), S_OK);
    // Turns the exception back into its code, so that Report can give the code together with the
    // error description left behind. If nothing is thrown the S_OK at the end makes the code check
    // fail.
    const Reported reported = Report([&] {
        try {
            owner->GetConnectionObject();
        } catch (const Zor::CHrException& e) {
            return e.GetHr();
        }
        return S_OK;
    });
    EXPECT_EQ(reported.hr, KE_E_NO_SUBSYSTEM_ACCESS);
    EXPECT_THAT(reported.description, HasSubstr("subsystem access"));
}

TEST_F(ConnectionClient, EventsReachTheirHooksAndOtherDispidsDoNothing) {
    OwnerPtr owner = NewOwner();
    // The advise is made by this fetch; without it none of the events below would reach the owner.
    owner->GetConnectionObject();
    // Reading the lines moves the mark past those of the setup and the fetch, so the next call
    // returns only what the events write.
    NewLines();
    // Every DISPID is answered with S_OK, including those without a hook, so the firing feature
    // never sees an error from this sink.
    for (DISPID id : {1, 2, 3, 4, 5})
        EXPECT_EQ(connection->FireConnectionEvent(id), S_OK) << id;
    EXPECT_EQ(owner->event2, 1);
    EXPECT_EQ(owner->event4, 1);
    // Connection initialised fetches the global connection once more, between its two lines.
    EXPECT_EQ(connection->Double().CallCount("GlobalConnection"), 1);
    // The list is exact: of the five events only the connection-initialised one writes to the log.
    EXPECT_THAT(NewLines(), ElementsAre("3 enter " + kInitialized, "3 leave " + kInitialized));
}

TEST_F(ConnectionClient, ConnectionInitializedReportsAMissingGlobalConnection) {
    connection->Double().LeaveOut(IID_IGlobalConnectionProvider);
    OwnerPtr owner = NewOwner();
    owner->GetConnectionObject();
    NewLines();
    ClearErrorInfo();
    // The connection object lacks the interface that leads to the global connection. The handler
    // keeps that failure to itself: the event is still answered with S_OK, and the failure appears
    // as a level-1 line between the enter and leave lines.
    EXPECT_EQ(connection->FireConnectionEvent(DISPID_ConnectionInitialized), S_OK);
    const std::vector<std::string> lines = NewLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "3 enter " + kInitialized);
    EXPECT_THAT(lines[1], HasSubstr("does not offer an interface"));
    EXPECT_EQ(lines[1].substr(0, 2), "1 ");
    EXPECT_EQ(lines[2], "3 leave " + kInitialized);
}

TEST_F(ConnectionClient, ReleaseAllStreamsUnadvisesAndTheNextUseFetchesAnew) {
    OwnerPtr owner = NewOwner();
    NewLines();
    owner->ReleaseAllStreams();  // nothing fetched yet: only its two lines
    EXPECT_THAT(NewLines(), ElementsAre("3 enter " + kReleaseAll, "3 leave " + kReleaseAll));
    EXPECT_EQ(connection->Double().CallCount("Connection"), 0);

    // Reading the name goes through the connection object, so it fetches and advises just as
    // GetConnectionObject does.
    EXPECT_EQ(owner->GetGlobalConnection(), "Global A");
    EXPECT_EQ(connection->SinkCount(), 1u);
    owner->ReleaseAllStreams();
    EXPECT_EQ(connection->SinkCount(), 0u);
    // The cookie returns to its starting value, which marks the advise as ended.
    EXPECT_EQ(owner->ConnectionCookie(), kUnadvised);
    EXPECT_EQ(connection->FireConnectionEvent(DISPID_ConnectionEvent2), S_OK);
    EXPECT_EQ(owner->event2, 0) << "the old advise is gone";

    EXPECT_EQ(owner->GetGlobalConnection(), "Global A");
    // One fetch before the release and one after it: the release drops the kept object as well as
    // the advise.
    EXPECT_EQ(connection->Double().CallCount("Connection"), 2);
    EXPECT_EQ(connection->SinkCount(), 1u);
    EXPECT_EQ(connection->FireConnectionEvent(DISPID_ConnectionEvent2), S_OK);
    EXPECT_EQ(owner->event2, 1) << "the new advise delivers";
}

TEST_F(ConnectionClient, GlobalConnectionNameAndItsLine) {
    OwnerPtr owner = NewOwner();
    NewLines();
    EXPECT_EQ(owner->GetGlobalConnection(), "Global A");
    EXPECT_THAT(NewLines(), ElementsAre("3 enter CDataPackageAccess::GetGlobalConnection",
                                        "3 GetGlobalConnection:Used Global A",
                                        "3 leave CDataPackageAccess::GetGlobalConnection"));
    connection->SetGlobalConnectionName(L"", true);
    EXPECT_EQ(owner->GetGlobalConnection(), "");
    // An empty name is a valid result and is still logged, so the line ends with the blank after
    // "Used".
    EXPECT_THAT(NewLines(), ::testing::Contains("3 GetGlobalConnection:Used "));
}

// Breaks of the chain that end in the empty name and a level-2 line with the code as a
// signed decimal number.
TEST_F(ConnectionClient, BrokenChainGivesTheEmptyNameAndALevelTwoLine) {
    struct Case {
        const char* name;
        std::function<void(host::CConnectionFeature&)> arrange;
        std::string line;
        HRESULT errorInfo;  // the code the error information carries, S_OK for none
    };
    // Two texts tell the kinds of break apart: an object that lacks an interface, and a call on
    // the way to the name that fails.
    const std::string qi = "2 GetGlobalConnection:Failed to query interface, error = ";
    const std::string failed = "2 GetGlobalConnection:Failed, error = ";
    // The code is printed as a signed number: E_ACCESSDENIED, 0x80070005, becomes -2147024891. The
    // first three rows share one text but not one code: a missing provider interface or a null
    // connection object gives the framework's own code and sets error information, while a global
    // connection lacking its interface gives E_NOINTERFACE, -2147467262, and sets none.
    const Case cases[] = {
        {"connection object without the global connection",
         [](host::CConnectionFeature& f) { f.Double().LeaveOut(IID_IGlobalConnectionProvider); },
         qi + "-2079457274", KE_E_QUERY_INTERFACE_FAILED},
        {"no connection object", [](host::CConnectionFeature& f) { f.HandOutNoConnection(true); },
         qi + "-2079457274", KE_E_QUERY_INTERFACE_FAILED},
        {"global connection without its interface",
         [](host::CConnectionFeature& f) { f.Double().LeaveOut(IID_IGlobalConnection); },
         qi + "-2147467262", S_OK},
        {"descriptor fails",
         [](host::CConnectionFeature& f) { f.Double().Fail("Descriptor", E_ACCESSDENIED); },
         failed + "-2147024891", S_OK},
        {"name fails", [](host::CConnectionFeature& f) { f.Double().Fail("Name", E_OUTOFMEMORY); },
         failed + "-2147024882", S_OK},
    };
    for (const Case& c : cases) {
        // `connection` is looked up when this lambda runs, after the fresh doubles are made, so
        // the fault lands on the double the new owner will use.
        InFreshSetting([&] { c.arrange(*connection); },
                       [&](OwnerPtr& owner) {
                           NewLines();
                           // Clears what the setup may have left, so that both the log line and
                           // the description checked below come from this one call.
                           ClearErrorInfo();
                           EXPECT_EQ(owner->GetGlobalConnection(), "") << c.name;
                           EXPECT_THAT(NewLines(), ::testing::Contains(c.line)) << c.name;
                           const std::string description = TakeErrorDescription();
                           if (c.errorInfo == KE_E_QUERY_INTERFACE_FAILED)
                               EXPECT_EQ(description,
                                         "Framework error: An outside object does not offer an "
                                         "interface that was asked for.")
                                   << c.name;
                           else
                               EXPECT_EQ(description, "<none>") << c.name;
                       });
    }
}

// Failures that pass to the caller, so that the selection ends on them.
TEST_F(ConnectionClient, OtherFailuresPassToTheCaller) {
    struct Case {
        const char* name;
        std::function<void(ClientFixture&)> arrange;
        HRESULT expected;
    };
    // The first two rows expect E_FAIL whatever the cause, so the E_NOTIMPL set for the endpoint
    // does not come through. The last two keep the code they were given.
    const Case cases[] = {
        {"endpoint without its interface",
         [](ClientFixture& f) { f.connection->Double().LeaveOut(IID_IConnectionEndpoint); },
         E_FAIL},
        {"no endpoint",
         [](ClientFixture& f) { f.connection->Double().Fail("Endpoint", E_NOTIMPL); }, E_FAIL},
        {"global connection call fails",
         [](ClientFixture& f) { f.connection->Double().Fail("GlobalConnection", E_ACCESSDENIED); },
         E_ACCESSDENIED},
        {"connection feature refused",
         [](ClientFixture& f) { f.broker->Refuse(IID_IConnectionFeature, E_NOINTERFACE); },
         E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        InFreshSetting([&] { c.arrange(*this); },
                       [&](OwnerPtr& owner) {
                           try {
                               owner->GetGlobalConnection();
                               ADD_FAILURE() << c.name;
                           } catch (const Zor::CQueryInterfaceException&) {
                               // Handlers are tried in order, so this one comes before the general
                               // one. A query failure has to end inside GetGlobalConnection as the
                               // empty name; it must not pass here just because its code matches,
                               // as it could in the E_NOINTERFACE row.
                               ADD_FAILURE() << c.name << ": a query failure is not the caller's";
                           } catch (const Zor::CHrException& e) {
                               EXPECT_EQ(e.GetHr(), c.expected) << c.name;
                           }
                       });
    }
}

TEST_F(ConnectionClient, ConnectionSinkAnswersWithoutCounting) {
    OwnerPtr owner = NewOwner();
    CComPtr<IUnknown> object = owner->GetConnectionObject();
    CComPtr<IConnectionPointContainer> container;
    // Takes the way an outside client would: from the connection object to its connection point
    // and on to the sink the owner advised there.
    ASSERT_EQ(object->QueryInterface(IID_IConnectionPointContainer,
                                     reinterpret_cast<void**>(&container.p)),
              S_OK);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__IConnectionEvents, &point.p), S_OK);
    CComPtr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(&connections.p), S_OK);
    CONNECTDATA data{};
    // The count pointer may be null only because a single entry is asked for.
    ASSERT_EQ(connections->Next(1, &data, nullptr), S_OK);
    IUnknown* sink = data.pUnk;
    // The answers stay at 1 however often the calls are made, so references do not govern the
    // sink's lifetime. Whoever holds it relies on the owner ending the advise before it goes away.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sink->AddRef(), 1u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sink->Release(), 1u);
    IDispatch* dispatch = nullptr;
    EXPECT_EQ(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    UINT count = 0;
    // The sink offers IDispatch to receive events through Invoke but has no type information to
    // give.
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), E_NOTIMPL);
    dispatch->Release();
    void* other = nullptr;
    EXPECT_EQ(sink->QueryInterface(IID_IConnectionPoint, &other), E_NOINTERFACE);
    sink->Release();  // the enumeration's reference
}

}  // namespace
}  // namespace ke::test
