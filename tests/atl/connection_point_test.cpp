// Connection points: advise, unadvise and firing, with several threads at once, and the
// dispatch event sink that routes events to member functions.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "tests/atl/test_interfaces.h"
#include "tests/support/run_threads.h"

namespace {

// Drives a connection point from both ends. CSource fires an event as a dispatch call to the
// advised sinks, and CEvents and CSelfRemoving turn that call into a typed handler call through
// their sink maps. A sink joins either by Advise on the point, where the test keeps the cookie, or
// by DispEventAdvise, where the sink keeps it in m_dwEventCookie. The sinks are local objects of
// the tests, so each successful advise has to be undone before its sink goes out of scope.
KE_DEFINE_GUID(DIID_TestEvents, "6d1b4e51-0a3c-4c39-9f55-3b1a5f0e7d01");
KE_DEFINE_GUID(DIID_TestOtherEvents, "6d1b4e51-0a3c-4c39-9f55-3b1a5f0e7d02");
KE_DEFINE_GUID(CLSID_TestSource, "6d1b4e51-0a3c-4c39-9f55-3b1a5f0e7d03");

class CSource : public CComObjectRootEx<CComMultiThreadModel>,
                public ITestBase,
                public IConnectionPointContainerImpl<CSource>,
                public IConnectionPointImpl<CSource, &DIID_TestEvents>,
                public IProvideClassInfo2Impl<&CLSID_TestSource, &DIID_TestEvents> {
public:
    BEGIN_COM_MAP(CSource)
    COM_INTERFACE_ENTRY(ITestBase)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CSource)
    CONNECTION_POINT_ENTRY(DIID_TestEvents)
    END_CONNECTION_POINT_MAP()

    STDMETHODIMP Ping(LONG*) override { return S_OK; }
    // Dispatch arguments travel last first: FireChanged(5, L"first") puts the name in args[0] and
    // 5 in args[1], and OnChanged receives them as (5, "first"). The leading 2 passed to FireEvent
    // is the DISPID that the sink maps route to OnChanged, the trailing one the argument count.
    HRESULT FireChanged(LONG value, const wchar_t* name) {
        CComVariant args[2] = {CComVariant(name), CComVariant(value)};  // reversed
        return FireEvent(2, args, 2);
    }
};

// A sink that is a plain member-like object, routing DISPID 2 to a handler with arguments.
class CEvents final : public IDispEventSimpleImpl<1, CEvents, &DIID_TestEvents> {
public:
    // The leading 1 in each entry matches the first template argument of the base class. No
    // argument types are listed, so they have to come from the handler's own signature, which may
    // return void or HRESULT.
    BEGIN_SINK_MAP(CEvents)
    SINK_ENTRY_EX(1, DIID_TestEvents, 1, &CEvents::OnPlain)
    SINK_ENTRY_EX(1, DIID_TestEvents, 2, &CEvents::OnChanged)
    END_SINK_MAP()

    void OnPlain() { ++plain; }
    HRESULT OnChanged(LONG value, BSTR name) {
        sum += value;
        std::lock_guard lock(mutex);  // several threads fire at once
        lastName = name;
        return S_OK;
    }

    std::atomic<int> plain{0};
    std::atomic<LONG> sum{0};
    // Guards lastName, whose assignment replaces a string; plain and sum are atomic and need no
    // lock.
    std::mutex mutex;
    CComBSTR lastName;
};

// A sink that unadvises itself while the event reaches it.
class CSelfRemoving : public IDispEventSimpleImpl<1, CSelfRemoving, &DIID_TestEvents> {
public:
    BEGIN_SINK_MAP(CSelfRemoving)
    SINK_ENTRY_EX(1, DIID_TestEvents, 2, &CSelfRemoving::OnChanged)
    END_SINK_MAP()
    void OnChanged(LONG, BSTR) {
        ++calls;
        // This calls back into the connection point on the thread that is firing. It would hang if
        // firing held a non-recursive lock that unadvising also needs.
        EXPECT_EQ(S_OK, DispEventUnadvise(source));
    }
    // Borrowed without a reference; the fixture's m_source keeps the object alive for the whole
    // test.
    IUnknown* source = nullptr;
    int calls = 0;
};

class ConnectionPoints : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here makes googletest skip the test body, so the tests can use both
        // members without checking them.
        ASSERT_EQ(S_OK, ke::atl::CreateObject<CSource>(m_source));
        ASSERT_EQ(S_OK, m_source->FindConnectionPoint(DIID_TestEvents, &m_point));
    }
    CComPtr<CComObject<CSource>> m_source;
    CComPtr<IConnectionPoint> m_point;
};

TEST_F(ConnectionPoints, ContainerAndPointDescribeEachOther) {
    IID iid{};
    EXPECT_EQ(S_OK, m_point->GetConnectionInterface(&iid));
    EXPECT_EQ(DIID_TestEvents, iid);
    CComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(S_OK, m_point->GetConnectionPointContainer(&container));
    // Compares object identity, since two interface pointers to the same object need not be equal.
    EXPECT_TRUE(container.IsEqualObject(m_source->GetUnknown()));
    // The point is an object of its own: it answers only for itself.
    CComPtr<IConnectionPoint> same = m_point.TryAs<IConnectionPoint>();
    EXPECT_EQ(m_point.p, same.p);
    EXPECT_FALSE(m_point.TryAs<ITestBase>());

    IConnectionPoint* none = reinterpret_cast<IConnectionPoint*>(1);
    EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(DIID_TestOtherEvents, &none));
    EXPECT_EQ(nullptr, none);

    CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(S_OK, container->EnumConnectionPoints(&points));
    IConnectionPoint* got[2] = {};
    ULONG fetched = 0;
    // Asking for two when there is one gives S_FALSE, which is a success code: fetched tells how
    // many entries are filled, and those carry references to release.
    EXPECT_EQ(S_FALSE, points->Next(2, got, &fetched));
    ASSERT_EQ(1u, fetched);
    EXPECT_EQ(m_point.p, got[0]);
    got[0]->Release();

    CComPtr<IProvideClassInfo2> info;
    ASSERT_EQ(S_OK, m_source->QueryInterface(&info));
    GUID guid{};
    EXPECT_EQ(S_OK, info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid));
    EXPECT_EQ(DIID_TestEvents, guid);
    EXPECT_EQ(E_INVALIDARG, info->GetGUID(2, &guid));
    // guid still held DIID_TestEvents from the call before, so GUID_NULL shows that the refused
    // call cleared it.
    EXPECT_EQ(GUID_NULL, guid);
}

TEST_F(ConnectionPoints, AdviseUnadviseAndFire) {
    CEvents a, b;
    DWORD ca = 0, cb = 0;
    ASSERT_EQ(S_OK, m_point->Advise(&a, &ca));
    ASSERT_EQ(S_OK, m_point->Advise(&b, &cb));
    EXPECT_NE(0u, ca);
    EXPECT_NE(ca, cb);

    EXPECT_EQ(S_OK, m_source->FireChanged(5, L"first"));
    EXPECT_EQ(5, a.sum);
    EXPECT_EQ(5, b.sum);
    EXPECT_EQ(a.lastName, CComBSTR(L"first"));

    CComPtr<IEnumConnections> connections;
    ASSERT_EQ(S_OK, m_point->EnumConnections(&connections));
    CONNECTDATA data[3] = {};
    ULONG fetched = 0;
    // Room for three but two sinks are connected, hence S_FALSE with fetched at 2. The cookies
    // come back in the order of the Advise calls.
    EXPECT_EQ(S_FALSE, connections->Next(3, data, &fetched));
    ASSERT_EQ(2u, fetched);
    EXPECT_EQ(ca, data[0].dwCookie);
    EXPECT_EQ(cb, data[1].dwCookie);
    for (ULONG i = 0; i < fetched; ++i)
        data[i].pUnk->Release();

    EXPECT_EQ(S_OK, m_point->Unadvise(ca));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, m_point->Unadvise(ca));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, m_point->Unadvise(0));
    EXPECT_EQ(S_OK, m_source->FireChanged(1, L"second"));
    EXPECT_EQ(5, a.sum);
    // The second event adds 1 to the connected sink, 5 + 1 = 6, while the removed one stays at 5.
    EXPECT_EQ(6, b.sum);

    // A freed slot is reused, with a new cookie.
    DWORD cc = 0;
    ASSERT_EQ(S_OK, m_point->Advise(&a, &cc));
    // If the cookie came back unchanged, a holder of the old one could cut off the new connection.
    EXPECT_NE(ca, cc);
    EXPECT_EQ(S_OK, m_point->Unadvise(cc));
    EXPECT_EQ(S_OK, m_point->Unadvise(cb));
}

TEST_F(ConnectionPoints, AdviseRefusals) {
    DWORD cookie = 7;
    // The source itself serves as the wrong sink: it is a valid COM object, but its map does not
    // list DIID_TestEvents. The cookie starts at 7 to show that the refusal sets it to 0.
    CComPtr<ITestBase> wrongSink = m_source.TryAs<ITestBase>();
    EXPECT_EQ(CONNECT_E_CANNOTCONNECT, m_point->Advise(wrongSink, &cookie));
    EXPECT_EQ(0u, cookie);
    EXPECT_EQ(E_POINTER, m_point->Advise(nullptr, &cookie));
    CEvents sink;
    EXPECT_EQ(E_POINTER, m_point->Advise(&sink, nullptr));
}

TEST_F(ConnectionPoints, SinkRoutesDispidsAndUnadvisesThroughTheContainer) {
    CEvents sink;
    EXPECT_EQ(ke::atl::kUnadvisedCookie, sink.m_dwEventCookie);
    ASSERT_EQ(S_OK, sink.DispEventAdvise(m_source->GetUnknown()));
    EXPECT_NE(ke::atl::kUnadvisedCookie, sink.m_dwEventCookie);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(S_OK,
              sink.Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
    // DISPID 99 has no entry in the sink map. An event without a handler counts as success and
    // reaches nobody, so plain stays at 1.
    EXPECT_EQ(S_OK,
              sink.Invoke(99, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, sink.plain);
    UINT argErr = 0;
    CComVariant wrong[2] = {CComVariant(L"name"), CComVariant(L"not a number")};
    DISPPARAMS bad{wrong, nullptr, 2, 0};
    EXPECT_EQ(DISP_E_TYPEMISMATCH,
              sink.Invoke(2, GUID_NULL, 0, DISPATCH_METHOD, &bad, nullptr, nullptr, &argErr));
    // The arguments are reversed, so the text that cannot become the LONG value sits at index 1,
    // and that index is reported.
    EXPECT_EQ(1u, argErr);
    EXPECT_EQ(E_NOTIMPL, sink.GetIDsOfNames(GUID_NULL, nullptr, 0, 0, nullptr));

    ASSERT_EQ(S_OK, sink.DispEventUnadvise(m_source->GetUnknown()));
    EXPECT_EQ(ke::atl::kUnadvisedCookie, sink.m_dwEventCookie);
    m_source->FireChanged(3, L"after");
    EXPECT_EQ(0, sink.sum);
}

TEST_F(ConnectionPoints, SinkUnadvisingDuringTheEventIsSafe) {
    CSelfRemoving first;
    CEvents second;
    first.source = m_source->GetUnknown();
    ASSERT_EQ(S_OK, first.DispEventAdvise(first.source));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, m_point->Advise(&second, &cookie));
    m_source->FireChanged(4, L"x");
    m_source->FireChanged(4, L"x");
    EXPECT_EQ(1, first.calls);
    // The first event reaches both sinks and the second just this one: 4 + 4 = 8. A removal in
    // mid-event that made the loop skip the next sink would leave 4.
    EXPECT_EQ(8, second.sum);
    EXPECT_EQ(S_OK, m_point->Unadvise(cookie));
}

TEST_F(ConnectionPoints, ThreadsAdviseUnadviseAndFire) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    CEvents steady;
    DWORD steadyCookie = 0;
    ASSERT_EQ(S_OK, m_point->Advise(&steady, &steadyCookie));

    // The vector is built at its final size and never grows, so the sink addresses given to Advise
    // stay valid.
    std::vector<CEvents> sinks(kThreads);
    ke::test::RunThreads(kThreads, [&](int t) {
        for (int i = 0; i < kRounds; ++i) {
            DWORD cookie = 0;
            // ASSERT_EQ inside the lambda leaves that thread's work alone and does not end the
            // test. The missing firings then show up in the sum below.
            ASSERT_EQ(S_OK, m_point->Advise(&sinks[t], &cookie));
            m_source->FireChanged(1, L"t");
            ASSERT_EQ(S_OK, m_point->Unadvise(cookie));
        }
    });
    // Every firing reached the steady sink; each thread's sink saw at least its own firings.
    EXPECT_EQ(kThreads * kRounds, steady.sum);
    for (const CEvents& s : sinks)
        EXPECT_GE(s.sum, kRounds);
    EXPECT_EQ(S_OK, m_point->Unadvise(steadyCookie));
}

}  // namespace
