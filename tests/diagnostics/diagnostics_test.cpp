// The diagnostics object: one monitor per object, made with the broker, and the broker rule
// before the out pointer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "diagnostics/diagnostics.h"
#include "ke_common/errors/hresults.h"
#include "tests/diagnostics/monitor_fixture.h"

namespace ke::test {
namespace {

class DiagnosticsTest : public MonitorTest {
protected:
    CComPtr<IKeDiagnostics> NewDiagnostics(bool withBroker) {
        CComPtr<IKeDiagnostics> diagnostics;
        EXPECT_EQ((atl::CreateObject<CKeDiagnostics, IKeDiagnostics>(&diagnostics.p)), S_OK);
        if (withBroker) {
            // The fixture owns the broker and is destroyed after the test body, so it outlives the
            // object returned here.
            EXPECT_EQ(diagnostics.TryAs<ISetSubsystemAccess>()->SetSubsystemAccess(&broker), S_OK);
        }
        return diagnostics;
    }
};

TEST_F(DiagnosticsTest, HandsOutOneMonitorThatHasTheBroker) {
    CComPtr<IKeDiagnostics> diagnostics = NewDiagnostics(true);
    CComPtr<IKeMemoryMonitor> first, second;
    ASSERT_EQ(diagnostics->get_KeMemoryMonitor(&first), S_OK);
    ASSERT_EQ(diagnostics->get_KeMemoryMonitor(&second), S_OK);
    // Both smart pointers still hold their references, so equal addresses mean one object and not
    // a reused address.
    EXPECT_EQ(first.p, second.p);
    // Given the broker: attached to the log, and its tracker reads this process.
    EXPECT_THAT(log.Lines(), testing::Contains("LogText 3 32 class CKeMemoryMonitor "
                                               "Constructing object class CKeMemoryMonitor"));
    // No counter script is installed on this monitor, so the size read is unpredictable and only
    // the number of samples is checked.
    ASSERT_EQ(first->RecordSample(), S_OK);
    LONG count = 0;
    ASSERT_EQ(first->get_SampleCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(diagnostics->get_KeMemoryMonitor(nullptr), E_POINTER);
}

TEST_F(DiagnosticsTest, WithoutBrokerFailsBeforeLookingAtTheOutPointer) {
    CComPtr<IKeDiagnostics> diagnostics = NewDiagnostics(false);
    const std::string text =
        "Framework error: The object has not been given its subsystem access yet.";
    // With a broker a null out pointer gives E_POINTER; here the missing broker is reported
    // instead, which shows that it is checked first.
    EXPECT_EQ(Report([&] { return diagnostics->get_KeMemoryMonitor(nullptr); }),
              (Reported{KE_E_NO_SUBSYSTEM_ACCESS, text}));
    // A non-null dummy that is never dereferenced: the getter has to overwrite it with null even
    // though it fails. It is a raw pointer because a CComPtr would try to release the address 1.
    IKeMemoryMonitor* monitor = reinterpret_cast<IKeMemoryMonitor*>(1);
    EXPECT_EQ(Report([&] { return diagnostics->get_KeMemoryMonitor(&monitor); }),
              (Reported{KE_E_NO_SUBSYSTEM_ACCESS, text}));
    EXPECT_EQ(monitor, nullptr);
}

}  // namespace
}  // namespace ke::test
