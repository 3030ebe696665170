// The host's broker and the interface through which every object receives it.
#pragma once

#include "platform/com/unknown.h"

// The host application's broker: hands out features by interface identity. Objects hold it
// without a reference of their own; the host keeps it alive while any object lives.
struct ISubsystemAccess : IUnknown {
    // On success `feature` holds a counted pointer of the identity asked for.
    STDMETHOD(QueryFeature)(REFIID featureId, void** feature) PURE;  // slot 3
};
KE_DECLARE_INTERFACE_ID(ISubsystemAccess, "400189e8-dbf9-42f6-bd6d-e80cf3d69317");

struct ISetSubsystemAccess : IUnknown {
    STDMETHOD(SetSubsystemAccess)(ISubsystemAccess* broker) PURE;  // slot 3
};
KE_DECLARE_INTERFACE_ID(ISetSubsystemAccess, "6d2bf3d8-69fe-4964-a72f-00d4a40443e8");

// The outside features the broker hands out besides the framework, the product-information
// feature and the connection feature, are declared in typelib/host_features.h.
