// Object lifetime: creation through the creators, FinalConstruct / FinalRelease, the module
// lock, reference counts under threads and the ownership rules of the counted pointers.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/atl/test_interfaces.h"
#include "tests/support/run_threads.h"

namespace {

LifeCounters g_life;
// What FinalConstruct returns for the next CCounted. A test sets a failure code here before it
// creates an object, and SetUp restores S_OK.
HRESULT g_finalConstructResult = S_OK;

// The constructor and destructor track alive, while FinalRelease has its own counter, so a test
// can tell plain destruction from the release of a completed object. The map lists ITestDerived; a
// query for ITestBase succeeds as well, but one for ITestUnlisted fails.
class CCounted : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CCounted>,
                 public ITestDerived {
public:
    BEGIN_COM_MAP(CCounted)
    COM_INTERFACE_ENTRY(ITestDerived)
    END_COM_MAP()

    CCounted() { ++g_life.alive; }
    ~CCounted() { --g_life.alive; }
    HRESULT FinalConstruct() { return g_finalConstructResult; }
    void FinalRelease() { ++g_life.finalReleases; }

    STDMETHODIMP Ping(LONG* out) override {
        *out = 1;
        return S_OK;
    }
    STDMETHODIMP Pong(LONG* out) override {
        *out = 2;
        return S_OK;
    }
};

// Reads the count without changing it: Release returns what is left after the AddRef is undone.
// The number means something only while no other thread touches the object.
ULONG RefCount(IUnknown* p) {
    p->AddRef();
    return p->Release();
}

class ObjectLifetime : public ::testing::Test {
protected:
    void SetUp() override {
        g_life.Reset();
        g_finalConstructResult = S_OK;
        // The module may already hold locks, so the tests compare against this starting value
        // instead of zero.
        m_locks = ke::atl::GetModule().GetLockCount();
    }
    LONG ExtraLocks() const { return ke::atl::GetModule().GetLockCount() - m_locks; }
    LONG m_locks = 0;
};

TEST_F(ObjectLifetime, LastReleaseRunsFinalReleaseAndDropsTheModuleLock) {
    ITestDerived* p = nullptr;
    ASSERT_EQ(S_OK, (ke::atl::CreateObject<CCounted, ITestDerived>(&p)));
    EXPECT_EQ(1, g_life.alive);
    EXPECT_EQ(1, ExtraLocks());
    EXPECT_EQ(1u, RefCount(p));

    // The count goes 1, 2, 1, 0, and FinalRelease must run at the last step alone.
    p->AddRef();
    EXPECT_EQ(1u, p->Release());
    EXPECT_EQ(0, g_life.finalReleases);
    EXPECT_EQ(0u, p->Release());
    EXPECT_EQ(1, g_life.finalReleases);
    EXPECT_EQ(0, g_life.alive);
    EXPECT_EQ(0, ExtraLocks());
}

TEST_F(ObjectLifetime, FinalConstructFailureDestroysTheObjectAndReturnsItsCode) {
    g_finalConstructResult = E_ACCESSDENIED;
    // A non-null start value proves that the creator itself writes null on failure.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_ACCESSDENIED,
              CCounted::_CreatorClass::CreateInstance(nullptr, IID_ITestBase, &out));
    EXPECT_EQ(nullptr, out);
    // The constructor had already raised alive to 1, so zero here shows that the destructor ran.
    EXPECT_EQ(0, g_life.alive);
    EXPECT_EQ(0, g_life.finalReleases);  // never complete, so never finally released
    EXPECT_EQ(0, ExtraLocks());
}

TEST_F(ObjectLifetime, CreatorRules) {
    void* out = reinterpret_cast<void*>(1);
    CComPtr<IUnknown> outer;
    ASSERT_EQ(S_OK, (ke::atl::CreateObject<CCounted, IUnknown>(outer)));
    // From here alive ignores outer, which still exists, so a zero below means that the newly
    // created object is gone. The module locks are not reset and still include outer.
    g_life.Reset();

    // An outer object is refused before anything else, also with a null out pointer.
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              CCounted::_CreatorClass::CreateInstance(outer, IID_IUnknown, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              CCounted::_CreatorClass::CreateInstance(outer, IID_IUnknown, nullptr));
    EXPECT_EQ(E_POINTER, CCounted::_CreatorClass::CreateInstance(nullptr, IID_IUnknown, nullptr));

    // An interface the object lacks: the complete object is released again.
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE,
              CCounted::_CreatorClass::CreateInstance(nullptr, IID_ITestUnlisted, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0, g_life.alive);
    EXPECT_EQ(1, g_life.finalReleases);
    EXPECT_EQ(1, ExtraLocks());  // only `outer` is left
}

TEST_F(ObjectLifetime, ThreadsAddRefAndReleaseOneObject) {
    CComPtr<ITestDerived> p;
    ASSERT_EQ(S_OK, (ke::atl::CreateObject<CCounted, ITestDerived>(p)));
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    // Each round adds two references and drops two, so the 8 threads make 640000 changes that must
    // cancel out. The reference in p keeps the count above zero meanwhile; a lost update would
    // show as a wrong count or an early destruction.
    ke::test::RunThreads(kThreads, [raw = p.p](int) {
        for (int i = 0; i < kRounds; ++i) {
            raw->AddRef();
            raw->AddRef();
            raw->Release();
            raw->Release();
        }
    });
    EXPECT_EQ(1u, RefCount(p));
    p.Release();
    EXPECT_EQ(0, g_life.alive);
    EXPECT_EQ(1, g_life.finalReleases);
}

TEST_F(ObjectLifetime, CountedPointerOwnership) {
    CComPtr<ITestDerived> a;
    ASSERT_EQ(S_OK, (ke::atl::CreateObject<CCounted, ITestDerived>(a)));
    // raw holds no reference and is valid only as long as a keeps the object alive.
    ITestDerived* raw = a;

    CComPtr<ITestDerived> copy = a;  // adds a reference
    EXPECT_EQ(2u, RefCount(raw));
    CComPtr<ITestDerived> moved = std::move(copy);  // takes it over
    EXPECT_EQ(nullptr, copy.p);
    // The two references are those of a and moved; the move added none.
    EXPECT_EQ(2u, RefCount(raw));

    ITestDerived* detached = moved.Detach();  // hands it to the caller
    EXPECT_EQ(2u, RefCount(raw));
    moved.Attach(detached);  // and back, without a new reference
    EXPECT_EQ(2u, RefCount(raw));

    ITestDerived* out = nullptr;
    EXPECT_EQ(S_OK, moved.CopyTo(&out));
    EXPECT_EQ(3u, RefCount(raw));
    out->Release();
    EXPECT_EQ(E_POINTER, moved.CopyTo(nullptr));

    // The address operator releases what the pointer holds before it is refilled.
    ITestDerived** slot = &moved;
    // Besides emptying moved, the operator dropped its reference, which takes the count from 2 to
    // 1.
    EXPECT_EQ(nullptr, *slot);
    EXPECT_EQ(1u, RefCount(raw));

    // TryAs reports a missing interface as an empty pointer, whereas As throws.
    CComPtr<ITestBase> base = a.TryAs<ITestBase>();
    EXPECT_TRUE(base);
    EXPECT_FALSE(a.TryAs<ITestUnlisted>());
    EXPECT_TRUE(base.IsEqualObject(a));
    try {
        (void)a.As<ITestUnlisted>();
        ADD_FAILURE() << "As<> must throw for a missing interface";
    } catch (const ke::atl::HResultError& e) {
        EXPECT_EQ(E_NOINTERFACE, e.Code());
    }

    // The cast to IUnknown hides the derived type, so the constructor has to find the interface by
    // a query.
    CComQIPtr<ITestBase> queried(static_cast<IUnknown*>(a.p));
    EXPECT_EQ(static_cast<ITestBase*>(raw), queried.p);
    CComQIPtr<ITestUnlisted> missing(static_cast<IUnknown*>(a.p));
    EXPECT_EQ(nullptr, missing.p);

    // The remaining owners let go by hand, in front of the check; at the end of the scope it would
    // be too late to see alive reach zero.
    base.Release();
    queried.Release();
    a.Release();
    EXPECT_EQ(0, g_life.alive);
}

}  // namespace
