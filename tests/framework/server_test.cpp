// The server's exports and class factories, as any client reaches them.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "tests/framework/server_fixture.h"
#include "tests/support/lock_server_check.h"

namespace ke::test {
namespace {

// The map test's class list has no entry for this id, so asking for it exercises the path where
// the lookup itself finds nothing.
KE_DEFINE_GUID(kUnknownClass, "8d1c3f8e-5b0a-4a54-9d0e-1f6a7b1c2d3e");

class ServerExports : public ServerTest {};

TEST_F(ServerExports, ClassFactoryIsMadeOnceAndRefusesUnknownClasses) {
    CComPtr<IClassFactory> first, second;
    ASSERT_EQ(Server().GetClassObject(CLSID_KeFramework, IID_IClassFactory,
                                      reinterpret_cast<void**>(&first)),
              S_OK);
    // The second request asks for IUnknown where the first asked for IClassFactory, so the two raw
    // pointers may differ even for one object.
    ASSERT_EQ(
        Server().GetClassObject(CLSID_KeFramework, IID_IUnknown, reinterpret_cast<void**>(&second)),
        S_OK);
    // IsEqualObject queries both sides for IUnknown and compares those, which is the COM test for
    // one object. Two factories made on demand would fail here.
    EXPECT_TRUE(first.IsEqualObject(second));

    // A non-null start value makes the null check below mean something: had the pointer begun as
    // null, a call that left it untouched would pass too. The value 1 is a marker and must not be
    // dereferenced or released.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(Server().GetClassObject(kUnknownClass, IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void*>(1);
    // The class is known here but the interface is not one a factory has, so the error differs
    // from the unknown class above. The out pointer must be cleared on this path as well.
    EXPECT_EQ(Server().GetClassObject(CLSID_KeFramework, IID_IKeFramework, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Server().GetClassObject(CLSID_KeFramework, IID_IClassFactory, nullptr), E_POINTER);
    // The diagnostic log has a coclass but no map entry: clients cannot create it.
    EXPECT_EQ(Server().GetClassObject(CLSID_KeDiagnosticLog, IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(ServerExports, NoClassCanBeAggregated) {
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(Server().GetClassObject(CLSID_KeFramework, IID_IClassFactory,
                                      reinterpret_cast<void**>(&factory)),
              S_OK);
    // A live object serves as the outer one, so the refusal comes from the request to aggregate
    // and not from a bad pointer.
    CComPtr<IKeFramework> outer = NewFramework();
    // IID_IUnknown is the one interface COM lets an aggregating caller ask for, so that case shows
    // the refusal does not depend on the interface. The other two show that the aggregation error
    // wins for them as well.
    for (const IID* iid : {&IID_IUnknown, &IID_IKeFramework, &IID_IDispatch}) {
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->CreateInstance(outer, *iid, &out), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(out, nullptr);
    }
    // With a null outer object the aggregation check is passed, and the missing out pointer is
    // what gets reported.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IKeFramework, nullptr), E_POINTER);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

TEST_F(ServerExports, CannotUnloadWhileAnyObjectOrLockLives) {
    // The starting state must be clean, or the S_FALSE answers below could come from an object
    // left over from elsewhere.
    ASSERT_EQ(Server().CanUnloadNow(), S_OK);
    CComPtr<IKeDiagnosticLog> log;
    {
        CComPtr<IKeFramework> framework = FrameworkWithBroker();
        ASSERT_EQ(framework->get_KeDiagnosticLog(&log), S_OK);
        EXPECT_EQ(Server().CanUnloadNow(), S_FALSE);
        // The broker is used through the fixture and outlives this block, so it is cleared before
        // the local pointer goes. A reference to the framework left in it would keep the framework
        // alive past the closing brace.
        broker->Clear();
    }
    // The framework is gone; the child it created for itself still lives.
    EXPECT_EQ(Server().CanUnloadNow(), S_FALSE);
    // CComPtr's own Release drops the reference and nulls the pointer, so the destructor does not
    // release a second time.
    log.Release();
    EXPECT_EQ(Server().CanUnloadNow(), S_OK);
    ke::test::ExpectLockServerHoldsTheServer(Server(), CLSID_KeFramework);
}

TEST_F(ServerExports, FrameworkAnswersItsInterfacesWithOneIdentity) {
    CComPtr<IKeFramework> framework = NewFramework();
    // COM requires every query for IUnknown on one object to give the same pointer value. This one
    // is the reference that each offered interface is compared with.
    CComPtr<IUnknown> identity = framework.TryAs<IUnknown>();
    const IID* offered[] = {&IID_IKeFramework,      &IID_IKeFramework2,      &IID_IKeFramework3,
                            &IID_IKeFramework4,     &IID_IKeFramework5,      &IID_IKeFramework6,
                            &IID_IKeFramework7,     &IID_IKeFramework8,      &IID_IDispatch,
                            &IID_ISupportErrorInfo, &IID_ISetSubsystemAccess};
    for (const IID* iid : offered) {
        CComPtr<IUnknown> p;
        // The smart pointer is typed IUnknown whatever interface comes back. That works because
        // every COM interface begins with the IUnknown methods, and nothing else is called through
        // it.
        ASSERT_EQ(framework->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK);
        CComPtr<IUnknown> back = p.TryAs<IUnknown>();
        EXPECT_EQ(back.p, identity.p);
    }
    CComPtr<ISupportErrorInfo> support = framework.TryAs<ISupportErrorInfo>();
    // The comparison is between addresses of the IID constants, which works because the list holds
    // those same addresses. The eight IKeFramework interfaces must answer S_OK and the three
    // others S_FALSE.
    for (const IID* iid : offered)
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(*iid),
                  iid == &IID_IDispatch || iid == &IID_ISupportErrorInfo ||
                          iid == &IID_ISetSubsystemAccess
                      ? S_FALSE
                      : S_OK);
    CComPtr<IUnknown> none;
    EXPECT_EQ(framework->QueryInterface(IID_IKeDiagnosticLog, reinterpret_cast<void**>(&none)),
              E_NOINTERFACE);
}

TEST_F(ServerExports, ConcurrentFirstRequestsGetOneChild) {
    CComPtr<IKeFramework> framework = FrameworkWithBroker();
    // A second framework whose log has not been asked for yet.
    CComPtr<IKeFramework> fresh = NewFramework();
    CComPtr<ISetSubsystemAccess> access = fresh.TryAs<ISetSubsystemAccess>();
    // SetSubsystemAccess itself creates the log; race the getters on a framework whose
    // broker arrives while they run.
    constexpr int kThreads = 8;
    // Raw pointers, so each non-null slot owns the reference its getter returned, and the loop at
    // the end has to release it. Each thread writes its own slot, so the array needs no lock.
    IKeDiagnosticLog* seen[kThreads] = {};
    std::vector<std::thread> threads;
    std::atomic<bool> go{false};
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // The threads wait here so that they start asking together, not one by one as they are
            // created.
            while (!go.load())
                std::this_thread::yield();
            // A getter may run before the broker has arrived and fail, so it retries until it
            // succeeds. This is what puts some requests right beside the creation of the log.
            while (fresh->get_KeDiagnosticLog(&seen[i]) != S_OK)
                std::this_thread::yield();
        });
    // The getters are let go before the access is set, so that the broker arrives while they are
    // running. The reverse order would let them all find a finished log.
    go.store(true);
    access->SetSubsystemAccess(broker);
    // All joins come before the slots are read, since the join is what makes each thread's write
    // visible here.
    for (auto& t : threads)
        t.join();
    for (IKeDiagnosticLog* p : seen) {
        EXPECT_EQ(p, seen[0]);
        p->Release();
    }
}

TEST_F(ServerExports, AChildBeingCreatedHoldsUpOnlyTheRequestsForItself) {
    CComPtr<IKeFramework> framework = FrameworkWithBroker();
    // The configuration access attaches its log while it is created, and asks the broker for
    // the framework to do so: there, still inside its creation, another thread asks for the
    // log (as every new object does) and must get it without waiting for the creation.
    std::promise<HRESULT> logRequest;
    // The future is taken before any thread starts, because the callback below waits on it while
    // the other thread fulfils the promise.
    std::future<HRESULT> logResult = logRequest.get_future();
    // Declared outside the callback because the thread may outlast it: when the log request is
    // held up, it can finish only after the creation has returned.
    std::thread other;
    bool answeredDuringCreation = false;
    broker->BeforeNextRequest(IID_IKeFramework, [&] {
        other = std::thread([&] {
            CComPtr<IKeDiagnosticLog> log;
            logRequest.set_value(framework->get_KeDiagnosticLog(&log));
        });
        // The wait is bounded so that a lock held across the creation shows as a failed check and
        // not as a deadlock. On a timeout the callback returns false, the creation goes on, and
        // the blocked request can then complete.
        answeredDuringCreation =
            logResult.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    });
    CComPtr<IKeConfigurationAccess> access;
    EXPECT_EQ(framework->get_KeConfigurationAccess(&access), S_OK);
    // The thread uses the framework and the promise by reference, and destroying a std::thread
    // that is still joinable ends the process, so it is joined before any of them leaves scope.
    other.join();
    EXPECT_TRUE(answeredDuringCreation) << "the log request waited for the configuration access";
    EXPECT_EQ(logResult.get(), S_OK);
}

}  // namespace
}  // namespace ke::test
