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

// Outside features the broker hands out besides the framework (the connection client and
// product detection of data package access complete their declarations).
KE_DEFINE_GUID(IID_ProductInformationFeature, "903d478b-71e6-4474-97af-bba1b751f0d8");
KE_DEFINE_GUID(IID_ConnectionFeature, "431d05c1-3da3-4252-adc4-2f1a3345ad62");
