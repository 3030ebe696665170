// The part of a server's unload rule that its class factory governs, the same for every server
// the tests load.
#pragma once

#include <gtest/gtest.h>

#include "host/server_library.h"
#include "platform/atl/com_ptr.h"

namespace ke::test {

// With no object alive, a class factory of `clsid` alone keeps nothing loaded; LockServer does
// until it is undone.
inline void ExpectLockServerHoldsTheServer(const host::ServerLibrary& server, REFCLSID clsid) {
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(server.GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    EXPECT_EQ(server.CanUnloadNow(), S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(server.CanUnloadNow(), S_FALSE);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(server.CanUnloadNow(), S_OK);
}

}  // namespace ke::test
