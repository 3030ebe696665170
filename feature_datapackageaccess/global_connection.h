// The name of the host's global connection, read through the connection client: global
// connection → IGlobalConnection endpoint → IConnectionEndpoint descriptor → name.
//
// A missing interface on the way to the endpoint and a failure of the last two calls end in
// the empty name and a level-2 line; the broker's and the features' failures, and an endpoint
// that is missing or lacks IConnectionEndpoint (E_FAIL), pass to the caller.
#pragma once

#include <string>

#include "ke_common/objects/connection_client.h"
#include "ke_common/errors/hr_guard.h"
#include "platform/atl/com_bstr.h"

namespace ke::datapackage {

template <class T>
std::string ReadGlobalConnectionName(CConnectionClientImpl<T>& client, IHeskInterface* log) {
    const auto failed = [log](const char* text, HRESULT hr) {
        if (log)
            log->Log(2, CLogEntry::FromText(text).AppendLong(hr));
        return std::string();
    };
    try {
        CComPtr<IUnknown> global = client.GetGlobalConnectionObject();
        CComPtr<IGlobalConnection> connection = global.TryAs<IGlobalConnection>();
        KE_THROW_IF_NO_INTERFACE(connection.p, IGlobalConnection);
        CComPtr<IUnknown> endpointObject;
        connection->get_Endpoint(&endpointObject.p);
        CComPtr<IConnectionEndpoint> endpoint = endpointObject.TryAs<IConnectionEndpoint>();
        if (!endpoint)
            throw Zor::CHrException(KE_LOCATION, E_FAIL);
        CHrGuard hr;
        CComPtr<IConnectionDescriptor> descriptor;
        hr = endpoint->get_Descriptor(&descriptor.p);
        CComBSTR name;
        // A descriptor missing behind a success is the endpoint's fault, reported as one.
        hr = descriptor ? descriptor->get_Name(&name.m_str) : E_POINTER;
        if (log)
            log->Log(3, CLogEntry::FromText("GetGlobalConnection:Used ").AppendWide(name.m_str));
        return win32::WideToUtf8(name.View());
    } catch (const Zor::CQueryInterfaceException& e) {
        return failed("GetGlobalConnection:Failed to query interface, error = ", e.GetHr());
    } catch (long code) {
        return failed("GetGlobalConnection:Failed, error = ", static_cast<HRESULT>(code));
    }
}

}  // namespace ke::datapackage
