// The object map and its class factories, as a binary's DllGetClassObject and
// DllCanUnloadNow serve them.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/atl/test_interfaces.h"
#include "tests/support/run_threads.h"

namespace {

KE_DEFINE_GUID(CLSID_TestFirst, "6d1b4e51-0a3c-4c39-9f55-3b1a5f0e7b01");
KE_DEFINE_GUID(CLSID_TestShared, "6d1b4e51-0a3c-4c39-9f55-3b1a5f0e7b02");
// In none of the maps below, so a lookup must fail.
KE_DEFINE_GUID(CLSID_TestMissing, "6d1b4e51-0a3c-4c39-9f55-3b1a5f0e7b03");

// One pair per ObjectMain call, in call order: the class's tag, then true for load or false for
// unload.
std::vector<std::pair<int, bool>> g_hooks;

// Each tag makes a distinct class with the same behaviour, so the value from Ping tells which map
// entry created an object.
template <int Tag>
class CTagged : public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<CTagged<Tag>>,
                public ITestBase {
public:
    BEGIN_COM_MAP(CTagged)
    COM_INTERFACE_ENTRY(ITestBase)
    END_COM_MAP()

    static void ObjectMain(bool starting) noexcept { g_hooks.emplace_back(Tag, starting); }
    STDMETHODIMP Ping(LONG* out) override {
        *out = Tag;
        return S_OK;
    }
};

// Each test gets its own map, initialised before and terminated after it, so no cached factory
// passes from one test to the next.
class ClassFactory : public ::testing::Test {
protected:
    void SetUp() override {
        g_hooks.clear();
        ke::atl::InitObjectMap(m_map);
        // The module's count is shared by the whole process, so tests compare with this starting
        // value instead of expecting zero.
        m_locks = ke::atl::GetModule().GetLockCount();
    }
    void TearDown() override { ke::atl::TermObjectMap(m_map); }

    LONG ExtraLocks() const { return ke::atl::GetModule().GetLockCount() - m_locks; }

    // The second and third entries share a class identity: the first of them wins.
    ke::atl::ObjectMapEntry m_map[3] = {
        OBJECT_ENTRY(CLSID_TestFirst, CTagged<1>),
        OBJECT_ENTRY(CLSID_TestShared, CTagged<2>),
        OBJECT_ENTRY(CLSID_TestShared, CTagged<3>),
    };
    LONG m_locks = 0;
};

// Returns 0, a tag no class here uses, when creation fails. It uses EXPECT because gtest's ASSERT
// macros need a function returning void.
LONG PingThroughFactory(IClassFactory* factory) {
    CComPtr<ITestBase> obj;
    EXPECT_EQ(S_OK,
              factory->CreateInstance(nullptr, IID_ITestBase, reinterpret_cast<void**>(&obj)));
    LONG tag = 0;
    if (obj)
        obj->Ping(&tag);
    return tag;
}

TEST_F(ClassFactory, ServesTheFirstMatchingEntryAndCachesItsFactory) {
    CComPtr<IClassFactory> first, again, shared;
    ASSERT_EQ(S_OK, ke::atl::GetClassObject(m_map, CLSID_TestFirst, IID_IClassFactory,
                                            reinterpret_cast<void**>(&first)));
    ASSERT_EQ(S_OK, ke::atl::GetClassObject(m_map, CLSID_TestFirst, IID_IClassFactory,
                                            reinterpret_cast<void**>(&again)));
    // Two requests for one class must give the very same factory object.
    EXPECT_EQ(first.p, again.p);
    ASSERT_EQ(S_OK, ke::atl::GetClassObject(m_map, CLSID_TestShared, IID_IClassFactory,
                                            reinterpret_cast<void**>(&shared)));
    EXPECT_EQ(1, PingThroughFactory(first));
    EXPECT_EQ(2, PingThroughFactory(shared));
    // The third entry repeats the second's identity; its empty cache shows that the search never
    // got as far as making its factory.
    EXPECT_EQ(nullptr, m_map[2].cachedFactory.load());

    // Cached factories hold no module lock.
    EXPECT_EQ(0, ExtraLocks());
    // Three factory pointers are still held here, yet the binary may unload.
    EXPECT_EQ(S_OK, ke::atl::CanUnloadNow());
}

TEST_F(ClassFactory, GetClassObjectFailures) {
    // Starts as a non-null dummy, so a call that clears the pointer can be told from one that
    // leaves it alone. It is set again before the later check for the same reason.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              ke::atl::GetClassObject(m_map, CLSID_TestMissing, IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(E_POINTER,
              ke::atl::GetClassObject(m_map, CLSID_TestFirst, IID_IClassFactory, nullptr));
    out = reinterpret_cast<void*>(1);
    // The class exists, but the request is for an interface of the factory, which does not offer
    // ITestBase; that belongs to the objects it creates.
    EXPECT_EQ(E_NOINTERFACE, ke::atl::GetClassObject(m_map, CLSID_TestFirst, IID_ITestBase, &out));
    EXPECT_EQ(nullptr, out);
}

TEST_F(ClassFactory, CreateInstanceRules) {
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, ke::atl::GetClassObject(m_map, CLSID_TestFirst, IID_IClassFactory,
                                            reinterpret_cast<void**>(&factory)));
    // An ordinary object, needed just as a non-null outer for the aggregation attempts.
    CComPtr<IUnknown> outer;
    ASSERT_EQ(S_OK,
              factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&outer)));

    // COM allows aggregation only when IUnknown is requested, so that case is tried as well: the
    // refusal must come from the class, not from the choice of interface.
    const IID* iids[] = {&IID_IUnknown, &IID_ITestBase};
    for (const IID* iid : iids) {
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer, *iid, &out));
        EXPECT_EQ(nullptr, out);
    }
    EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_ITestBase, nullptr));
    void* out = reinterpret_cast<void*>(1);
    // No object may survive this failure; the lock count below would show it.
    EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_ITestUnlisted, &out));
    EXPECT_EQ(nullptr, out);
    // Factories add no lock and the failed creations must leave none behind, so the one live
    // object accounts for the whole difference.
    EXPECT_EQ(1, ExtraLocks());  // `outer` only
}

TEST_F(ClassFactory, LockServerAndLiveObjectsKeepTheBinaryLoaded) {
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, ke::atl::GetClassObject(m_map, CLSID_TestFirst, IID_IClassFactory,
                                            reinterpret_cast<void**>(&factory)));
    // Holding a factory is not enough to keep the binary loaded; a server lock or a live object
    // is.
    ASSERT_EQ(S_OK, ke::atl::CanUnloadNow());
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(S_FALSE, ke::atl::CanUnloadNow());
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    EXPECT_EQ(S_OK, ke::atl::CanUnloadNow());

    CComPtr<ITestBase> obj;
    ASSERT_EQ(S_OK,
              factory->CreateInstance(nullptr, IID_ITestBase, reinterpret_cast<void**>(&obj)));
    EXPECT_EQ(S_FALSE, ke::atl::CanUnloadNow());
    // The last reference goes here, so the object is destroyed and its module lock with it.
    obj.Release();
    EXPECT_EQ(S_OK, ke::atl::CanUnloadNow());
}

// Threads race to fill an empty cache. Whichever creates the factory first, all eight must receive
// that one.
TEST_F(ClassFactory, ConcurrentFirstRequestsShareOneFactory) {
    constexpr int kThreads = 8;
    // Sized up front, so each thread writes its own element and needs no lock.
    std::vector<IUnknown*> seen(kThreads);
    ke::test::RunThreads(kThreads, [&](int t) {
        void* out = nullptr;
        EXPECT_EQ(S_OK, ke::atl::GetClassObject(m_map, CLSID_TestFirst, IID_IUnknown, &out));
        seen[t] = static_cast<IUnknown*>(out);
    });
    for (IUnknown* p : seen) {
        EXPECT_EQ(seen[0], p);
        // Every successful request returned its own reference, even though the pointers are equal.
        p->Release();
    }
}

TEST(ObjectMapHooks, RunInMapOrderAtLoadThenAtUnload) {
    g_hooks.clear();
    ke::atl::ObjectMapEntry map[2] = {
        OBJECT_ENTRY(CLSID_TestFirst, CTagged<1>),
        OBJECT_ENTRY(CLSID_TestShared, CTagged<2>),
    };
    {
        // The module's lifetime stands for load and unload: construction runs the starting hooks,
        // and leaving the inner scope runs the others.
        CAtlDllModuleT<void> module(map);
        void* out = nullptr;
        ASSERT_EQ(S_OK, module.DllGetClassObject(CLSID_TestShared, IID_IClassFactory, &out));
        // Gives back the caller's reference, so the factory checked next is kept by the cache
        // alone.
        static_cast<IUnknown*>(out)->Release();
        EXPECT_NE(nullptr, map[1].cachedFactory.load());
    }
    // Unloading follows map order too, not the reverse: 1 then 2 both times.
    const std::vector<std::pair<int, bool>> expected = {
        {1, true}, {2, true}, {1, false}, {2, false}};
    EXPECT_EQ(expected, g_hooks);
    // The map is declared outside the module's scope, so its slot can still be read here.
    EXPECT_EQ(nullptr, map[1].cachedFactory.load());  // released at unload
}

}  // namespace
