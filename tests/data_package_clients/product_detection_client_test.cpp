// The product-detection client against the host's product-information feature double: one
// advise, failures that are not tried again, the events and their flags, the sink's own
// IUnknown, and the unadvise at the owner's teardown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/data_package_clients/client_owner.h"

namespace ke::test {
namespace {

using ::testing::ElementsAre;
using Change = CClientOwner::Change;

using ProductDetectionClient = ClientFixture;

// The second advise must do nothing: one fetch, one sink, and a single Advise in the call list.
// The flags 0x1000 appear in that list in decimal, as Advise(4096).
TEST_F(ProductDetectionClient, AdvisesOnceAndUnadvisesWithItsCookieAtTeardown) {
    OwnerPtr owner = NewOwner();
    EXPECT_EQ(owner->ProductDetectionCookie(), 0u);
    owner->AdviseProductDetection();
    owner->AdviseProductDetection();
    EXPECT_EQ(product->Double().CallCount("ProductDetection"), 1);
    EXPECT_EQ(product->SinkCount(), 1u);
    EXPECT_EQ(product->LastAdviseFlags(), 0x1000u);
    // Copied now because the owner is gone when the Unadvise entry is compared with it.
    const DWORD cookie = owner->ProductDetectionCookie();
    EXPECT_NE(cookie, 0u);

    owner.Release();
    EXPECT_EQ(product->SinkCount(), 0u);
    EXPECT_THAT(product->Double().Calls(), ElementsAre("ProductDetection", "Advise(4096)",
                                                       "Unadvise(" + std::to_string(cookie) + ")"));
}

// Each case breaks the advise one step later than the case before, and the fetch count shows how
// far the two attempts came. A refused feature gives 0 fetches, and a failing fetch is asked for
// both times, giving 2. When a later step fails, the count stays at 1, so the second attempt does
// not fetch again.
TEST_F(ProductDetectionClient, FailedAdviseIsThrownAndNotRepeated) {
    struct Case {
        const char* name;
        std::function<void(ClientFixture&)> arrange;
        HRESULT expected;
        int fetchesAfterRetry;  // product-detection objects asked for after a second advise
    };
    const Case cases[] = {
        {"feature refused",
         [](ClientFixture& f) { f.broker->Refuse(IID_IProductInformationFeature, E_ACCESSDENIED); },
         E_ACCESSDENIED, 0},
        {"slot 12 fails",
         [](ClientFixture& f) { f.product->Double().Fail("ProductDetection", E_OUTOFMEMORY); },
         E_OUTOFMEMORY, 2},
        {"no event source",
         [](ClientFixture& f) { f.product->Double().LeaveOut(IID_IProductDetectionEventSource); },
         E_NOINTERFACE, 1},
        {"advise fails", [](ClientFixture& f) { f.product->Double().Fail("Advise", E_ABORT); },
         E_ABORT, 1},
    };
    for (const Case& c : cases) {
        InFreshSetting(
            [&] { c.arrange(*this); },
            [&](OwnerPtr& owner) {
                // The first attempt must throw. The second may return quietly or throw, but if it
                // throws it must carry the same error code.
                for (int attempt = 0; attempt < 2; ++attempt) {
                    try {
                        owner->AdviseProductDetection();
                        EXPECT_EQ(attempt, 1) << c.name << ": the first advise must fail";
                    } catch (const Zor::CHrException& e) {
                        EXPECT_EQ(e.GetHr(), c.expected) << c.name;
                    }
                }
                EXPECT_EQ(product->Double().CallCount("ProductDetection"), c.fetchesAfterRetry)
                    << c.name;
                EXPECT_EQ(product->SinkCount(), 0u) << c.name;
            });
    }
}

// The owner is created directly instead of through NewOwner, so it has no broker when the advise
// asks for one.
TEST_F(ProductDetectionClient, WithoutBrokerAdviseFailsWithNoSubsystemAccess) {
    OwnerPtr owner;
    ASSERT_EQ(ke::atl::CreateObject<CClientOwner>(owner), S_OK);
    try {
        owner->AdviseProductDetection();
        // Only records the failure and does not throw, so the handler below cannot swallow it.
        ADD_FAILURE();
    } catch (const Zor::CHrException& e) {
        EXPECT_EQ(e.GetHr(), KE_E_NO_SUBSYSTEM_ACCESS);
    }
}

// The first field of Change is true for a started event and false for a finished one, and the next
// three are the flags. Any nonzero flag counts as true: FireChanged passes 5 as its third flag,
// which is not VARIANT_TRUE (-1), and the owner still sees true. The last two numbers arrive
// unchanged, negative values included.
TEST_F(ProductDetectionClient, EventsReachTheOwnerWithTheirFlagsAsBooleans) {
    OwnerPtr owner = NewOwner();
    owner->AdviseProductDetection();
    EXPECT_EQ(product->FireChangeStarted(0, VARIANT_TRUE, 0, -1, 2), S_OK);
    EXPECT_EQ(product->FireChanged(VARIANT_TRUE, 0, 5, 7, -8), S_OK);
    EXPECT_THAT(owner->Changes(), ElementsAre(Change{true, false, true, false, -1, 2},
                                              Change{false, true, false, true, 7, -8}));
}

// An exception must not cross the COM call into the source, so the sink answers S_OK even when the
// owner's handler throws. The change is still recorded once.
TEST_F(ProductDetectionClient, HandlerFailureStillAnswersSOk) {
    OwnerPtr owner = NewOwner();
    owner->AdviseProductDetection();
    owner->inHandler = [] { throw std::runtime_error("handler failed"); };
    EXPECT_EQ(product->FireChanged(VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE, 0, 0), S_OK);
    EXPECT_EQ(owner->Changes().size(), 1u);
}

// AddRef and Release both answer 1 however often they are called, so the sink's lifetime does not
// follow its callers' references. A source that holds the pointer therefore cannot put off the
// owner's teardown.
TEST_F(ProductDetectionClient, SinkAnswersItsOwnIdentitiesWithoutCounting) {
    OwnerPtr owner = NewOwner();
    owner->AdviseProductDetection();
    CComPtr<IProductDetectionEvents2> sink = product->FirstSink();
    ASSERT_TRUE(sink);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sink->AddRef(), 1u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sink->Release(), 1u);

    struct Case {
        const IID* iid;
        HRESULT expected;
    };
    const Case cases[] = {{&IID_IProductDetectionEvents2, S_OK},
                          {&IID_IUnknown, S_OK},
                          {&GUID_NULL, E_NOINTERFACE},
                          {&IID_IDispatch, E_NOINTERFACE}};
    for (const Case& c : cases) {
        // Starts out non-null, so the null check for refused interfaces proves that the sink
        // cleared the pointer itself.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(sink->QueryInterface(*c.iid, &out), c.expected);
        if (c.expected == S_OK) {
            // Both accepted interfaces must give the same address as the sink pointer.
            EXPECT_EQ(out, static_cast<void*>(sink.p));
            static_cast<IUnknown*>(out)->Release();
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    EXPECT_EQ(sink->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ProductDetectionClient, EventAfterTeardownIsDropped) {
    OwnerPtr owner = NewOwner();
    owner->AdviseProductDetection();
    // The source keeps the sink's pointer past the unadvise, as a racing source would.
    CComPtr<IProductDetectionEvents2> kept = product->FirstSink();
    // The sink pointer had to be taken before this, since the teardown removes the sink from the
    // source. Both late calls below must still answer S_OK.
    owner.Release();
    EXPECT_EQ(kept->OnProductInformationChanged(VARIANT_TRUE, VARIANT_TRUE, 0, 0, 0), S_OK);
    EXPECT_EQ(kept->OnProductInformationChangeStarted(0, 0, 0, 0, 0), S_OK);
}

}  // namespace
}  // namespace ke::test
