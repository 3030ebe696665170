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

#include "platform/com/automation.h"
#include "typelib/slots.h"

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

// A ProductCode result that still carries the code.
inline constexpr HRESULT KE_PRODUCT_CODE_UNCONFIRMED = static_cast<HRESULT>(0x840B1709u);

// clang-format off

// What the product-detection object reports of the attached product. get_ProductCode may
// answer KE_PRODUCT_CODE_UNCONFIRMED with the code filled in.
#define KE_SLOTS_IProductInformation(X)                      \
    X(Get,      get_TypeDesignator, (BSTR* typeDesignator))  \
    X(Reserved, Reserved8,          ())                      \
    X(Reserved, Reserved9,          ())                      \
    X(Reserved, Reserved10,         ())                      \
    X(Reserved, Reserved11,         ())                      \
    X(Get,      get_ProductCode,    (BSTR* productCode))  /* 12 */

// Restarting the detection (ResetDetection(0), then StartDetection) and naming the product
// now in use.
#define KE_SLOTS_IProductDetectionControl(X)                 \
    X(Method,   StartDetection,     ())                      \
    X(Reserved, Reserved8,          ())                      \
    X(Method,   ResetDetection,     (LONG mode))             \
    X(Reserved, Reserved10,         ())                      \
    X(Reserved, Reserved11,         ())                      \
    X(Reserved, Reserved12,         ())                      \
    X(Reserved, Reserved13,         ())                      \
    X(Reserved, Reserved14,         ())                      \
    X(Reserved, Reserved15,         ())                      \
    X(Method,   UseTypeDesignator,  (BSTR typeDesignator))  /* 16 */ \
    X(Reserved, Reserved17,         ())                      \
    X(Method,   UseProductCode,     (BSTR productCode))  /* 18 */

// The product-detection object as the feature hands it out; it also answers
// IProductDetectionControl and IProductDetectionEventSource. Slot 7 gives an object that
// answers IProductInformation.
#define KE_SLOTS_IProductDetection(X) \
    X(Get, get_ProductInformation, (IUnknown** information))  /* 7 */

#define KE_SLOTS_IProductInformationFeature(X)                            \
    X(Reserved, Reserved7,            ())                                 \
    X(Reserved, Reserved8,            ())                                 \
    X(Reserved, Reserved9,            ())                                 \
    X(Reserved, Reserved10,           ())                                 \
    X(Reserved, Reserved11,           ())                                 \
    X(Get,      get_ProductDetection, (IProductDetection** detection))  /* 12 */

// The connection events, a dispinterface without parameters on any member.
#define KE_SLOTS__IConnectionEvents(X)

// The connection feature: slot 7 gives the connection object, a connection point container
// for _IConnectionEvents that may also answer IGlobalConnectionProvider.
#define KE_SLOTS_IConnectionFeature(X) \
    X(Get, get_Connection, (IUnknown** connection))  /* 7 */

#define KE_SLOTS_IGlobalConnectionProvider(X) \
    X(Get, get_GlobalConnection, (IUnknown** global))  /* 7 */

// The global connection; slot 7 gives its endpoint, an object that answers
// IConnectionEndpoint.
#define KE_SLOTS_IGlobalConnection(X) \
    X(Get, get_Endpoint, (IUnknown** endpoint))  /* 7 */

// clang-format on

KE_INTERFACE(IProductInformation, IDispatch, "38dba890-710d-4d6a-89a6-eb5d11ac0190");
KE_INTERFACE(IProductDetectionControl, IDispatch, "3d59a0b7-771d-479e-90b2-69aeef35f840");
KE_INTERFACE(IProductDetection, IDispatch, "2b7e8d89-ee21-4a77-9bab-06cf2e3d967e");
KE_INTERFACE(IProductInformationFeature, IDispatch, "903d478b-71e6-4474-97af-bba1b751f0d8");
KE_INTERFACE(_IConnectionEvents, IDispatch, "5cc7c922-f7e0-4744-894b-b08f702df827");
inline constexpr IID DIID__IConnectionEvents = IID__IConnectionEvents;
inline constexpr DISPID DISPID_ConnectionEvent2 = 2;
inline constexpr DISPID DISPID_ConnectionInitialized = 3;
inline constexpr DISPID DISPID_ConnectionEvent4 = 4;
KE_INTERFACE(IConnectionFeature, IDispatch, "431d05c1-3da3-4252-adc4-2f1a3345ad62");
KE_INTERFACE(IGlobalConnectionProvider, IDispatch, "db28f506-36db-4998-9cb8-06e7c45cba44");
KE_INTERFACE(IGlobalConnection, IDispatch, "7a451f58-1992-481a-97d1-301d5cf5f3cd");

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
