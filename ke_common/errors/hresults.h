// The system's own HRESULTs: severity error, facility FACILITY_KE, written 0x840ENNNN. The
// high byte of the low word names the area (0x00 framework core, 0x05 exceptions caught at a
// method boundary and the product configuration, 0x07 configuration, 0x08 data package
// selection, 0x09 storages, 0x11 diagnostics, 0x20 file packages, 0x30 delivery markup).
// Failures of the outside log library use FACILITY_HESK (0x8424NNNN). Every code has its name
// in typelib/error_codes.h, which the build makes from the message catalog's parts (each
// folder's messages.mc.txt), so a name, its code and its text are written once.
#pragma once

#include "platform/com/hresult.h"
#include "typelib/error_codes.h"

inline constexpr DWORD FACILITY_KE = 0x40E;
inline constexpr DWORD FACILITY_HESK = 0x424;

namespace ke {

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

}  // namespace ke

static_assert(KE_E_NO_SUBSYSTEM_ACCESS == static_cast<HRESULT>(0x840E0005u));
static_assert(KE_E_HESK_NOT_FOUND == static_cast<HRESULT>(0x842400AEu));
static_assert(ke::FacilityHeaderOf(KE_E_LOGIC_ERROR) == static_cast<HRESULT>(0x840E0000u));
