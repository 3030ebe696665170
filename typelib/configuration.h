// The configuration interfaces: documents read and written by XPath (IKeConfiguration,
// IKeConfiguration2, IKeConfigurationModify), their node lists (IKeConfigurationNodes), the
// factory of documents (IKeConfigurationAccess, IKeConfigurationAccess2) and the outgoing
// interface that documents offer and never fire (_IKeConfigurationEvents). Every interface is
// a dual interface directly on IDispatch, its methods in slot order from slot 7.
#pragma once

#include "platform/atl/dispatch_table.h"
#include "platform/com/automation.h"
#include "platform/com/storage.h"

struct IKeConfiguration;

// A read-only list of configurations, one per selected node; Item is 0-based.
struct IKeConfigurationNodes : IDispatch {
    STDMETHOD(get_Item)(LONG index, IKeConfiguration** item) PURE;  // 7
    STDMETHOD(get_Count)(LONG* count) PURE;                         // 8
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) PURE;            // 9
};
KE_DECLARE_INTERFACE_ID(IKeConfigurationNodes, "dd0aa6f0-f49e-4ee8-8a4d-361e2f898462");

// The typed getters. Paths are XPath expressions relative to the view's node; an empty path
// names that node. The array getters read every node that path + "/" + item selects.
#define KE_CONFIGURATION_READ_METHODS                                           \
    STDMETHOD(GetString)(BSTR path, BSTR * value) PURE;                         \
    STDMETHOD(GetLong)(BSTR path, LONG * value) PURE;                           \
    STDMETHOD(GetDouble)(BSTR path, double* value) PURE;                        \
    STDMETHOD(GetBoolean)(BSTR path, VARIANT_BOOL * value) PURE;                \
    STDMETHOD(GetBytes)(BSTR path, SAFEARRAY * *value) PURE;                    \
    STDMETHOD(GetStringArray)(BSTR path, BSTR item, SAFEARRAY * *values) PURE;  \
    STDMETHOD(GetLongArray)(BSTR path, BSTR item, SAFEARRAY * *values) PURE;    \
    STDMETHOD(GetDoubleArray)(BSTR path, BSTR item, SAFEARRAY * *values) PURE;  \
    STDMETHOD(GetBooleanArray)(BSTR path, BSTR item, SAFEARRAY * *values) PURE; \
    STDMETHOD(GetNodes)(BSTR path, IKeConfigurationNodes * *nodes) PURE;        \
    STDMETHOD(GetNode)(BSTR path, IKeConfiguration * *node) PURE

struct IKeConfiguration : IDispatch {
    KE_CONFIGURATION_READ_METHODS;  // 7 to 17
};
KE_DECLARE_INTERFACE_ID(IKeConfiguration, "0ffc7229-d859-4fb8-a6a0-222fb0390dac");

struct IKeConfiguration2 : IDispatch {
    KE_CONFIGURATION_READ_METHODS;            // 7 to 17
    STDMETHOD(GetNodeName)(BSTR* name) PURE;  // 18
};
KE_DECLARE_INTERFACE_ID(IKeConfiguration2, "39eb3cfd-1bd5-407d-bc9a-6c015fc6705c");

#undef KE_CONFIGURATION_READ_METHODS

// Every change is saved to the document's file at once. The array setters take the address of
// the caller's array, which they only read.
struct IKeConfigurationModify : IDispatch {
    STDMETHOD(SetString)(BSTR path, BSTR value) PURE;                           // 7
    STDMETHOD(SetLong)(BSTR path, LONG value) PURE;                             // 8
    STDMETHOD(SetDouble)(BSTR path, double value) PURE;                         // 9
    STDMETHOD(SetBoolean)(BSTR path, VARIANT_BOOL value) PURE;                  // 10
    STDMETHOD(SetBytes)(BSTR path, SAFEARRAY** value) PURE;                     // 11
    STDMETHOD(SetStringArray)(BSTR path, BSTR item, SAFEARRAY** values) PURE;   // 12
    STDMETHOD(SetLongArray)(BSTR path, BSTR item, SAFEARRAY** values) PURE;     // 13
    STDMETHOD(SetDoubleArray)(BSTR path, BSTR item, SAFEARRAY** values) PURE;   // 14
    STDMETHOD(SetBooleanArray)(BSTR path, BSTR item, SAFEARRAY** values) PURE;  // 15
    STDMETHOD(SetAttribute)(BSTR path, BSTR name, BSTR value) PURE;             // 16
    STDMETHOD(AddNode)(BSTR path, BSTR name, IKeConfiguration** node) PURE;     // 17
    STDMETHOD(RemoveNode)(BSTR path) PURE;                                      // 18
    STDMETHOD(GetNodes)(BSTR path, IKeConfigurationNodes** nodes) PURE;         // 19
    STDMETHOD(GetNode)(BSTR path, IKeConfiguration** node) PURE;                // 20
};
KE_DECLARE_INTERFACE_ID(IKeConfigurationModify, "821db077-f986-4a03-978a-84a4cb7da92d");

struct IKeConfigurationAccess : IDispatch {
    STDMETHOD(GetConfiguration)(BSTR path, IKeConfiguration** configuration) PURE;  // 7
    STDMETHOD(CreateConfiguration)
    (BSTR path, BSTR rootName,
     IKeConfiguration** configuration) PURE;  // 8
};
KE_DECLARE_INTERFACE_ID(IKeConfigurationAccess, "d0ac25e9-4f53-4990-963f-c0808bb5e7fb");

struct IKeConfigurationAccess2 : IDispatch {
    STDMETHOD(GetConfiguration)(BSTR path, IKeConfiguration** configuration) PURE;  // 7
    STDMETHOD(CreateConfiguration)
    (BSTR path, BSTR rootName,
     IKeConfiguration** configuration) PURE;  // 8
    STDMETHOD(MergeFile)(IKeConfiguration* target, BSTR path,
                         IKeConfiguration** result) PURE;  // 9
    STDMETHOD(MergeStream)
    (IKeConfiguration* target, IStream* stream,
     IKeConfiguration** result) PURE;  // 10
    STDMETHOD(GetConfigurationFromStream)
    (IStream* stream,
     IKeConfiguration** configuration) PURE;  // 11
};
KE_DECLARE_INTERFACE_ID(IKeConfigurationAccess2, "39e811d6-e681-4ad5-9ab4-f6c337f701f6");

// The outgoing dispatch interface of configuration documents. It has no members: clients may
// connect to it, and nothing is ever fired.
struct _IKeConfigurationEvents : IDispatch {};
KE_DECLARE_INTERFACE_ID(_IKeConfigurationEvents, "0822401a-ab62-462e-bb74-54cf55ed9831");
inline constexpr IID DIID__IKeConfigurationEvents = IID__IKeConfigurationEvents;

// Dispatch tables: getters and node requests hand their result back as the [retval].
KE_DISPATCH_TABLE(IKeConfigurationNodes, KE_DISP_GET(IKeConfigurationNodes, get_Item),
                  KE_DISP_GET(IKeConfigurationNodes, get_Count),
                  KE_DISP_GET(IKeConfigurationNodes, get__NewEnum));

#define KE_CONFIGURATION_READ_TABLE(I)                                                    \
    KE_DISP_METHOD_RETVAL(I, GetString), KE_DISP_METHOD_RETVAL(I, GetLong),               \
        KE_DISP_METHOD_RETVAL(I, GetDouble), KE_DISP_METHOD_RETVAL(I, GetBoolean),        \
        KE_DISP_METHOD_RETVAL(I, GetBytes), KE_DISP_METHOD_RETVAL(I, GetStringArray),     \
        KE_DISP_METHOD_RETVAL(I, GetLongArray), KE_DISP_METHOD_RETVAL(I, GetDoubleArray), \
        KE_DISP_METHOD_RETVAL(I, GetBooleanArray), KE_DISP_METHOD_RETVAL(I, GetNodes),    \
        KE_DISP_METHOD_RETVAL(I, GetNode)

KE_DISPATCH_TABLE(IKeConfiguration, KE_CONFIGURATION_READ_TABLE(IKeConfiguration));
KE_DISPATCH_TABLE(IKeConfiguration2, KE_CONFIGURATION_READ_TABLE(IKeConfiguration2),
                  KE_DISP_METHOD_RETVAL(IKeConfiguration2, GetNodeName));

#undef KE_CONFIGURATION_READ_TABLE

KE_DISPATCH_TABLE(IKeConfigurationModify, KE_DISP_METHOD(IKeConfigurationModify, SetString),
                  KE_DISP_METHOD(IKeConfigurationModify, SetLong),
                  KE_DISP_METHOD(IKeConfigurationModify, SetDouble),
                  KE_DISP_METHOD(IKeConfigurationModify, SetBoolean),
                  KE_DISP_METHOD(IKeConfigurationModify, SetBytes),
                  KE_DISP_METHOD(IKeConfigurationModify, SetStringArray),
                  KE_DISP_METHOD(IKeConfigurationModify, SetLongArray),
                  KE_DISP_METHOD(IKeConfigurationModify, SetDoubleArray),
                  KE_DISP_METHOD(IKeConfigurationModify, SetBooleanArray),
                  KE_DISP_METHOD(IKeConfigurationModify, SetAttribute),
                  KE_DISP_METHOD_RETVAL(IKeConfigurationModify, AddNode),
                  KE_DISP_METHOD(IKeConfigurationModify, RemoveNode),
                  KE_DISP_METHOD_RETVAL(IKeConfigurationModify, GetNodes),
                  KE_DISP_METHOD_RETVAL(IKeConfigurationModify, GetNode));

KE_DISPATCH_TABLE(IKeConfigurationAccess,
                  KE_DISP_METHOD_RETVAL(IKeConfigurationAccess, GetConfiguration),
                  KE_DISP_METHOD_RETVAL(IKeConfigurationAccess, CreateConfiguration));
KE_DISPATCH_TABLE(IKeConfigurationAccess2,
                  KE_DISP_METHOD_RETVAL(IKeConfigurationAccess2, GetConfiguration),
                  KE_DISP_METHOD_RETVAL(IKeConfigurationAccess2, CreateConfiguration),
                  KE_DISP_METHOD_RETVAL(IKeConfigurationAccess2, MergeFile),
                  KE_DISP_METHOD_RETVAL(IKeConfigurationAccess2, MergeStream),
                  KE_DISP_METHOD_RETVAL(IKeConfigurationAccess2, GetConfigurationFromStream));
