// The data package interfaces: one data package (IKeDataPackage, IKeDataPackage2), its variants
// (IKeVariant, IKeVariants), the variant configurations of one variant
// (IKeVariantConfigurations) with the four interfaces of a variant configuration, and the file
// storages that a variant configuration finds (IKeFileStorage, IKeFileStorages,
// IKeFileStorages2). Every interface is dual, directly on IDispatch, its methods in slot order
// from slot 7. Collections are 1-based: Item, Count, _NewEnum. Getters are properties;
// FindStorages, CreateKeFileStorages and CompareVersions hand their result back as the [retval].
//
// IKeVariantConfiguration2 and 3 repeat the slots before them and append; IKeVariantConfiguration4
// orders its methods anew (FindStorages at slot 10 there, slot 11 in 2 and 3).
#pragma once

#include "platform/com/automation.h"
#include "platform/com/storage.h"
#include "typelib/configuration.h"
#include "typelib/delivery_markup.h"
#include "typelib/slots.h"

struct IKeFileStorage;
struct IKeFileStorages;
struct IKeFileStorages2;
struct IKeVariantConfiguration;
struct IKeVariantConfigurations;
struct IKeVariant;
struct IKeVariants;

// clang-format off

#define KE_SLOTS_IKeFileStorage(X)                                                    \
    X(Get, get_Node,    (IKeConfiguration** node))  /* 7: the File element */         \
    X(Get, get_Storage, (IStorage** storage))       /* 8: the storage that holds the file */

#define KE_SLOTS_IKeFileStorages(X)                             \
    X(Get, get_Item,     (LONG index, IKeFileStorage** item))   \
    X(Get, get_Count,    (LONG* count))                         \
    X(Get, get__NewEnum, (IUnknown** enumerator))  /* 9 */

#define KE_SLOTS_IKeFileStorages2(X)                                            \
    KE_SLOTS_IKeFileStorages(X)                                                 \
    /* Appends a pair of the two pointers as given (null ones too). */          \
    X(Method, Add,    (IStorage* storage, IKeConfiguration* node))  /* 10 */    \
    X(Method, Remove, (LONG index))                                 /* 11: 1-based */ \
    X(Method, Clear,  ())                                           /* 12 */

// Slots 7 to 9 of every variant configuration.
#define KE_VARIANT_CONFIGURATION_HEAD(X)                                  \
    X(Get, get_ProductCode,   (BSTR* code))                               \
    X(Get, get_Configuration, (IKeConfiguration** configuration))         \
    X(Get, get_PackingList,   (IKeConfiguration** packingList))

#define KE_SLOTS_IKeVariantConfiguration(X)                               \
    KE_VARIANT_CONFIGURATION_HEAD(X)                                      \
    X(Get, get_Version, (LONG* version))  /* 10 */

#define KE_SLOTS_IKeVariantConfiguration2(X)                              \
    KE_SLOTS_IKeVariantConfiguration(X)                                   \
    X(MethodRetval, FindStorages, (BSTR owner, IKeFileStorages** storages))  /* 11 */

#define KE_SLOTS_IKeVariantConfiguration3(X)                              \
    KE_SLOTS_IKeVariantConfiguration2(X)                                  \
    X(MethodRetval, CreateKeFileStorages, (IKeFileStorages2** storages))  /* 12 */

#define KE_SLOTS_IKeVariantConfiguration4(X)                                      \
    KE_VARIANT_CONFIGURATION_HEAD(X)                                              \
    X(MethodRetval, FindStorages,         (BSTR owner, IKeFileStorages** storages))  /* 10 */ \
    X(MethodRetval, CreateKeFileStorages, (IKeFileStorages2** storages))             \
    X(Get,          get_VersionString,    (BSTR* version))                           \
    /* -1, 0 or 1 as the cleaned first text sorts before, with or after the second. */ \
    X(MethodRetval, CompareVersions,      (BSTR first, BSTR second, LONG* result))  /* 13 */

#define KE_SLOTS_IKeVariantConfigurations(X)                            \
    X(Get, get_Item,     (LONG index, IKeVariantConfiguration** item))  \
    X(Get, get_Count,    (LONG* count))                                 \
    X(Get, get__NewEnum, (IUnknown** enumerator))  /* 9 */

#define KE_SLOTS_IKeVariant(X)                                                        \
    X(Get, get_Name, (BSTR* name))                                                    \
    /* One configuration per packing list of the variant, made on the first request. */ \
    X(Get, get_VariantConfigurations, (IKeVariantConfigurations** configurations))  /* 8 */

#define KE_SLOTS_IKeVariants(X)                                 \
    X(Get, get_Item,     (LONG index, IKeVariant** item))       \
    X(Get, get_Count,    (LONG* count))                         \
    X(Get, get__NewEnum, (IUnknown** enumerator))  /* 9 */

#define KE_SLOTS_IKeDataPackage(X)                                              \
    X(Get, get_TypeDesignator,       (BSTR* typeDesignator))                    \
    X(Get, get_Directory,            (BSTR* directory))                         \
    X(Get, get_Format,               (LONG* format))                            \
    X(Get, get_ProductConfiguration, (IKeConfiguration** configuration))        \
    X(Get, get_VariantConfiguration, (IKeVariantConfiguration** variant))       \
    X(Get, get_Variants,             (IKeVariants** variants))  /* 12 */

#define KE_SLOTS_IKeDataPackage2(X)                                             \
    KE_SLOTS_IKeDataPackage(X)                                                  \
    /* Null with S_OK when the package has no delivery markup list. */          \
    X(Get, get_DeliveryMarkup, (IKeVelmList** markup))  /* 13 */

// clang-format on

KE_INTERFACE(IKeFileStorage, IDispatch, "cc916ebc-b302-4c05-8f22-eeeebacfcced");
KE_INTERFACE(IKeFileStorages, IDispatch, "f55b8998-33d9-4537-a0d5-b0050f2905e7");
KE_INTERFACE(IKeFileStorages2, IDispatch, "46e0bd29-f773-4d32-a7bc-65892369e05b");
KE_INTERFACE(IKeVariantConfiguration, IDispatch, "b0cee669-38fd-4a17-a7c8-a568c0b70db2");
KE_INTERFACE(IKeVariantConfiguration2, IDispatch, "af9656e7-a8ce-4df3-9719-da0951805a91");
KE_INTERFACE(IKeVariantConfiguration3, IDispatch, "017ccc09-edb6-44e0-b41c-09d584257816");
KE_INTERFACE(IKeVariantConfiguration4, IDispatch, "45146d91-6a7b-40ba-99e2-b2b0b711a950");
KE_INTERFACE(IKeVariantConfigurations, IDispatch, "fdb9575a-9bfd-4a8a-921e-d05be0e64e97");
KE_INTERFACE(IKeVariant, IDispatch, "022466d8-98ce-420c-beb6-14f49c4619fb");
KE_INTERFACE(IKeVariants, IDispatch, "75a18518-b081-4f50-a3d6-865c4bc03af0");
KE_INTERFACE(IKeDataPackage, IDispatch, "4d4421e2-4f4d-4840-afaa-854353493471");
KE_INTERFACE(IKeDataPackage2, IDispatch, "bf4dad77-fca5-4d76-8341-8541f3363256");
