// The host's outside features that data package access calls by vtable slot: the
// product-information feature (product detection, the product's TypeDesignator and
// ProductCode, the detection events) and the connection feature (the connection object, its
// `_IConnectionEvents` and the global connection with its name).
//
// Only the slots the system calls carry their meaning; a slot it never calls is a named
// placeholder (`ReservedN`, N its slot number) so that every later slot keeps its index. The
// features' own identities and those of the objects the system queries for are fixed; the
// identities of the objects it reaches only through an out pointer are the host's own. On a
// non-negative result an out pointer holds a counted reference that the caller releases.
#pragma once

#include "platform/atl/dispatch_table.h"
#include "platform/com/automation.h"

// The events of product detection. Each carries three flags and two 32-bit values; the second
// flag of a change tells that a new selection is wanted.
struct IProductDetectionEvents2 : IUnknown {
    STDMETHOD(OnProductInformationChangeStarted)
    (VARIANT_BOOL flag1, VARIANT_BOOL flag2, VARIANT_BOOL flag3, LONG value1,
     LONG value2) PURE;  // slot 3
    STDMETHOD(OnProductInformationChanged)
    (VARIANT_BOOL flag1, VARIANT_BOOL newSelection, VARIANT_BOOL flag3, LONG value1,
     LONG value2) PURE;  // slot 4
};
KE_DECLARE_INTERFACE_ID(IProductDetectionEvents2, "19aea2a5-d09f-4391-8305-aa4e3ff91fcb");

// The event source of the product-detection object. The cookie of a successful Advise names
// the sink to Unadvise.
struct IProductDetectionEventSource : IUnknown {
    STDMETHOD(Advise)(IProductDetectionEvents2* sink, DWORD flags, DWORD* cookie) PURE;  // 3
    STDMETHOD(Unadvise)(DWORD cookie) PURE;                                              // 4
};
KE_DECLARE_INTERFACE_ID(IProductDetectionEventSource, "1c86c35d-35ba-428b-81f6-5f9f949f6566");

// What the product-detection object reports of the attached product. get_ProductCode may
// answer KE_PRODUCT_CODE_UNCONFIRMED with the code filled in.
struct IProductInformation : IDispatch {
    STDMETHOD(get_TypeDesignator)(BSTR* typeDesignator) PURE;  // slot 7
    STDMETHOD(Reserved8)() PURE;                               // slot 8
    STDMETHOD(Reserved9)() PURE;                               // slot 9
    STDMETHOD(Reserved10)() PURE;                              // slot 10
    STDMETHOD(Reserved11)() PURE;                              // slot 11
    STDMETHOD(get_ProductCode)(BSTR* productCode) PURE;        // slot 12
};
KE_DECLARE_INTERFACE_ID(IProductInformation, "38dba890-710d-4d6a-89a6-eb5d11ac0190");

// A ProductCode result that still carries the code.
inline constexpr HRESULT KE_PRODUCT_CODE_UNCONFIRMED = static_cast<HRESULT>(0x840B1709u);

// Restarting the detection (ResetDetection(0), then StartDetection) and naming the product
// now in use.
struct IProductDetectionControl : IDispatch {
    STDMETHOD(StartDetection)() PURE;                        // slot 7
    STDMETHOD(Reserved8)() PURE;                             // slot 8
    STDMETHOD(ResetDetection)(LONG mode) PURE;               // slot 9
    STDMETHOD(Reserved10)() PURE;                            // slot 10
    STDMETHOD(Reserved11)() PURE;                            // slot 11
    STDMETHOD(Reserved12)() PURE;                            // slot 12
    STDMETHOD(Reserved13)() PURE;                            // slot 13
    STDMETHOD(Reserved14)() PURE;                            // slot 14
    STDMETHOD(Reserved15)() PURE;                            // slot 15
    STDMETHOD(UseTypeDesignator)(BSTR typeDesignator) PURE;  // slot 16
    STDMETHOD(Reserved17)() PURE;                            // slot 17
    STDMETHOD(UseProductCode)(BSTR productCode) PURE;        // slot 18
};
KE_DECLARE_INTERFACE_ID(IProductDetectionControl, "3d59a0b7-771d-479e-90b2-69aeef35f840");

// The product-detection object as the feature hands it out; it also answers
// IProductDetectionControl and IProductDetectionEventSource. Slot 7 gives an object that
// answers IProductInformation.
struct IProductDetection : IDispatch {
    STDMETHOD(get_ProductInformation)(IUnknown** information) PURE;  // slot 7
};
KE_DECLARE_INTERFACE_ID(IProductDetection, "2b7e8d89-ee21-4a77-9bab-06cf2e3d967e");

struct IProductInformationFeature : IDispatch {
    STDMETHOD(Reserved7)() PURE;                                          // slot 7
    STDMETHOD(Reserved8)() PURE;                                          // slot 8
    STDMETHOD(Reserved9)() PURE;                                          // slot 9
    STDMETHOD(Reserved10)() PURE;                                         // slot 10
    STDMETHOD(Reserved11)() PURE;                                         // slot 11
    STDMETHOD(get_ProductDetection)(IProductDetection** detection) PURE;  // slot 12
};
KE_DECLARE_INTERFACE_ID(IProductInformationFeature, "903d478b-71e6-4474-97af-bba1b751f0d8");

// The connection events, a dispinterface without parameters on any member.
struct _IConnectionEvents : IDispatch {};
KE_DECLARE_INTERFACE_ID(_IConnectionEvents, "5cc7c922-f7e0-4744-894b-b08f702df827");
inline constexpr IID DIID__IConnectionEvents = IID__IConnectionEvents;
inline constexpr DISPID DISPID_ConnectionEvent2 = 2;
inline constexpr DISPID DISPID_ConnectionInitialized = 3;
inline constexpr DISPID DISPID_ConnectionEvent4 = 4;

// The connection feature: slot 7 gives the connection object, a connection point container
// for _IConnectionEvents that may also answer IGlobalConnectionProvider.
struct IConnectionFeature : IDispatch {
    STDMETHOD(get_Connection)(IUnknown** connection) PURE;  // slot 7
};
KE_DECLARE_INTERFACE_ID(IConnectionFeature, "431d05c1-3da3-4252-adc4-2f1a3345ad62");

struct IGlobalConnectionProvider : IDispatch {
    STDMETHOD(get_GlobalConnection)(IUnknown** global) PURE;  // slot 7
};
KE_DECLARE_INTERFACE_ID(IGlobalConnectionProvider, "db28f506-36db-4998-9cb8-06e7c45cba44");

// The global connection; slot 7 gives its endpoint, an object that answers
// IConnectionEndpoint.
struct IGlobalConnection : IDispatch {
    STDMETHOD(get_Endpoint)(IUnknown** endpoint) PURE;  // slot 7
};
KE_DECLARE_INTERFACE_ID(IGlobalConnection, "7a451f58-1992-481a-97d1-301d5cf5f3cd");

// What names the endpoint.
struct IConnectionDescriptor : IUnknown {
    STDMETHOD(Reserved3)() PURE;           // slot 3
    STDMETHOD(Reserved4)() PURE;           // slot 4
    STDMETHOD(get_Name)(BSTR* name) PURE;  // slot 5
};
KE_DECLARE_INTERFACE_ID(IConnectionDescriptor, "0760655d-3c83-455b-8748-55969cbc2955");

struct IConnectionEndpoint : IUnknown {
    STDMETHOD(Reserved3)() PURE;                                         // slot 3
    STDMETHOD(Reserved4)() PURE;                                         // slot 4
    STDMETHOD(get_Descriptor)(IConnectionDescriptor** descriptor) PURE;  // slot 5
};
KE_DECLARE_INTERFACE_ID(IConnectionEndpoint, "de8ff541-1b87-467d-a56f-b303b4fc7b5b");

// Only the members with a meaning are reachable by name; their DISPIDs follow the slots
// (slot - 6), placeholders counted.
KE_DISPATCH_TABLE(IProductInformation, KE_DISP_GET(IProductInformation, get_TypeDesignator),
                  KE_DISP_WITH_ID(6, KE_DISP_GET(IProductInformation, get_ProductCode)));
KE_DISPATCH_TABLE(IProductDetectionControl,
                  KE_DISP_METHOD(IProductDetectionControl, StartDetection),
                  KE_DISP_WITH_ID(3, KE_DISP_METHOD(IProductDetectionControl, ResetDetection)),
                  KE_DISP_WITH_ID(10, KE_DISP_METHOD(IProductDetectionControl, UseTypeDesignator)),
                  KE_DISP_WITH_ID(12, KE_DISP_METHOD(IProductDetectionControl, UseProductCode)));
KE_DISPATCH_TABLE(IProductDetection, KE_DISP_GET(IProductDetection, get_ProductInformation));
KE_DISPATCH_TABLE(IProductInformationFeature,
                  KE_DISP_WITH_ID(6,
                                  KE_DISP_GET(IProductInformationFeature, get_ProductDetection)));
KE_DISPATCH_TABLE(IConnectionFeature, KE_DISP_GET(IConnectionFeature, get_Connection));
KE_DISPATCH_TABLE(IGlobalConnectionProvider,
                  KE_DISP_GET(IGlobalConnectionProvider, get_GlobalConnection));
KE_DISPATCH_TABLE(IGlobalConnection, KE_DISP_GET(IGlobalConnection, get_Endpoint));
