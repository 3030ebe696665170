// Data package access with its two clients: advised when the broker arrives, the global
// connection's name with its traced lines, both clients closed when the last reference goes,
// and events from a second thread while objects are released.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "feature_datapackageaccess/data_package_access.h"
#include "tests/data_package_clients/client_owner.h"

namespace ke::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

using AccessPtr = CComPtr<CComObject<CDataPackageAccess>>;

// Adds to the shared client fixture a builder for the real access object and a filter over the
// shared log for the lines that object wrote.
class DataPackageAccessClients : public ClientFixture {
protected:
    // Handing over the broker is the step that makes the object advise product detection, so
    // broker failures must be arranged before this call. EXPECT stands here because ASSERT cannot
    // be used in a function that returns a value.
    AccessPtr NewAccess() {
        AccessPtr access;
        EXPECT_EQ(ke::atl::CreateObject<CDataPackageAccess>(access), S_OK);
        EXPECT_EQ(access->SetSubsystemAccess(broker), S_OK);
        return access;
    }
    // Matches the class column, with a blank on both sides. A line that names the class only
    // inside a template argument, as in CConnectionClientImpl<class CDataPackageAccess>, does not
    // count as the object's own.
    std::vector<std::string> AccessLines() {
        std::vector<std::string> lines;
        for (const std::string& line : log.Lines())
            if (line.find(" class CDataPackageAccess ") != std::string::npos)
                lines.push_back(line);
        return lines;
    }
};

TEST_F(DataPackageAccessClients, AdvisesProductDetectionWhenTheBrokerArrives) {
    AccessPtr access = NewAccess();
    EXPECT_EQ(product->SinkCount(), 1u);
    EXPECT_EQ(access->ProductDetectionCookie(), 1u);
    EXPECT_EQ(connection->Double().CallCount("Connection"), 0) << "fetched only when asked";
    EXPECT_EQ(product->FireChangeStarted(0, 0, 0, 0, 0), S_OK);
    EXPECT_THAT(AccessLines(),
                Contains(HasSubstr(
                    "LogScope 3 32 class CDataPackageAccess 0 "
                    "CDataPackageAccess::OnProductDetectionProductInformationChangeStarted")));

    // This drops the last reference, so the whole teardown runs inside this call and the counts
    // below can be read at once.
    access.Release();
    EXPECT_EQ(product->SinkCount(), 0u);
    EXPECT_EQ(product->Double().CallCount("Unadvise"), 1);
}

TEST_F(DataPackageAccessClients, UnreachableProductInformationLeavesTheObjectUsable) {
    // Set before the object exists, because the advise happens while NewAccess hands over the
    // broker. NewAccess still expects S_OK there, so the refusal must not surface as a failure of
    // SetSubsystemAccess.
    broker->Refuse(IID_IProductInformationFeature, E_ACCESSDENIED);
    AccessPtr access = NewAccess();
    EXPECT_EQ(product->SinkCount(), 0u);
    EXPECT_EQ(access->GetGlobalConnection(), "Global A");
}

TEST_F(DataPackageAccessClients, GlobalConnectionAndTheTeardownLines) {
    AccessPtr access = NewAccess();
    EXPECT_EQ(access->GetGlobalConnection(), "Global A");
    EXPECT_EQ(connection->SinkCount(), 1u);
    EXPECT_THAT(AccessLines(), Contains(HasSubstr("GetGlobalConnection:Used Global A")));
    access.Release();
    EXPECT_EQ(connection->SinkCount(), 0u);
    const std::vector<std::string> lines = AccessLines();
    const std::string releaseAll =
        "CConnectionClientImpl<class CDataPackageAccess>::ReleaseAllStreams";
    // The teardown must leave both lines, the one with 0 and the one with 1 before the method
    // name. They are read after the release because the teardown itself writes them, to a log the
    // fixture owns.
    EXPECT_THAT(lines, Contains(HasSubstr("0 " + releaseAll)));
    EXPECT_THAT(lines, Contains(HasSubstr("1 " + releaseAll)));
}

TEST_F(DataPackageAccessClients, ConnectionWithoutGlobalConnectionGivesTheEmptyName) {
    connection->Double().LeaveOut(IID_IGlobalConnectionProvider);
    AccessPtr access = NewAccess();
    EXPECT_EQ(access->GetGlobalConnection(), "");
    // The logged number is the signed decimal form of 0x840E0006, not E_NOINTERFACE, which would
    // read -2147467262.
    EXPECT_THAT(AccessLines(),
                Contains(HasSubstr("LogText 2 32 class CDataPackageAccess "
                                   "GetGlobalConnection:Failed to query interface, error = "
                                   "-2079457274")));
}

TEST_F(DataPackageAccessClients, EventsFromASecondThreadWhileObjectsAreReleased) {
    std::atomic<bool> stop{false};
    std::thread firing([&] {
        while (!stop) {
            product->FireChangeStarted(VARIANT_TRUE, 0, 0, 0, 0);
            product->FireChanged(VARIANT_TRUE, 0, 0, 0, 0);
            connection->FireConnectionEvent(DISPID_ConnectionInitialized);
        }
    });
    // Each pass creates, uses and destroys one object while the other thread keeps firing, so
    // events can meet the advise, the use and the teardown.
    for (int i = 0; i < 100; ++i) {
        AccessPtr access = NewAccess();
        access->GetGlobalConnection();
    }
    // The flag must be set before the join, or the firing loop would not end. The counts are read
    // after the join, when no event can still be running.
    stop = true;
    firing.join();
    EXPECT_EQ(product->SinkCount(), 0u);
    EXPECT_EQ(connection->SinkCount(), 0u);
    // The only failure reported is that of the selections: no package folder for ABC.
    for (const std::string& line : AccessLines()) {
        if (line.starts_with("LogValue 1 ")) {
            EXPECT_THAT(line, HasSubstr("No search-path folder holds a data package"));
        }
    }
}

}  // namespace
}  // namespace ke::test
