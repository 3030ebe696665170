// The configuration interfaces: documents read and written by XPath (IKeConfiguration,
// IKeConfiguration2, IKeConfigurationModify), their node lists (IKeConfigurationNodes), the
// factory of documents (IKeConfigurationAccess, IKeConfigurationAccess2) and the outgoing
// interface that documents offer and never fire (_IKeConfigurationEvents). Every interface is
// a dual interface directly on IDispatch, its methods in slot order from slot 7. Getters and
// node requests hand their result back as the [retval].
#pragma once

#include "platform/com/automation.h"
#include "platform/com/storage.h"
#include "typelib/slots.h"

struct IKeConfiguration;

// clang-format off

// A read-only list of configurations, one per selected node; Item is 0-based.
#define KE_SLOTS_IKeConfigurationNodes(X)                         \
    X(Get, get_Item,     (LONG index, IKeConfiguration** item))   \
    X(Get, get_Count,    (LONG* count))                           \
    X(Get, get__NewEnum, (IUnknown** enumerator))

// The typed getters, slots 7 to 17. Paths are XPath expressions relative to the view's node;
// an empty path names that node. The array getters read every node that path + "/" + item
// selects.
#define KE_SLOTS_IKeConfiguration(X)                                                \
    X(MethodRetval, GetString,       (BSTR path, BSTR* value))                      \
    X(MethodRetval, GetLong,         (BSTR path, LONG* value))                      \
    X(MethodRetval, GetDouble,       (BSTR path, double* value))                    \
    X(MethodRetval, GetBoolean,      (BSTR path, VARIANT_BOOL* value))              \
    X(MethodRetval, GetBytes,        (BSTR path, SAFEARRAY** value))                \
    X(MethodRetval, GetStringArray,  (BSTR path, BSTR item, SAFEARRAY** values))    \
    X(MethodRetval, GetLongArray,    (BSTR path, BSTR item, SAFEARRAY** values))    \
    X(MethodRetval, GetDoubleArray,  (BSTR path, BSTR item, SAFEARRAY** values))    \
    X(MethodRetval, GetBooleanArray, (BSTR path, BSTR item, SAFEARRAY** values))    \
    X(MethodRetval, GetNodes,        (BSTR path, IKeConfigurationNodes** nodes))    \
    X(MethodRetval, GetNode,         (BSTR path, IKeConfiguration** node))

#define KE_SLOTS_IKeConfiguration2(X)                \
    KE_SLOTS_IKeConfiguration(X)                     \
    X(MethodRetval, GetNodeName, (BSTR* name))  /* 18 */

// Every change is saved to the document's file at once. The array setters take the address of
// the caller's array, which they only read.
#define KE_SLOTS_IKeConfigurationModify(X)                                          \
    X(Method,       SetString,       (BSTR path, BSTR value))                       \
    X(Method,       SetLong,         (BSTR path, LONG value))                       \
    X(Method,       SetDouble,       (BSTR path, double value))                     \
    X(Method,       SetBoolean,      (BSTR path, VARIANT_BOOL value))               \
    X(Method,       SetBytes,        (BSTR path, SAFEARRAY** value))   /* 11 */     \
    X(Method,       SetStringArray,  (BSTR path, BSTR item, SAFEARRAY** values))    \
    X(Method,       SetLongArray,    (BSTR path, BSTR item, SAFEARRAY** values))    \
    X(Method,       SetDoubleArray,  (BSTR path, BSTR item, SAFEARRAY** values))    \
    X(Method,       SetBooleanArray, (BSTR path, BSTR item, SAFEARRAY** values))    \
    X(Method,       SetAttribute,    (BSTR path, BSTR name, BSTR value))            \
    X(MethodRetval, AddNode,         (BSTR path, BSTR name, IKeConfiguration** node)) \
    X(Method,       RemoveNode,      (BSTR path))                                   \
    X(MethodRetval, GetNodes,        (BSTR path, IKeConfigurationNodes** nodes))    \
    X(MethodRetval, GetNode,         (BSTR path, IKeConfiguration** node))  /* 20 */

#define KE_SLOTS_IKeConfigurationAccess(X)                                                     \
    X(MethodRetval, GetConfiguration,    (BSTR path, IKeConfiguration** configuration))        \
    X(MethodRetval, CreateConfiguration, (BSTR path, BSTR rootName, IKeConfiguration** configuration))

#define KE_SLOTS_IKeConfigurationAccess2(X)                                                    \
    KE_SLOTS_IKeConfigurationAccess(X)                                                         \
    X(MethodRetval, MergeFile,   (IKeConfiguration* target, BSTR path, IKeConfiguration** result))       \
    X(MethodRetval, MergeStream, (IKeConfiguration* target, IStream* stream, IKeConfiguration** result)) \
    X(MethodRetval, GetConfigurationFromStream, (IStream* stream, IKeConfiguration** configuration))

// The outgoing dispatch interface of configuration documents. It has no members: clients may
// connect to it, and nothing is ever fired.
#define KE_SLOTS__IKeConfigurationEvents(X)

// clang-format on

KE_INTERFACE(IKeConfigurationNodes, IDispatch, "dd0aa6f0-f49e-4ee8-8a4d-361e2f898462");
KE_INTERFACE(IKeConfiguration, IDispatch, "0ffc7229-d859-4fb8-a6a0-222fb0390dac");
KE_INTERFACE(IKeConfiguration2, IDispatch, "39eb3cfd-1bd5-407d-bc9a-6c015fc6705c");
KE_INTERFACE(IKeConfigurationModify, IDispatch, "821db077-f986-4a03-978a-84a4cb7da92d");
KE_INTERFACE(IKeConfigurationAccess, IDispatch, "d0ac25e9-4f53-4990-963f-c0808bb5e7fb");
KE_INTERFACE(IKeConfigurationAccess2, IDispatch, "39e811d6-e681-4ad5-9ab4-f6c337f701f6");
KE_INTERFACE(_IKeConfigurationEvents, IDispatch, "0822401a-ab62-462e-bb74-54cf55ed9831");
inline constexpr IID DIID__IKeConfigurationEvents = IID__IKeConfigurationEvents;
