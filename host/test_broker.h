// The host's subsystem-access broker for tests and the sample host: it hands out the
// framework for IKeFramework and any feature registered with it, and can be told to refuse
// any feature. It counts the requests per identity.
//
// The broker holds a counted reference on each feature it hands out (the framework included);
// objects of the system hold the broker without one, so the host keeps the broker alive while
// they live and calls Clear() (or drops the broker) when it is done.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "host/connection_feature.h"
#include "host/product_information_feature.h"
#include "platform/atl/com_object.h"
#include "platform/atl/object_root.h"
#include "typelib/subsystem_access.h"

namespace ke::host {

class CTestBroker : public CComObjectRootEx<CComMultiThreadModel>, public ISubsystemAccess {
public:
    BEGIN_COM_MAP(CTestBroker)
    COM_INTERFACE_ENTRY(ISubsystemAccess)
    END_COM_MAP()

    // A new broker with one reference.
    static CComPtr<CComObject<CTestBroker>> Create();

    // Unknown identities give E_NOINTERFACE; a refused one gives the refusal code.
    STDMETHOD(QueryFeature)(REFIID featureId, void** feature) override;

    // The object answered for IKeFramework (QueryInterface'd for the identity asked).
    void SetFramework(IUnknown* framework);
    void AddFeature(REFIID featureId, IUnknown* feature);
    // The host's product-information and connection features as doubles, registered under
    // their identities and handed back for the test to configure.
    CComPtr<CComObject<CProductInformationFeature>> AddProductInformationFeature(
        std::wstring typeDesignator, std::wstring productCode);
    CComPtr<CComObject<CConnectionFeature>> AddConnectionFeature(std::wstring globalName);
    void Refuse(REFIID featureId, HRESULT code = E_NOINTERFACE);
    void Allow(REFIID featureId);
    // Releases every feature held.
    void Clear();
    LONG RequestCount(REFIID featureId) const;
    // Runs the hook once, on the thread of the next request for featureId and outside the
    // broker's lock, before that request is answered.
    void BeforeNextRequest(REFIID featureId, std::function<void()> hook);

    void FinalRelease() { Clear(); }

private:
    mutable std::mutex lock_;
    std::map<GUID, CComPtr<IUnknown>, bool (*)(const GUID&, const GUID&)> features_{&GuidLess};
    std::map<GUID, HRESULT, bool (*)(const GUID&, const GUID&)> refused_{&GuidLess};
    std::map<GUID, LONG, bool (*)(const GUID&, const GUID&)> requests_{&GuidLess};
    std::map<GUID, std::function<void()>, bool (*)(const GUID&, const GUID&)> hooks_{&GuidLess};

    static bool GuidLess(const GUID& a, const GUID& b) noexcept;
};

}  // namespace ke::host
