// The C functions of the COM and Automation runtime: BSTR, VARIANT, SAFEARRAY, per-thread
// error information and task memory. They live in one shared library (libke_com.so) that every
// side of a process links, so a BSTR or an error object made on one side is read and freed on
// the other.
#pragma once

#include "platform/com/automation.h"

// BSTR: length-prefixed, zero-terminated; a null BSTR is a valid empty value and embedded
// zeros survive.
KE_COM_API BSTR SysAllocString(const OLECHAR* psz);
KE_COM_API BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);
KE_COM_API BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
KE_COM_API INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
KE_COM_API INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
KE_COM_API void SysFreeString(BSTR bstr);
KE_COM_API UINT SysStringLen(BSTR bstr);
KE_COM_API UINT SysStringByteLen(BSTR bstr);
// Ordinal comparison of two texts (code unit by code unit, embedded zeros included; a null
// text equals the empty one), answering VARCMP_LT, VARCMP_EQ or VARCMP_GT. The comparison is
// the same for every locale; flags other than 0 (case or width folding) are not offered and
// give E_INVALIDARG.
KE_COM_API HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags);

// VARIANT.
KE_COM_API void VariantInit(VARIANTARG* pvarg);
KE_COM_API HRESULT VariantClear(VARIANTARG* pvarg);
KE_COM_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
KE_COM_API HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
KE_COM_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc,
                                     USHORT wFlags, VARTYPE vt);

// SAFEARRAY. Dimension numbers run from 1 (leftmost) to cDims; rgsabound holds them in
// reverse order, as Automation lays them out.
KE_COM_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
KE_COM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
KE_COM_API HRESULT SafeArrayDestroy(SAFEARRAY* psa);
KE_COM_API UINT SafeArrayGetDim(SAFEARRAY* psa);
KE_COM_API UINT SafeArrayGetElemsize(SAFEARRAY* psa);
KE_COM_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
KE_COM_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
KE_COM_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
KE_COM_API HRESULT SafeArrayLock(SAFEARRAY* psa);
KE_COM_API HRESULT SafeArrayUnlock(SAFEARRAY* psa);
KE_COM_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
KE_COM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
KE_COM_API HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
KE_COM_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
KE_COM_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);

// Per-thread error information. GetErrorInfo hands the object over and clears the slot.
KE_COM_API HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
KE_COM_API HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
KE_COM_API HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

// Task memory.
KE_COM_API LPVOID CoTaskMemAlloc(SIZE_T cb);
KE_COM_API LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
KE_COM_API void CoTaskMemFree(LPVOID pv);
