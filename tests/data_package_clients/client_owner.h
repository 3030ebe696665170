// An owner of both clients, shaped as data package access carries them: the connection
// client inside its feature base and the product-detection client beside it, both closed in
// FinalRelease. It counts what reaches its hooks and can hold a handler until released, and
// reads the global connection's name as data package access does. The fixture gives it a
// broker with both host feature doubles and a framework whose log the test reads.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "feature_datapackageaccess/global_connection.h"
#include "feature_datapackageaccess/product_detection_client.h"
#include "host/test_broker.h"
#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/com_object.h"
#include "platform/atl/object_root.h"
#include "tests/ke_common/fake_broker.h"

namespace ke::test {

class CClientOwner : public CComObjectRootEx<CComMultiThreadModel>,
                     public COxletFeature<CClientOwner>,
                     public datapackage::CProductDetectionClientImpl<CClientOwner> {
public:
    BEGIN_COM_MAP(CClientOwner)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    struct Change {
        bool started;
        bool flag1, flag2, flag3;
        LONG value1, value2;
        bool operator==(const Change&) const = default;
    };

    void FinalRelease() {
        CloseConnectionClient();
        UnadviseProductDetection();
    }

    std::string GetGlobalConnection() {
        CFunctionTrace trace("CDataPackageAccess::GetGlobalConnection", GetLogWrapper());
        return datapackage::ReadGlobalConnectionName(*this, GetLogWrapper());
    }

    void OnProductDetectionProductInformationChangeStarted(bool f1, bool f2, bool f3, LONG v1,
                                                           LONG v2) override {
        Record({true, f1, f2, f3, v1, v2});
    }
    void OnProductDetectionProductInformationChanged(bool f1, bool f2, bool f3, LONG v1,
                                                     LONG v2) override {
        Record({false, f1, f2, f3, v1, v2});
    }
    void OnConnectionEvent2() override { Handle(event2); }
    void OnConnectionEvent4() override { Handle(event4); }

    std::vector<Change> Changes() {
        std::lock_guard lock(mutex_);
        return changes_;
    }

    std::atomic<int> event2{0};
    std::atomic<int> event4{0};
    // Run inside every product change and connection event 2 (on the firing thread).
    std::function<void()> inHandler;

private:
    void Record(const Change& change) {
        {
            std::lock_guard lock(mutex_);
            changes_.push_back(change);
        }
        if (inHandler)
            inHandler();
    }
    void Handle(std::atomic<int>& count) {
        ++count;
        if (inHandler)
            inHandler();
    }

    std::mutex mutex_;
    std::vector<Change> changes_;
};

using OwnerPtr = CComPtr<CComObject<CClientOwner>>;

class ClientFixture : public ::testing::Test {
public:
    void SetUp() override {
        broker = host::CTestBroker::Create();
        broker->SetFramework(&framework);
        product = broker->AddProductInformationFeature(L"ABC", L"PC-1");
        connection = broker->AddConnectionFeature(L"Global A");
    }
    void TearDown() override { broker->Clear(); }

    // A new owner with the broker set (its log attached).
    OwnerPtr NewOwner() {
        OwnerPtr owner;
        EXPECT_EQ(ke::atl::CreateObject<CClientOwner>(owner), S_OK);
        owner->SetSubsystemAccess(broker);
        return owner;
    }

    // One case of a table in a setting of its own: the doubles made anew and `arrange` run on
    // them, then `check` with a new owner over them; the setting is torn down after.
    template <class Arrange, class Check>
    void InFreshSetting(Arrange&& arrange, Check&& check) {
        SetUp();
        arrange();
        OwnerPtr owner = NewOwner();
        check(owner);
        owner.Release();
        TearDown();
    }

    // The log lines written since the last call, as "<level> <text>" for the text and value
    // lines and "<level> enter|leave <method>" for the scope lines.
    std::vector<std::string> NewLines() {
        std::vector<std::string> all = log.Lines();
        std::vector<std::string> lines;
        for (std::size_t i = seen_; i < all.size(); ++i)
            lines.push_back(Simplify(all[i]));
        seen_ = all.size();
        return lines;
    }

    FakeLog log;
    FakeFramework framework{log};
    CComPtr<CComObject<host::CTestBroker>> broker;
    CComPtr<CComObject<host::CProductInformationFeature>> product;
    CComPtr<CComObject<host::CConnectionFeature>> connection;

protected:
    // "LogScope 3 32 class CClientOwner 0 M" → "3 enter M"; "LogText 2 32 class X T" → "2 T";
    // "LogValue 1 32 class X V Instance: n, T" → "1 T".
    static std::string Simplify(const std::string& line) {
        const std::string owner = " 32 class CClientOwner ";
        const std::size_t at = line.find(owner);
        if (at == std::string::npos)
            return line;
        const std::string kind = line.substr(0, line.find(' '));
        const std::string level = line.substr(kind.size() + 1, at - kind.size() - 1);
        std::string rest = line.substr(at + owner.size());
        if (kind == "LogScope")
            return level + (rest[0] == '0' ? " enter " : " leave ") + rest.substr(2);
        if (kind == "LogValue") {
            const std::size_t comma = rest.find(", ");
            rest = comma == std::string::npos ? rest : rest.substr(comma + 2);
        }
        return level + " " + rest;
    }
    std::size_t seen_ = 0;
};

}  // namespace ke::test
