// The system's own HRESULTs: severity error, facility FACILITY_KE, written 0x840ENNNN. The
// high byte of the low word names the area (0x00 framework core, 0x05 exceptions caught at a
// method boundary and the product configuration, 0x07 configuration, 0x08 data package
// selection, 0x09 storages, 0x11 diagnostics, 0x20 file packages, 0x30 delivery markup).
// Failures of the outside log library use FACILITY_HESK (0x8424NNNN).
#pragma once

#include "platform/com/hresult.h"

inline constexpr DWORD FACILITY_KE = 0x40E;
inline constexpr DWORD FACILITY_HESK = 0x424;

constexpr HRESULT MakeKeHr(DWORD code) {
    return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_KE, code);
}
constexpr HRESULT MakeHeskHr(DWORD code) {
    return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_HESK, code);
}
// The identifier of a facility's header text in the message catalog.
constexpr HRESULT FacilityHeaderOf(HRESULT hr) {
    return static_cast<HRESULT>(static_cast<DWORD>(hr) & 0xFFFF0000u);
}

// Error machinery and framework core.
inline constexpr HRESULT KE_E_STD_EXCEPTION = MakeKeHr(0x0001);      // other std::exception
inline constexpr HRESULT KE_E_ZOR_EXCEPTION = MakeKeHr(0x0002);      // plain Zor::CException
inline constexpr HRESULT KE_E_UNKNOWN_EXCEPTION = MakeKeHr(0x0003);  // not a std::exception
inline constexpr HRESULT KE_E_NO_SUBSYSTEM_ACCESS = MakeKeHr(0x0005);
// An outside object lacks an interface the system needs (the connection client).
inline constexpr HRESULT KE_E_QUERY_INTERFACE_FAILED = MakeKeHr(0x0006);
inline constexpr HRESULT KE_E_NO_SET_SUBSYSTEM_ACCESS = MakeKeHr(0x0007);
inline constexpr HRESULT KE_E_NO_OXLET_CONFIGURATION = MakeKeHr(0x0502);  // %1 message
inline constexpr HRESULT KE_E_OUT_OF_RANGE = MakeKeHr(0x0503);            // %1 what()
inline constexpr HRESULT KE_E_LOGIC_ERROR = MakeKeHr(0x0504);             // %1 what()

// Loading the outside log library; they end the loading and never reach a client.
inline constexpr HRESULT KE_E_HESK_NOT_FOUND = MakeHeskHr(0x00AE);
inline constexpr HRESULT KE_E_HESK_NO_FACTORY = MakeHeskHr(0x00B9);
inline constexpr HRESULT KE_E_HESK_LOAD_FAILED = MakeHeskHr(0x00BA);
inline constexpr HRESULT KE_E_HESK_UNLOAD_FAILED = MakeHeskHr(0x00BB);

static_assert(KE_E_NO_SUBSYSTEM_ACCESS == static_cast<HRESULT>(0x840E0005u));
static_assert(KE_E_HESK_NOT_FOUND == static_cast<HRESULT>(0x842400AEu));
static_assert(FacilityHeaderOf(KE_E_LOGIC_ERROR) == static_cast<HRESULT>(0x840E0000u));
