// The log manager of the stand-in (CLSID_HeskLogManager): initialised once, it opens log
// files and keeps the level mask and the two options that the logs it opened use.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "hesk/hesk_log.h"
#include "platform/atl/co_class.h"

namespace hesk {

class CHeskLogManager : public CComObjectRootEx<CComMultiThreadModel>,
                        public IHeskLogManager,
                        public IHeskLogSettings,
                        public CComCoClass<CHeskLogManager, &CLSID_HeskLogManager> {
public:
    HRESULT FinalConstruct();

    BEGIN_COM_MAP(CHeskLogManager)
    COM_INTERFACE_ENTRY(IHeskLogManager)
    COM_INTERFACE_ENTRY(IHeskLogSettings)
    END_COM_MAP()

    // Initialize counts; OpenLog needs at least one Initialize that Uninitialize has not
    // undone (else E_UNEXPECTED).
    STDMETHOD(Initialize)() override;
    STDMETHOD(OpenLog)(const char* fileName, const char* folder, IHeskLog** log) override;
    STDMETHOD(Uninitialize)() override;

    STDMETHOD(GetLevelMask)(LONG* mask) override;
    STDMETHOD(SetLevelMask)(LONG mask) override;
    // Kept and written as an OPTION5 / OPTION6 line to every started log of this manager.
    STDMETHOD(SetOption5)(LONG value) override;
    STDMETHOD(SetOption6)(LONG value) override;

private:
    HRESULT SetOption(const char* kind, LONG value);

    std::mutex lock_;
    int initialized_ = 0;
    std::shared_ptr<SharedSettings> settings_ = std::make_shared<SharedSettings>();
    std::vector<CComPtr<CComObject<CHeskLog>>> logs_;
};

}  // namespace hesk
