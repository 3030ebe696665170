// QueryInterface served from an interface map: every listed IID and its bases, the order
// that decides ambiguities, identity, member and chained entries, and the failure rules.
#include <gtest/gtest.h>

#include "tests/atl/test_interfaces.h"

// Checks how an interface map answers QueryInterface on CMapped, whose map mixes plain, two-path,
// IID-only, aggregate, function and chain entries. Both duals derive from IDispatch, so the object
// holds two IDispatch subobjects and the map has to pick one. FinalConstruct creates the CInner
// helper behind the aggregate entry, which answers just as long as m_inner is set. The tests
// compare raw pointers with static_cast results, follow interfaces back to IUnknown, and look at
// the out pointer after a failure.
struct ITestDual : IDispatch {};
KE_DECLARE_INTERFACE_ID(ITestDual, "6d1b4e51-0a3c-4c39-9f55-3b1a5f0e7a11");
struct ITestDual2 : IDispatch {};
KE_DECLARE_INTERFACE_ID(ITestDual2, "6d1b4e51-0a3c-4c39-9f55-3b1a5f0e7a12");
struct ITestChained : IUnknown {};
KE_DECLARE_INTERFACE_ID(ITestChained, "6d1b4e51-0a3c-4c39-9f55-3b1a5f0e7a13");
struct ITestByFunc : IUnknown {};
KE_DECLARE_INTERFACE_ID(ITestByFunc, "6d1b4e51-0a3c-4c39-9f55-3b1a5f0e7a14");
KE_DEFINE_GUID(IID_TestAlias, "6d1b4e51-0a3c-4c39-9f55-3b1a5f0e7a15");

namespace {

// A dual interface's IDispatch methods, implemented once for both duals below.
template <class I>
class DualStub : public I {
public:
    // E_NOTIMPL is enough for these stubs: the tests query for the duals and never call IDispatch
    // methods through them.
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        return E_NOTIMPL;
    }
};

// A base class with a map of its own, reached through a chain entry.
class CChainedPart : public ITestChained {
public:
    // This part has no reference count of its own, since it does not derive from CComObjectRootEx.
    // CMapped supplies the count for the whole object.
    BEGIN_COM_MAP(CChainedPart)
    COM_INTERFACE_ENTRY(ITestChained)
    END_COM_MAP()
};

class CInner : public CComObjectRootEx<CComMultiThreadModel>, public ITestOther {
public:
    BEGIN_COM_MAP(CInner)
    COM_INTERFACE_ENTRY(ITestOther)
    END_COM_MAP()
    STDMETHODIMP Other() override { return S_OK; }
};

class CMapped : public CComObjectRootEx<CComMultiThreadModel>,
                public ITestDerived,
                public DualStub<ITestDual>,
                public DualStub<ITestDual2>,
                public CChainedPart {
public:
    // Order matters here. ITestDerived stands first, and the identity row of the table expects
    // IUnknown to give that same pointer. The explicit IDispatch entry follows ITestDual, which
    // also has IDispatch as a base, yet it must decide the answer.
    BEGIN_COM_MAP(CMapped)
    COM_INTERFACE_ENTRY(ITestDerived)
    COM_INTERFACE_ENTRY(ITestDual)
    COM_INTERFACE_ENTRY2(IDispatch, ITestDual2)
    COM_INTERFACE_ENTRY(ITestDual2)
    COM_INTERFACE_ENTRY_IID(IID_TestAlias, ITestDerived)
    COM_INTERFACE_ENTRY_AGGREGATE(IID_ITestOther, m_inner)
    COM_INTERFACE_ENTRY_FUNC(IID_ITestByFunc, FindByFunc)
    COM_INTERFACE_ENTRY_CHAIN(CChainedPart)
    END_COM_MAP()

    HRESULT FinalConstruct() { return ke::atl::CreateObject<CInner, IUnknown>(m_inner); }
    static HRESULT FindByFunc(CMapped* self, REFIID, void** ppv) {
        // Served as the object's ITestDerived, to show the function decides.
        *ppv = static_cast<ITestDerived*>(self);
        // QueryInterface hands its caller a counted reference, so the function has to add it.
        // Without this, the caller's Release would take away a reference that someone else holds.
        self->AddRef();
        return S_OK;
    }

    STDMETHODIMP Ping(LONG*) override { return S_OK; }
    STDMETHODIMP Pong(LONG*) override { return S_OK; }

    CComPtr<IUnknown> m_inner;
};

TEST(ComMap, QueryInterfaceTable) {
    CComPtr<CComObject<CMapped>> obj;
    ASSERT_EQ(S_OK, ke::atl::CreateObject<CMapped>(obj));
    CMapped* self = obj;
    void* inner = nullptr;
    ASSERT_EQ(S_OK, obj->m_inner->QueryInterface(IID_ITestOther, &inner));
    // The pointer is kept for comparison after its reference is given back. It stays valid because
    // m_inner still holds the helper.
    static_cast<IUnknown*>(inner)->Release();

    struct Case {
        const char* name;
        const IID& iid;
        void* expected;
    };
    const Case cases[] = {
        {"listed", IID_ITestDerived, static_cast<ITestDerived*>(self)},
        {"base of a listed interface", IID_ITestBase, static_cast<ITestDerived*>(self)},
        {"IDispatch: the explicit entry wins over the first dual's base", IID_IDispatch,
         static_cast<ITestDual2*>(self)},
        {"first dual", IID_ITestDual, static_cast<ITestDual*>(self)},
        {"second dual", IID_ITestDual2, static_cast<ITestDual2*>(self)},
        {"IID-only entry", IID_TestAlias, static_cast<ITestDerived*>(self)},
        {"aggregated helper", IID_ITestOther, inner},
        {"function entry", IID_ITestByFunc, static_cast<ITestDerived*>(self)},
        {"chained base map", IID_ITestChained, static_cast<ITestChained*>(self)},
        {"identity", IID_IUnknown, static_cast<ITestDerived*>(self)},
    };
    for (const Case& c : cases) {
        void* out = nullptr;
        EXPECT_EQ(S_OK, obj->QueryInterface(c.iid, &out)) << c.name;
        EXPECT_EQ(c.expected, out) << c.name;
        // The cast from void* is valid for whichever interface came back, because each COM
        // interface begins with the IUnknown methods.
        if (out)
            static_cast<IUnknown*>(out)->Release();
    }
}

TEST(ComMap, IdentityIsTheSameFromEveryInterface) {
    CComPtr<CComObject<CMapped>> obj;
    ASSERT_EQ(S_OK, ke::atl::CreateObject<CMapped>(obj));
    // IID_ITestOther is not in this list: m_inner answers it, and that is a separate object.
    const IID* iids[] = {&IID_ITestDerived, &IID_ITestBase, &IID_IDispatch,   &IID_ITestDual,
                         &IID_ITestDual2,   &IID_TestAlias, &IID_ITestChained};
    IUnknown* identity = obj->GetUnknown();
    for (const IID* iid : iids) {
        CComPtr<IUnknown> itf;
        ASSERT_EQ(S_OK, obj->QueryInterface(*iid, reinterpret_cast<void**>(&itf)));
        CComPtr<IUnknown> unk;
        // COM promises a stable pointer for IUnknown alone. The other interface pointers of one
        // object may differ, so each is first taken back to IUnknown.
        ASSERT_EQ(S_OK, itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)));
        EXPECT_EQ(identity, unk.p) << ke::FormatGuid(*iid);
    }
}

TEST(ComMap, Failures) {
    CComPtr<CComObject<CMapped>> obj;
    ASSERT_EQ(S_OK, ke::atl::CreateObject<CMapped>(obj));
    // Starts as a non-null marker, so a null afterwards proves that the failing call wrote it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, obj->QueryInterface(IID_ITestUnlisted, &out));
    EXPECT_EQ(nullptr, out);
    // The IID is a supported one, so the error can only come from the null out pointer.
    EXPECT_EQ(E_POINTER, obj->QueryInterface(IID_ITestDerived, nullptr));

    // An aggregated helper that is missing answers nothing.
    obj->m_inner.Release();
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, obj->QueryInterface(IID_ITestOther, &out));
    EXPECT_EQ(nullptr, out);
}

}  // namespace
