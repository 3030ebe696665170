// Automation structures and interfaces: VARIANT, SAFEARRAY, DISPPARAMS, EXCEPINFO, IDispatch,
// error information, IEnumVARIANT, class information and connection points.
#pragma once

#include "platform/com/unknown.h"

struct IDispatch;
struct ITypeInfo;  // opaque: there is no type library runtime here
struct SAFEARRAY;

// The low twelve bits hold the base type and the bits above them are modifiers, so a VARTYPE is
// usually a combination and not one of these names. An array of strings is VT_ARRAY | VT_BSTR =
// 0x2000 + 8 = 0x2008, and 0x2008 & VT_TYPEMASK gives back 8, VT_BSTR. Test the modifier bits
// before comparing with a plain type.
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_RECORD = 36,
    VT_VECTOR = 0x1000,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_ILLEGAL = 0xffff,
    VT_ILLEGALMASKED = 0x0fff,
    VT_TYPEMASK = 0x0fff,
};

// 24 bytes, `vt` first and the value at offset 8, as in a 64-bit Windows build. The members
// are reached directly (v.vt, v.lVal), through anonymous structs that the compilers accept as
// an extension.
struct VARIANT {
    // The outer union lays a whole DECIMAL over the tagged form. The inner union shares one
    // storage area, so only the member that matches vt has a meaning, and vt must be changed
    // together with the value.
    __extension__ union {
        __extension__ struct {
            VARTYPE vt;
            WORD wReserved1;
            WORD wReserved2;
            WORD wReserved3;
            __extension__ union {
                LONGLONG llVal;
                LONG lVal;
                BYTE bVal;
                SHORT iVal;
                float fltVal;
                double dblVal;
                VARIANT_BOOL boolVal;
                SCODE scode;
                CY cyVal;
                DATE date;
                BSTR bstrVal;
                IUnknown* punkVal;
                IDispatch* pdispVal;
                SAFEARRAY* parray;
                BYTE* pbVal;
                SHORT* piVal;
                LONG* plVal;
                LONGLONG* pllVal;
                float* pfltVal;
                double* pdblVal;
                VARIANT_BOOL* pboolVal;
                SCODE* pscode;
                CY* pcyVal;
                DATE* pdate;
                BSTR* pbstrVal;
                IUnknown** ppunkVal;
                IDispatch** ppdispVal;
                SAFEARRAY** pparray;
                VARIANT* pvarVal;
                PVOID byref;
                CHAR cVal;
                USHORT uiVal;
                ULONG ulVal;
                ULONGLONG ullVal;
                INT intVal;
                UINT uintVal;
                DECIMAL* pdecVal;
                CHAR* pcVal;
                USHORT* puiVal;
                ULONG* pulVal;
                ULONGLONG* pullVal;
                INT* pintVal;
                UINT* puintVal;
                // Two pointers, 16 bytes, make this the widest member of the inner union; it sets
                // the size of the structure on a 64-bit build.
                struct {
                    PVOID pvRecord;
                    void* pRecInfo;
                } brecVal;
            };
        };
        // Starts at offset 0 and not at 8, so it covers vt as well. Storing a DECIMAL here
        // overwrites the tag: assign decVal first, then set vt to VT_DECIMAL.
        DECIMAL decVal;
    };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;
// 8 bytes of tag and reserved words plus the 16 bytes of brecVal give 24. Code that steps through
// an array of VARIANTs, such as rgvarg, depends on this stride.
static_assert(sizeof(VARIANT) == 24);
static_assert(offsetof(VARIANT, vt) == 0 && offsetof(VARIANT, lVal) == 8);

// Valid indexes run from lLbound to lLbound + cElements - 1: with cElements 3 and lLbound 1 they
// are 1, 2 and 3. With cElements 0 the upper bound lies one below the lower, so no index is valid.
struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

// The descriptor only; the elements lie where pvData points. Declared with room for one bound, it
// needs further SAFEARRAYBOUNDs directly behind it for more dimensions, so two dimensions take 24
// + 2 * 8 = 40 bytes. Copying a SAFEARRAY by value would lose the later bounds and share the
// elements.
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    SAFEARRAYBOUND rgsabound[1];  // cDims bounds, the rightmost dimension first
};
// The fields before pvData take 2 + 2 + 4 + 4 = 12 bytes, and 4 bytes of padding align the pointer
// to 16. Pointer and one bound, 8 bytes each, bring the total to 32.
static_assert(sizeof(SAFEARRAY) == 32 && offsetof(SAFEARRAY, pvData) == 16);

// Bits for SAFEARRAY::fFeatures, which may be combined: an array of strings that also records its
// VARTYPE has FADF_HAVEVARTYPE | FADF_BSTR = 0x0180.
inline constexpr USHORT FADF_AUTO = 0x0001;
inline constexpr USHORT FADF_STATIC = 0x0002;
inline constexpr USHORT FADF_EMBEDDED = 0x0004;
inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;
inline constexpr USHORT FADF_RECORD = 0x0020;
inline constexpr USHORT FADF_HAVEIID = 0x0040;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;

// For a call f(a, b, c), rgvarg[0] is c and rgvarg[2] is a, so the first positional argument is at
// cArgs - 1. Named arguments come at the front of rgvarg, where rgdispidNamedArgs[i] identifies
// rgvarg[i]; cArgs counts them too.
struct DISPPARAMS {
    VARIANTARG* rgvarg;  // arguments in reverse order
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

// Filled by a failing Invoke that returns DISP_E_EXCEPTION. The caller then owns the three strings
// and frees them. If pfnDeferredFillIn is set, it must be called before the strings are read.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// Negative values are reserved for standard meanings, so a class numbers its own members with
// positive ones. DISPID_PROPERTYPUT does not name a member: it marks the named argument that
// carries the new value of a property.
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;
inline constexpr DISPID DISPID_EVALUATE = -5;

// Bits and not an enumeration: a caller that cannot tell a method from a property read passes
// DISPATCH_METHOD | DISPATCH_PROPERTYGET = 0x3, so Invoke has to test with & and not ==.
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_INVARIANT = 0x007f;

// VarBstrCmp results.
inline constexpr HRESULT VARCMP_LT = 0;
// All four results are success codes, and VARCMP_LT equals S_OK, so neither SUCCEEDED nor a test
// for S_OK means equal. Subtracting VARCMP_EQ gives the usual -1, 0 or 1 for the first three.
inline constexpr HRESULT VARCMP_EQ = 1;
inline constexpr HRESULT VARCMP_GT = 2;
inline constexpr HRESULT VARCMP_NULL = 3;

// VariantChangeType flags.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;
inline constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;

// Binary callers reach methods by their position in the vtable, so the order of declarations is
// part of the contract in this and the other interfaces. Invoke is the seventh slot, after three
// of IUnknown and three here.
struct IDispatch : IUnknown {
    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) PURE;
    STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) PURE;
    STDMETHOD(GetIDsOfNames)
    (REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) PURE;
    STDMETHOD(Invoke)
    (DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
     VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) PURE;
};
KE_DECLARE_INTERFACE_ID(IDispatch, "00020400-0000-0000-C000-000000000046");
KE_DECLARE_INTERFACE_ID(ITypeInfo, "00020401-0000-0000-C000-000000000046");

// The reading side of an error record. Each string getter hands out a BSTR that the caller must
// free with SysFreeString.
struct IErrorInfo : IUnknown {
    STDMETHOD(GetGUID)(GUID* pGUID) PURE;
    STDMETHOD(GetSource)(BSTR* pBstrSource) PURE;
    STDMETHOD(GetDescription)(BSTR* pBstrDescription) PURE;
    STDMETHOD(GetHelpFile)(BSTR* pBstrHelpFile) PURE;
    STDMETHOD(GetHelpContext)(DWORD* pdwHelpContext) PURE;
};
KE_DECLARE_INTERFACE_ID(IErrorInfo, "1CF2B120-547D-101B-8E65-08002B2BD119");

struct ICreateErrorInfo : IUnknown {
    STDMETHOD(SetGUID)(REFGUID rguid) PURE;
    STDMETHOD(SetSource)(LPOLESTR szSource) PURE;
    STDMETHOD(SetDescription)(LPOLESTR szDescription) PURE;
    STDMETHOD(SetHelpFile)(LPOLESTR szHelpFile) PURE;
    STDMETHOD(SetHelpContext)(DWORD dwHelpContext) PURE;
};
KE_DECLARE_INTERFACE_ID(ICreateErrorInfo, "22F03340-547D-101B-8E65-08002B2BD119");

// The answer is S_OK or S_FALSE, both success codes, so compare with S_OK and do not use
// SUCCEEDED.
struct ISupportErrorInfo : IUnknown {
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) PURE;
};
KE_DECLARE_INTERFACE_ID(ISupportErrorInfo, "DF0B3D60-548F-101B-8E65-08002B2BD119");

// Next may deliver fewer items than asked for: with 3 left and celt 10 it stores 3, sets the
// fetched count to 3 and returns S_FALSE. The caller clears each VARIANT it received.
struct IEnumVARIANT : IUnknown {
    STDMETHOD(Next)(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) PURE;
    STDMETHOD(Skip)(ULONG celt) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumVARIANT** ppEnum) PURE;
};
KE_DECLARE_INTERFACE_ID(IEnumVARIANT, "00020404-0000-0000-C000-000000000046");

struct IProvideClassInfo : IUnknown {
    STDMETHOD(GetClassInfo)(ITypeInfo** ppTI) PURE;
};
KE_DECLARE_INTERFACE_ID(IProvideClassInfo, "B196B283-BAB4-101A-B69C-00AA00341D07");

inline constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

struct IProvideClassInfo2 : IProvideClassInfo {
    STDMETHOD(GetGUID)(DWORD dwGuidKind, GUID* pGUID) PURE;
};
KE_DECLARE_INTERFACE_ID(IProvideClassInfo2, "A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851");

struct IConnectionPoint;
struct IEnumConnections;
struct IEnumConnectionPoints;

// When an enumerator hands this out, pUnk carries a reference that the receiver releases.
struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};

struct IConnectionPointContainer : IUnknown {
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** ppEnum) PURE;
    STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** ppCP) PURE;
};
KE_DECLARE_INTERFACE_ID(IConnectionPointContainer, "B196B284-BAB4-101A-B69C-00AA00341D07");

// Advise gives out a cookie, and that cookie is what Unadvise needs to end the connection. The
// connection keeps a reference to the sink until then, so a sink that also holds the source forms
// a cycle that only Unadvise breaks.
struct IConnectionPoint : IUnknown {
    STDMETHOD(GetConnectionInterface)(IID* pIID) PURE;
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** ppCPC) PURE;
    STDMETHOD(Advise)(IUnknown* pUnkSink, DWORD* pdwCookie) PURE;
    STDMETHOD(Unadvise)(DWORD dwCookie) PURE;
    STDMETHOD(EnumConnections)(IEnumConnections** ppEnum) PURE;
};
KE_DECLARE_INTERFACE_ID(IConnectionPoint, "B196B286-BAB4-101A-B69C-00AA00341D07");

struct IEnumConnections : IUnknown {
    STDMETHOD(Next)(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) PURE;
    STDMETHOD(Skip)(ULONG cConnections) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumConnections** ppEnum) PURE;
};
KE_DECLARE_INTERFACE_ID(IEnumConnections, "B196B287-BAB4-101A-B69C-00AA00341D07");

struct IEnumConnectionPoints : IUnknown {
    STDMETHOD(Next)(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) PURE;
    STDMETHOD(Skip)(ULONG cConnections) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumConnectionPoints** ppEnum) PURE;
};
KE_DECLARE_INTERFACE_ID(IEnumConnectionPoints, "B196B285-BAB4-101A-B69C-00AA00341D07");
