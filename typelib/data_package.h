// The data package interfaces: one data package (IKeDataPackage, IKeDataPackage2), its variants
// (IKeVariant, IKeVariants), the variant configurations of one variant
// (IKeVariantConfigurations) with the four interfaces of a variant configuration, and the file
// storages that a variant configuration finds (IKeFileStorage, IKeFileStorages,
// IKeFileStorages2). Every interface is dual, directly on IDispatch, its methods in slot order
// from slot 7. Collections are 1-based: Item, Count, _NewEnum.
//
// IKeVariantConfiguration2 and 3 repeat the slots before them and append; IKeVariantConfiguration4
// orders its methods anew (FindStorages at slot 10 there, slot 11 in 2 and 3).
#pragma once

#include "platform/atl/dispatch_table.h"
#include "platform/com/automation.h"
#include "platform/com/storage.h"
#include "typelib/configuration.h"
#include "typelib/delivery_markup.h"

struct IKeFileStorage : IDispatch {
    STDMETHOD(get_Node)(IKeConfiguration** node) PURE;  // 7: the File element
    STDMETHOD(get_Storage)(IStorage** storage) PURE;    // 8: the storage that holds the file
};
KE_DECLARE_INTERFACE_ID(IKeFileStorage, "cc916ebc-b302-4c05-8f22-eeeebacfcced");

#define KE_FILE_STORAGES_METHODS                                          \
    STDMETHOD(get_Item)(LONG index, IKeFileStorage * *item) PURE; /* 7 */ \
    STDMETHOD(get_Count)(LONG * count) PURE;                      /* 8 */ \
    STDMETHOD(get__NewEnum)(IUnknown * *enumerator) PURE          /* 9 */

struct IKeFileStorages : IDispatch {
    KE_FILE_STORAGES_METHODS;
};
KE_DECLARE_INTERFACE_ID(IKeFileStorages, "f55b8998-33d9-4537-a0d5-b0050f2905e7");

struct IKeFileStorages2 : IDispatch {
    KE_FILE_STORAGES_METHODS;
    // Appends a pair of the two pointers as given (null ones too).
    STDMETHOD(Add)(IStorage* storage, IKeConfiguration* node) PURE;  // 10
    STDMETHOD(Remove)(LONG index) PURE;                              // 11: 1-based
    STDMETHOD(Clear)() PURE;                                         // 12
};
KE_DECLARE_INTERFACE_ID(IKeFileStorages2, "46e0bd29-f773-4d32-a7bc-65892369e05b");

#undef KE_FILE_STORAGES_METHODS

#define KE_VARIANT_CONFIGURATION_HEAD                                             \
    STDMETHOD(get_ProductCode)(BSTR * code) PURE;                         /* 7 */ \
    STDMETHOD(get_Configuration)(IKeConfiguration * *configuration) PURE; /* 8 */ \
    STDMETHOD(get_PackingList)(IKeConfiguration * *packingList) PURE      /* 9 */

struct IKeVariantConfiguration : IDispatch {
    KE_VARIANT_CONFIGURATION_HEAD;
    STDMETHOD(get_Version)(LONG* version) PURE;  // 10
};
KE_DECLARE_INTERFACE_ID(IKeVariantConfiguration, "b0cee669-38fd-4a17-a7c8-a568c0b70db2");

struct IKeVariantConfiguration2 : IDispatch {
    KE_VARIANT_CONFIGURATION_HEAD;
    STDMETHOD(get_Version)(LONG* version) PURE;                            // 10
    STDMETHOD(FindStorages)(BSTR owner, IKeFileStorages** storages) PURE;  // 11
};
KE_DECLARE_INTERFACE_ID(IKeVariantConfiguration2, "af9656e7-a8ce-4df3-9719-da0951805a91");

struct IKeVariantConfiguration3 : IDispatch {
    KE_VARIANT_CONFIGURATION_HEAD;
    STDMETHOD(get_Version)(LONG* version) PURE;                            // 10
    STDMETHOD(FindStorages)(BSTR owner, IKeFileStorages** storages) PURE;  // 11
    STDMETHOD(CreateKeFileStorages)(IKeFileStorages2** storages) PURE;     // 12
};
KE_DECLARE_INTERFACE_ID(IKeVariantConfiguration3, "017ccc09-edb6-44e0-b41c-09d584257816");

struct IKeVariantConfiguration4 : IDispatch {
    KE_VARIANT_CONFIGURATION_HEAD;
    STDMETHOD(FindStorages)(BSTR owner, IKeFileStorages** storages) PURE;  // 10
    STDMETHOD(CreateKeFileStorages)(IKeFileStorages2** storages) PURE;     // 11
    STDMETHOD(get_VersionString)(BSTR* version) PURE;                      // 12
    // -1, 0 or 1 as the cleaned first text sorts before, with or after the second.
    STDMETHOD(CompareVersions)(BSTR first, BSTR second, LONG* result) PURE;  // 13
};
KE_DECLARE_INTERFACE_ID(IKeVariantConfiguration4, "45146d91-6a7b-40ba-99e2-b2b0b711a950");

#undef KE_VARIANT_CONFIGURATION_HEAD

struct IKeVariantConfigurations : IDispatch {
    STDMETHOD(get_Item)(LONG index, IKeVariantConfiguration** item) PURE;  // 7
    STDMETHOD(get_Count)(LONG* count) PURE;                                // 8
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) PURE;                   // 9
};
KE_DECLARE_INTERFACE_ID(IKeVariantConfigurations, "fdb9575a-9bfd-4a8a-921e-d05be0e64e97");

struct IKeVariant : IDispatch {
    STDMETHOD(get_Name)(BSTR* name) PURE;  // 7
    // One configuration per packing list of the variant, made on the first request.
    STDMETHOD(get_VariantConfigurations)(IKeVariantConfigurations** configurations) PURE;  // 8
};
KE_DECLARE_INTERFACE_ID(IKeVariant, "022466d8-98ce-420c-beb6-14f49c4619fb");

struct IKeVariants : IDispatch {
    STDMETHOD(get_Item)(LONG index, IKeVariant** item) PURE;  // 7
    STDMETHOD(get_Count)(LONG* count) PURE;                   // 8
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) PURE;      // 9
};
KE_DECLARE_INTERFACE_ID(IKeVariants, "75a18518-b081-4f50-a3d6-865c4bc03af0");

#define KE_DATA_PACKAGE_METHODS                                                            \
    STDMETHOD(get_TypeDesignator)(BSTR * typeDesignator) PURE;                    /* 7 */  \
    STDMETHOD(get_Directory)(BSTR * directory) PURE;                              /* 8 */  \
    STDMETHOD(get_Format)(LONG * format) PURE;                                    /* 9 */  \
    STDMETHOD(get_ProductConfiguration)(IKeConfiguration * *configuration) PURE;  /* 10 */ \
    STDMETHOD(get_VariantConfiguration)(IKeVariantConfiguration * *variant) PURE; /* 11 */ \
    STDMETHOD(get_Variants)(IKeVariants * *variants) PURE                         /* 12 */

struct IKeDataPackage : IDispatch {
    KE_DATA_PACKAGE_METHODS;
};
KE_DECLARE_INTERFACE_ID(IKeDataPackage, "4d4421e2-4f4d-4840-afaa-854353493471");

struct IKeDataPackage2 : IDispatch {
    KE_DATA_PACKAGE_METHODS;
    // Null with S_OK when the package has no delivery markup list.
    STDMETHOD(get_DeliveryMarkup)(IKeVelmList** markup) PURE;  // 13
};
KE_DECLARE_INTERFACE_ID(IKeDataPackage2, "bf4dad77-fca5-4d76-8341-8541f3363256");

#undef KE_DATA_PACKAGE_METHODS

// Dispatch tables: getters are properties; FindStorages, CreateKeFileStorages and
// CompareVersions hand their result back as the [retval].
KE_DISPATCH_TABLE(IKeFileStorage, KE_DISP_GET(IKeFileStorage, get_Node),
                  KE_DISP_GET(IKeFileStorage, get_Storage));
KE_DISPATCH_TABLE(IKeFileStorages, KE_DISP_GET(IKeFileStorages, get_Item),
                  KE_DISP_GET(IKeFileStorages, get_Count),
                  KE_DISP_GET(IKeFileStorages, get__NewEnum));
KE_DISPATCH_TABLE(IKeFileStorages2, KE_DISP_GET(IKeFileStorages2, get_Item),
                  KE_DISP_GET(IKeFileStorages2, get_Count),
                  KE_DISP_GET(IKeFileStorages2, get__NewEnum),
                  KE_DISP_METHOD(IKeFileStorages2, Add), KE_DISP_METHOD(IKeFileStorages2, Remove),
                  KE_DISP_METHOD(IKeFileStorages2, Clear));

#define KE_VARIANT_CONFIGURATION_HEAD_TABLE(I)                          \
    KE_DISP_GET(I, get_ProductCode), KE_DISP_GET(I, get_Configuration), \
        KE_DISP_GET(I, get_PackingList)

KE_DISPATCH_TABLE(IKeVariantConfiguration,
                  KE_VARIANT_CONFIGURATION_HEAD_TABLE(IKeVariantConfiguration),
                  KE_DISP_GET(IKeVariantConfiguration, get_Version));
KE_DISPATCH_TABLE(IKeVariantConfiguration2,
                  KE_VARIANT_CONFIGURATION_HEAD_TABLE(IKeVariantConfiguration2),
                  KE_DISP_GET(IKeVariantConfiguration2, get_Version),
                  KE_DISP_METHOD_RETVAL(IKeVariantConfiguration2, FindStorages));
KE_DISPATCH_TABLE(IKeVariantConfiguration3,
                  KE_VARIANT_CONFIGURATION_HEAD_TABLE(IKeVariantConfiguration3),
                  KE_DISP_GET(IKeVariantConfiguration3, get_Version),
                  KE_DISP_METHOD_RETVAL(IKeVariantConfiguration3, FindStorages),
                  KE_DISP_METHOD_RETVAL(IKeVariantConfiguration3, CreateKeFileStorages));
KE_DISPATCH_TABLE(IKeVariantConfiguration4,
                  KE_VARIANT_CONFIGURATION_HEAD_TABLE(IKeVariantConfiguration4),
                  KE_DISP_METHOD_RETVAL(IKeVariantConfiguration4, FindStorages),
                  KE_DISP_METHOD_RETVAL(IKeVariantConfiguration4, CreateKeFileStorages),
                  KE_DISP_GET(IKeVariantConfiguration4, get_VersionString),
                  KE_DISP_METHOD_RETVAL(IKeVariantConfiguration4, CompareVersions));

#undef KE_VARIANT_CONFIGURATION_HEAD_TABLE

KE_DISPATCH_TABLE(IKeVariantConfigurations, KE_DISP_GET(IKeVariantConfigurations, get_Item),
                  KE_DISP_GET(IKeVariantConfigurations, get_Count),
                  KE_DISP_GET(IKeVariantConfigurations, get__NewEnum));
KE_DISPATCH_TABLE(IKeVariant, KE_DISP_GET(IKeVariant, get_Name),
                  KE_DISP_GET(IKeVariant, get_VariantConfigurations));
KE_DISPATCH_TABLE(IKeVariants, KE_DISP_GET(IKeVariants, get_Item),
                  KE_DISP_GET(IKeVariants, get_Count), KE_DISP_GET(IKeVariants, get__NewEnum));

#define KE_DATA_PACKAGE_TABLE(I)                                                                   \
    KE_DISP_GET(I, get_TypeDesignator), KE_DISP_GET(I, get_Directory), KE_DISP_GET(I, get_Format), \
        KE_DISP_GET(I, get_ProductConfiguration), KE_DISP_GET(I, get_VariantConfiguration),        \
        KE_DISP_GET(I, get_Variants)

KE_DISPATCH_TABLE(IKeDataPackage, KE_DATA_PACKAGE_TABLE(IKeDataPackage));
KE_DISPATCH_TABLE(IKeDataPackage2, KE_DATA_PACKAGE_TABLE(IKeDataPackage2),
                  KE_DISP_GET(IKeDataPackage2, get_DeliveryMarkup));

#undef KE_DATA_PACKAGE_TABLE
