/*
 * Checks how get_NewObject creates a child through the COM creator, hands it a broker and delivers
 * the same object to both the caller's out pointer and a holder. The broker leads to a framework
 * and on to a log, and the tests read back the log lines, the number of times the child's
 * initialise hook ran, and the error information. Instance numbers and the module lock count show
 * whether an object was really made or destroyed. The switches and counters of the child classes
 * are static, so their values outlive a test and have to be put back before the next use.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "ke_common/objects/new_object.h"
#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_factory.h"
#include "platform/atl/co_class.h"
#include "platform/atl/object_root.h"
#include "tests/ke_common/error_capture.h"
#include "tests/ke_common/fake_broker.h"

// Gives the tests one way to read the hook count from every child class here. CNoAccessChild,
// which has no hook, answers -1, so its reply can't be taken for a real count.
struct ITestChild : IUnknown {
    STDMETHOD(get_Initialized)(LONG* count) PURE;
};
KE_DECLARE_INTERFACE_ID(ITestChild, "1b1a3f0e-6a43-4d7e-9d0c-6f3c1a2b4d5e");

// A feature class as the subsystems write them; it fails its initialisation when asked to.
class CTestChild : public CComObjectRootEx<CComMultiThreadModel>,
                   public CComCoClass<CTestChild>,
                   public ITestChild,
                   public COxletFeatureLite<CTestChild> {
public:
    // The ISetSubsystemAccess entry is what lets a broker reach this class. Without it, creation
    // with a broker fails, as the CNoAccessChild test shows, even if the class inherits the
    // feature base.
    BEGIN_COM_MAP(CTestChild)
    COM_INTERFACE_ENTRY(ITestChild)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    static inline bool failInitialize = false;

    void OnFeatureInitialize() override {
        // Counted before the throw, so a failed initialisation still shows as one run: with
        // failInitialize set, the first broker leaves the count at 1, not 0.
        ++initialized_;
        if (failInitialize)
            throw std::runtime_error("initialisation fails");
    }
    STDMETHODIMP get_Initialized(LONG* count) override {
        *count = initialized_;
        return S_OK;
    }

private:
    LONG initialized_ = 0;
};

// The feature base with the connection client's place, as data package access uses it.
class CTestConnected : public CComObjectRootEx<CComMultiThreadModel>,
                       public ITestChild,
                       public COxletFeature<CTestConnected> {
public:
    BEGIN_COM_MAP(CTestConnected)
    COM_INTERFACE_ENTRY(ITestChild)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()
    void OnFeatureInitialize() override { ++initialized_; }
    STDMETHODIMP get_Initialized(LONG* count) override {
        *count = initialized_;
        return S_OK;
    }
    LONG initialized_ = 0;
};

// A class that cannot receive a broker.
class CNoAccessChild : public CComObjectRootEx<CComMultiThreadModel>, public ITestChild {
public:
    BEGIN_COM_MAP(CNoAccessChild)
    COM_INTERFACE_ENTRY(ITestChild)
    END_COM_MAP()
    STDMETHODIMP get_Initialized(LONG* count) override {
        *count = -1;
        return S_OK;
    }
};

// A class whose construction fails, and one that lacks the interface asked for; both count
// the objects alive so a test sees that a failed creation leaves none behind.
class CFailingChild : public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<CFailingChild>,
                      public ITestChild,
                      public COxletFeatureLite<CFailingChild> {
public:
    BEGIN_COM_MAP(CFailingChild)
    COM_INTERFACE_ENTRY(ITestChild)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()
    static inline HRESULT constructResult = S_OK;
    // Changed only by the constructor and the destructor, so 0 after a failed creation means that
    // whatever was constructed has also been destroyed.
    static inline int alive = 0;
    CFailingChild() { ++alive; }
    ~CFailingChild() override { --alive; }
    // Runs after the constructor, so by the time a failure code is returned here the object
    // already exists and alive is 1. The creator then has to delete it and pass the code on.
    HRESULT FinalConstruct() { return constructResult; }
    STDMETHODIMP get_Initialized(LONG* count) override {
        *count = 0;
        return S_OK;
    }
};
// Listed in none of the COM maps here, so asking for it fails with E_NOINTERFACE only after the
// object has been completely constructed.
struct IUnofferedChild : IUnknown {};
KE_DECLARE_INTERFACE_ID(IUnofferedChild, "5f3a1c7e-2b9d-4e60-8a1f-0c7d6e5b4a39");

namespace {

using ke::test::FakeBroker;
using ke::test::FakeFramework;
using ke::test::FakeLog;
using ke::test::Report;
using ke::test::Reported;

LONG InitializedCount(ITestChild* child) {
    // Starts at a value that none of the children report, so a call that leaves the argument
    // unwritten shows up as -2.
    LONG count = -2;
    child->get_Initialized(&count);
    return count;
}

// The members are built in the order log, framework, broker, each given the one before it, and are
// destroyed in reverse. Pointers local to a test body are released before the fixture goes, so
// children never outlive the log they write to.
class NewObjectTest : public ::testing::Test {
protected:
    // The flag is static and would otherwise carry over from the test that sets it to whichever
    // test runs next.
    void SetUp() override { CTestChild::failInitialize = false; }
    FakeLog log;
    FakeFramework framework{log};
    FakeBroker broker{&framework};
};

// The out pointer is refused before the holder is filled, so a caller's mistake does not leave a
// child behind in the holder.
TEST_F(NewObjectTest, NullOutPointer) {
    CComPtr<ITestChild> holder;
    EXPECT_EQ((get_NewObject<CTestChild, ITestChild>(nullptr, holder, &broker)), E_POINTER);
    EXPECT_FALSE(holder);
}

TEST_F(NewObjectTest, WithBrokerAttachesLogThenInitialises) {
    CComPtr<ITestChild> holder, child;
    // Peeking does not use up a number. The later comparison with number + 1 therefore shows that
    // exactly one instance number was taken in between.
    const LONG number = ke::CDiagnosticLogClient<CTestChild>::PeekNextInstanceNumber();
    ASSERT_EQ((get_NewObject<CTestChild, ITestChild>(&child, holder, &broker)), S_OK);
    // Both smart pointers release the object when they go, so the out pointer has to carry a
    // reference of its own in addition to the holder's.
    EXPECT_EQ(child.p, holder.p);
    EXPECT_EQ(InitializedCount(child), 1);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines()[0], "LogText 3 32 class CTestChild Constructing object class CTestChild");
    EXPECT_EQ(ke::CDiagnosticLogClient<CTestChild>::PeekNextInstanceNumber(), number + 1);
    EXPECT_EQ(framework.RefCount(), 0u) << "the attachment releases the framework";
}

TEST_F(NewObjectTest, ConnectedFeatureRunsTheSameHook) {
    CComPtr<ITestChild> holder, child;
    ASSERT_EQ((get_NewObject<CTestConnected, ITestChild>(&child, holder, &broker)), S_OK);
    EXPECT_EQ(InitializedCount(child), 1);
    EXPECT_EQ(log.Lines().at(0),
              "LogText 3 32 class CTestConnected Constructing object class CTestConnected");
    // static_cast checks nothing at run time: it is valid only because the child is created as a
    // CComObject of the class given as the first template argument.
    EXPECT_EQ(static_cast<CComObject<CTestConnected>*>(child.p)->ConnectionClientTypeName(),
              L"class CTestConnected");
}

// Without a broker the child is created and kept in the holder, but the hook does not run and no
// log is attached. The count of 0 is therefore a success here.
TEST_F(NewObjectTest, NullBrokerGivesNoSubsystemAccessCall) {
    CComPtr<ITestChild> holder, child;
    ASSERT_EQ((get_NewObject<CTestChild, ITestChild>(&child, holder, nullptr)), S_OK);
    EXPECT_EQ(InitializedCount(child), 0);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(holder);
}

TEST_F(NewObjectTest, FilledHolderIsReusedWithoutCreating) {
    CComPtr<ITestChild> holder, first, second;
    ASSERT_EQ((get_NewObject<CTestChild, ITestChild>(&first, holder, &broker)), S_OK);
    // Taken after the first creation, so any object made by the second call would move the number
    // on. Equal pointers alone would not rule out one that was made and thrown away.
    const LONG next = ke::CDiagnosticLogClient<CTestChild>::PeekNextInstanceNumber();
    ASSERT_EQ((get_NewObject<CTestChild, ITestChild>(&second, holder, &broker)), S_OK);
    EXPECT_EQ(first.p, second.p);
    EXPECT_EQ(ke::CDiagnosticLogClient<CTestChild>::PeekNextInstanceNumber(), next);
    EXPECT_EQ(InitializedCount(second), 1) << "a reused child is not given the broker again";
}

TEST_F(NewObjectTest, EmptyTemporaryHolderMakesANewChildEachTime) {
    CComPtr<ITestChild> first, second;
    {
        // The holder ends with this block and gives up its reference, but first keeps the child
        // alive. That matters for the last check: a freed child's address could be used again for
        // the second one, and the pointers would then compare equal.
        CComPtr<ITestChild> holder;
        ASSERT_EQ((get_NewObject<CTestChild, ITestChild>(&first, holder, &broker)), S_OK);
    }
    {
        CComPtr<ITestChild> holder;
        ASSERT_EQ((get_NewObject<CTestChild, ITestChild>(&second, holder, &broker)), S_OK);
    }
    EXPECT_NE(first.p, second.p);
}

TEST_F(NewObjectTest, ChildWithoutSetSubsystemAccessFailsAndIsNotKept) {
    // The count is compared with its value at the start of the test, not with zero, so objects
    // alive elsewhere in the process do not disturb the result.
    const LONG locks = ke::atl::GetModule().GetLockCount();
    CComPtr<ITestChild> holder;
    // A non-null marker that is never dereferenced. It shows that the failing call itself writes
    // null, which a variable starting as null could not prove.
    ITestChild* out = reinterpret_cast<ITestChild*>(0x1);
    // Report runs the call and returns its result code together with the error description, so
    // both are compared in one step.
    const Reported r =
        Report([&] { return get_NewObject<CNoAccessChild, ITestChild>(&out, holder, &broker); });
    EXPECT_EQ(r, (Reported{static_cast<HRESULT>(0x840E0007u),
                           "Framework error: The new object does not support receiving the "
                           "subsystem access."}));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(holder);
    EXPECT_EQ(ke::atl::GetModule().GetLockCount(), locks) << "the child was destroyed";
}

TEST_F(NewObjectTest, FailedCreationReturnsItsCodeAndLeavesNothingBehind) {
    const LONG locks = ke::atl::GetModule().GetLockCount();
    // Through the system's own sequence and through the class factory a client gets.
    CComPtr<IClassFactory> factory;
    ASSERT_EQ((ke::atl::CreateObject<CComClassFactory, IClassFactory>(factory)), S_OK);
    // Gives the factory the creator of CFailingChild directly, so the class needs no registration
    // and both routes end in the same creation code.
    static_cast<CComClassFactory*>(factory.p)->SetCreator(
        &CFailingChild::_CreatorClass::CreateInstance);
    // A second baseline, taken while the factory is alive, because the factory may itself count as
    // a module lock. Comparing with the first value inside the loop would mix its share with that
    // of the children.
    const LONG withFactory = ke::atl::GetModule().GetLockCount();
    // Several codes are tried so that a creation path which replaces the failure by one fixed code
    // is noticed; each has to come back unchanged by both routes.
    for (HRESULT failure : {E_OUTOFMEMORY, static_cast<HRESULT>(0x80070008u), E_FAIL}) {
        SCOPED_TRACE(failure);
        CFailingChild::constructResult = failure;
        CComPtr<ITestChild> holder;
        ITestChild* out = reinterpret_cast<ITestChild*>(0x1);
        EXPECT_EQ((get_NewObject<CFailingChild, ITestChild>(&out, holder, &broker)), failure);
        EXPECT_EQ(out, nullptr);
        EXPECT_FALSE(holder);
        void* made = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITestChild, &made), failure);
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(CFailingChild::alive, 0);
        EXPECT_EQ(ke::atl::GetModule().GetLockCount(), withFactory);
    }
    // Construction succeeds from here on, so the next failure can only come from the interface
    // query. It also puts the static back for later tests.
    CFailingChild::constructResult = S_OK;
    CComPtr<IUnofferedChild> holder;
    IUnofferedChild* out = reinterpret_cast<IUnofferedChild*>(0x1);
    EXPECT_EQ((get_NewObject<CFailingChild, IUnofferedChild>(&out, holder, &broker)),
              E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(holder);
    EXPECT_EQ(CFailingChild::alive, 0) << "a complete object without the interface is released";
    // The factory has to go before the last comparison, which uses the count taken before it was
    // created.
    factory.Release();
    EXPECT_EQ(ke::atl::GetModule().GetLockCount(), locks);
}

// The same class fails when a broker is given. With a null broker its missing interface does not
// matter.
TEST_F(NewObjectTest, ChildWithoutSetSubsystemAccessNeedsNoBrokerToSucceed) {
    CComPtr<ITestChild> holder, child;
    EXPECT_EQ((get_NewObject<CNoAccessChild, ITestChild>(&child, holder, nullptr)), S_OK);
}

TEST_F(NewObjectTest, BrokerWithoutFrameworkStillInitialises) {
    // This broker has no framework to offer, so no log can be attached. The hook is still expected
    // to run once.
    FakeBroker refusing(nullptr);
    CComPtr<ITestChild> holder, child;
    ASSERT_EQ((get_NewObject<CTestChild, ITestChild>(&child, holder, &refusing)), S_OK);
    EXPECT_EQ(InitializedCount(child), 1);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(NewObjectTest, FailingInitialisationLeavesTheObjectUsable) {
    // Stays set for the whole test, so the hook throws both at creation and on the later direct
    // call. Both still return S_OK: the exception does not reach the caller, and the count goes
    // from 1 to 2.
    CTestChild::failInitialize = true;
    CComPtr<ITestChild> holder, child;
    ASSERT_EQ((get_NewObject<CTestChild, ITestChild>(&child, holder, &broker)), S_OK);
    EXPECT_EQ(InitializedCount(child), 1);
    CComPtr<ISetSubsystemAccess> access = child.TryAs<ISetSubsystemAccess>();
    ASSERT_TRUE(access);
    EXPECT_EQ(access->SetSubsystemAccess(&broker), S_OK);
    EXPECT_EQ(InitializedCount(child), 2) << "a second broker runs the hook again";
}

TEST(SubsystemAccess, MissingBrokerThrowsWithErrorInformation) {
    // Lives on the stack, so its reference counting is a dummy: Release returns a constant and
    // deletes nothing. The three overrides are there to make the class concrete.
    struct Holder : ke::ISetSubsystemAccessImpl {
        STDMETHOD(QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
        STDMETHOD_(ULONG, AddRef)() override { return 1; }
        STDMETHOD_(ULONG, Release)() override { return 1; }
    } holder;
    // Drops any description left by earlier calls, so the text read at the end must come from this
    // exception.
    ke::test::ClearErrorInfo();
    try {
        holder.GetSubsystemAccess();
        FAIL() << "no exception";
    } catch (const Zor::CHrException& e) {
        EXPECT_EQ(e.GetHr(), static_cast<HRESULT>(0x840E0005u));
        // MatchesRegex has to match the whole text, so what() must end right after "Warning: ".
        // The readable message travels in the error information instead, which is checked
        // separately below.
        EXPECT_THAT(e.what(),
                    ::testing::MatchesRegex(R"(subsystem_access_impl\.h\([0-9]+\) : Warning: )"))
            << "wrong location text";
    }
    EXPECT_EQ(ke::test::TakeErrorDescription(),
              "Framework error: The object has not been given its subsystem access yet.");
    // A null broker is accepted with S_OK but does not count as having been given one: the getter
    // throws just as before.
    EXPECT_EQ(holder.SetSubsystemAccess(nullptr), S_OK);
    EXPECT_THROW(holder.GetSubsystemAccess(), Zor::CHrException);
}

}  // namespace
