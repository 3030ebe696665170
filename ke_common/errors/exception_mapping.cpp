#include "ke_common/errors/exception_mapping.h"

#include <new>
#include <stdexcept>

#include "ke_common/errors/error_info.h"
#include "ke_common/errors/exceptions.h"
#include "ke_common/errors/hresults.h"
#include "platform/atl/hr_error.h"

namespace ke {

HRESULT HrFromException(IHeskInterface* log, const std::exception& e) noexcept {
    // Most derived class first: the order of the checks is the order of the mapping table.
    if (auto* hrEx = dynamic_cast<const Zor::CHrException*>(&e))
        return hrEx->GetHr();
    if (auto* unhandled = dynamic_cast<const Zor::CHrUnhandledException*>(&e))
        return ReportHr(log, unhandled->GetHr());
    if (dynamic_cast<const Zor::CException*>(&e))
        return ReportHr(log, KE_E_ZOR_EXCEPTION);
    // The platform's own exception (CComPtr::As and the other throwing helpers of the object
    // model, which stand below the Zor family) carries the failed call's code without error
    // information: it is the platform's form of a CHrUnhandledException and is reported as one.
    if (auto* com = dynamic_cast<const atl::HResultError*>(&e))
        return ReportHr(log, com->Code());
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return ReportHr(log, E_OUTOFMEMORY);
    if (dynamic_cast<const std::out_of_range*>(&e))
        return ReportHr(log, KE_E_OUT_OF_RANGE, e.what());
    if (dynamic_cast<const std::logic_error*>(&e))
        return ReportHr(log, KE_E_LOGIC_ERROR, e.what());
    return ReportHr(log, KE_E_STD_EXCEPTION);
}

bool KeepsCommonCode(const std::exception& e) noexcept {
    return dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const atl::HResultError*>(&e);
}

HRESULT HrFromUnknownException(IHeskInterface* log) noexcept {
    return ReportHr(log, KE_E_UNKNOWN_EXCEPTION);
}

HRESULT HrFromCurrentException(IHeskInterface* log) noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        return HrFromException(log, e);
    } catch (...) {
        return HrFromUnknownException(log);
    }
}

}  // namespace ke
