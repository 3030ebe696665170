// The outside diagnostic log library: its log manager class and the interfaces through which
// the diagnostic log drives it, in slot order. The library is found at run time (Hesk.dll,
// libHesk.so here) and its manager created through the library's own DllGetClassObject.
//
// Masks are level masks: level n is the bit 1 << (n - 1). `source` is the writer's source
// word. Names and texts are narrow (UTF-8) and may be null.
#pragma once

#include "platform/com/unknown.h"

// The log manager class of the library.
KE_DEFINE_GUID(CLSID_HeskLogManager, "320c80e3-0afd-42fa-8505-64268eaf3b75");

// One opened log file, as OpenLog hands it out. It also answers IHeskLogWriter.
struct IHeskLog : IUnknown {
    STDMETHOD(StartLog)() PURE;  // 3: called once after opening
    STDMETHOD(StopLog)() PURE;   // 4: called once before closing
};
KE_DECLARE_INTERFACE_ID(IHeskLog, "0dc02f14-3ce2-4bee-a013-1f3afe719cef");

struct IHeskLogManager : IUnknown {
    STDMETHOD(Initialize)() PURE;  // 3
    // Opens (creates or appends to) folder + fileName.
    STDMETHOD(OpenLog)(const char* fileName, const char* folder, IHeskLog** log) PURE;  // 4
    STDMETHOD(Uninitialize)() PURE;                                                     // 5
};
KE_DECLARE_INTERFACE_ID(IHeskLogManager, "0a66532d-ab3e-46c6-a649-903c8e690811");

struct IHeskLogSettings : IUnknown {
    STDMETHOD(GetLevelMask)(LONG* mask) PURE;  // 3
    STDMETHOD(SetLevelMask)(LONG mask) PURE;   // 4
    // Two plain options of the library, passed through unchanged by the diagnostic log.
    STDMETHOD(SetOption5)(LONG value) PURE;  // 5
    STDMETHOD(SetOption6)(LONG value) PURE;  // 6
};
KE_DECLARE_INTERFACE_ID(IHeskLogSettings, "dd225030-92b8-4bc2-972c-1b08a2087e22");

struct IHeskLogWriter : IUnknown {
    STDMETHOD(PutText)(LONG mask, LONG source, const char* name, const char* text) PURE;  // 3
    STDMETHOD(PutValue)
    (LONG mask, LONG source, const char* name, LONG value,
     const char* text) PURE;  // 4
    STDMETHOD(PutScope)
    (LONG mask, LONG source, const char* name, LONG flag,
     const char* text) PURE;  // 5
    STDMETHOD(PutBytes)
    (LONG mask, LONG source, const char* name, const BYTE* data, LONG count,
     const char* text) PURE;  // 6
    STDMETHOD(PutBytesValue)
    (LONG mask, LONG source, const char* name, LONG value, const BYTE* data, LONG count,
     const char* text) PURE;  // 7
};
KE_DECLARE_INTERFACE_ID(IHeskLogWriter, "d783d075-c8e5-4075-997b-efe2e74a7a40");
