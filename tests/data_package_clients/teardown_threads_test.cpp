// Events that arrive on another thread while their owner is released: an event in flight
// holds the owner's teardown until its handler is done, and events keep coming from a second
// thread while owners come and go. Run under the sanitizers, a handler on a freed owner shows
// as a use after free.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "tests/data_package_clients/client_owner.h"

namespace ke::test {
namespace {

using TeardownThreads = ClientFixture;

// Fires `fire` on a second thread, holds the owner's handler there, releases the owner on a
// third thread and checks that the release did not finish while the handler still ran.
void ReleaseWhileHandlerRuns(OwnerPtr owner, const std::function<void()>& fire) {
    std::promise<void> entered, proceed;
    std::shared_future<void> go = proceed.get_future().share();
    std::atomic<bool> released{false};
    std::atomic<bool> releasedBeforeHandlerEnded{true};
    CClientOwner* raw = owner;
    owner->inHandler = [&, raw] {
        entered.set_value();
        go.wait();
        // The owner is still whole: its members may be touched.
        raw->event4 += 100;
        releasedBeforeHandlerEnded = released.load();
    };
    std::thread firing(fire);
    entered.get_future().wait();
    std::thread releasing([&] {
        owner.Release();
        released = true;
    });
    // Time for the release to reach the wait; the outcome does not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(released.load());
    proceed.set_value();
    firing.join();
    releasing.join();
    EXPECT_TRUE(released.load());
    EXPECT_FALSE(releasedBeforeHandlerEnded.load());
}

TEST_F(TeardownThreads, ProductChangeInFlightHoldsTheTeardown) {
    OwnerPtr owner = NewOwner();
    owner->AdviseProductDetection();
    ReleaseWhileHandlerRuns(std::move(owner), [&] {
        EXPECT_EQ(product->FireChanged(VARIANT_TRUE, VARIANT_TRUE, 0, 0, 0), S_OK);
    });
    EXPECT_EQ(product->SinkCount(), 0u);
}

TEST_F(TeardownThreads, ConnectionEventInFlightHoldsTheTeardown) {
    OwnerPtr owner = NewOwner();
    owner->GetConnectionObject();
    ReleaseWhileHandlerRuns(std::move(owner), [&] {
        EXPECT_EQ(connection->FireConnectionEvent(DISPID_ConnectionEvent2), S_OK);
    });
    EXPECT_EQ(connection->SinkCount(), 0u);
}

TEST_F(TeardownThreads, EventsFromAnotherThreadWhileOwnersComeAndGo) {
    std::atomic<bool> stop{false};
    std::thread firing([&] {
        while (!stop) {
            product->FireChanged(VARIANT_TRUE, VARIANT_FALSE, 0, 1, 2);
            connection->FireConnectionEvent(DISPID_ConnectionEvent2);
            connection->FireConnectionEvent(DISPID_ConnectionInitialized);
        }
    });
    for (int i = 0; i < 200; ++i) {
        OwnerPtr owner = NewOwner();
        owner->AdviseProductDetection();
        owner->GetGlobalConnection();
        if (i % 2)
            owner->ReleaseAllStreams();
    }
    stop = true;
    firing.join();
    EXPECT_EQ(product->SinkCount(), 0u);
    EXPECT_EQ(connection->SinkCount(), 0u);
}

}  // namespace
}  // namespace ke::test
