// An HRESULT holder whose assignment throws a failure code as a plain `long`: not one of the
// Zor exceptions, so only get_NewObject catches it; anywhere else it ends in the boundary's
// catch-all (0x840E0003).
#pragma once

#include "platform/com/hresult.h"

namespace ke {

class CHrGuard {
public:
    CHrGuard() = default;
    CHrGuard& operator=(HRESULT hr) {
        hr_ = hr;
        if (FAILED(hr))
            throw static_cast<long>(hr);
        return *this;
    }
    operator HRESULT() const noexcept { return hr_; }

private:
    HRESULT hr_ = S_OK;
};

}  // namespace ke

using ke::CHrGuard;
