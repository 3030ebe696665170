#include "host/demo_selection.h"

#include <iostream>

#include "host/demo_output.h"
#include "host/uncounted_sink.h"
#include "typelib/data_package_selection.h"

namespace ke::host {

namespace {

// The host's sink of _IKeDataPackageEvents: prints each event as it arrives.
class PrintingSink final : public CUncountedSink<&DIID__IKeDataPackageEvents> {
public:
    STDMETHOD(Invoke)
    (DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        // DISPPARAMS holds arguments last to first, so with two arguments rgvarg[1] is the first
        // and rgvarg[0] the second. cArgs is tested before any element is read.
        std::cout << "Event at the host:  ";
        if (id == DISPID_NoDataPackageFound && params->cArgs == 2)
            std::cout << "NoDataPackageFound(" << Narrow(params->rgvarg[1].bstrVal) << ", "
                      << Narrow(params->rgvarg[0].bstrVal) << ")\n";
        else if (id == DISPID_SeveralDataPackagesFound)
            std::cout << "SeveralDataPackagesFound\n";
        else if (id == DISPID_DataPackageSelected && params->cArgs == 1)
            std::cout << "DataPackageSelected("
                      << (params->rgvarg[0].pdispVal ? "a package" : "none") << ")\n";
        return S_OK;
    }
};

// Shows a failed read as its code in brackets: E_FAIL gives "(0x80004005)".
std::string Text(HRESULT hr, const CComBSTR& text) {
    return FAILED(hr) ? "(" + Hex(hr) + ")" : Narrow(text);
}

// Prints every file storage the variant configuration finds for one owner, with its content. An
// owner without storages prints nothing; a failed call throws, except for the node and its name.
void ShowOwner(IKeVariantConfiguration* configuration, const wchar_t* owner) {
    CComPtr<IKeVariantConfiguration2> finder;
    Check(configuration->QueryInterface(IID_IKeVariantConfiguration2,
                                        reinterpret_cast<void**>(&finder.p)),
          "QueryInterface(IKeVariantConfiguration2)");
    CComPtr<IKeFileStorages> storages;
    Check(finder->FindStorages(CComBSTR(owner), &storages.p), "FindStorages");
    LONG count = 0;
    Check(storages->get_Count(&count), "get_Count");
    // The collection is indexed from 1, so a count of 2 reads items 1 and 2.
    for (LONG i = 1; i <= count; ++i) {
        // Declared inside the loop on purpose of ownership: &storage.p exposes the raw member, and
        // filling it a second time would lose the first reference. Here each round starts empty
        // and releases at its end.
        CComPtr<IKeFileStorage> storage;
        Check(storages->get_Item(i, &storage.p), "get_Item");
        CComPtr<IKeConfiguration> node;
        CComBSTR name;
        // The node only supplies a display name, so its absence does not stop the listing of the
        // storage.
        if (SUCCEEDED(storage->get_Node(&node.p)) && node)
            node->GetString(CComBSTR(L"Name"), &name.m_str);
        std::cout << "  File storage:     " << ke::win32::WideToUtf8(owner) << ": " << Narrow(name)
                  << ", in a storage holding\n";
        CComPtr<IStorage> files;
        Check(storage->get_Storage(&files.p), "get_Storage");
        ListStorage(files, "    | ");
    }
}

void ShowCurrent(IKeDataPackageAccess* access) {
    CComPtr<IKeDataPackage> package;
    const HRESULT hr = access->get_CurrentDataPackage(&package.p);
    if (FAILED(hr) || !package) {
        std::cout << "Current package:    none, " << Hex(hr) << " \"" << ErrorDescription()
                  << "\"\n";
        return;
    }
    CComBSTR typeDesignator;
    CComBSTR directory;
    LONG format = 0;
    package->get_TypeDesignator(&typeDesignator.m_str);
    package->get_Directory(&directory.m_str);
    package->get_Format(&format);
    std::cout << "Current package:    " << Narrow(typeDesignator) << " (format " << format
              << ") in " << Narrow(directory) << "\n";

    // A product whose ProductCode names no variant of the package leaves it without one.
    CComPtr<IKeVariantConfiguration> configuration;
    const HRESULT variantRead = package->get_VariantConfiguration(&configuration.p);
    if (FAILED(variantRead) || !configuration) {
        std::cout << "  Variant:          none, " << Hex(variantRead) << " \"" << ErrorDescription()
                  << "\"\n";
        return;
    }
    CComPtr<IKeVariantConfiguration4> four;
    Check(configuration->QueryInterface(IID_IKeVariantConfiguration4,
                                        reinterpret_cast<void**>(&four.p)),
          "QueryInterface(IKeVariantConfiguration4)");
    CComBSTR productCode;
    CComBSTR version;
    CComBSTR swVersion;
    CComPtr<IKeConfiguration> packingList;
    four->get_ProductCode(&productCode.m_str);
    const HRESULT versionRead = four->get_VersionString(&version.m_str);
    HRESULT swRead = four->get_PackingList(&packingList.p);
    if (SUCCEEDED(swRead))
        swRead = packingList->GetString(CComBSTR(L"/VariantPackingList/Variant/SwVersion"),
                                        &swVersion.m_str);
    std::cout << "  Variant:          " << Narrow(productCode) << ", version "
              << Text(versionRead, version) << ", SwVersion " << Text(swRead, swVersion) << "\n";

    CComPtr<IKeConfiguration> product;
    CComBSTR brightness;
    HRESULT valueRead = package->get_ProductConfiguration(&product.p);
    if (SUCCEEDED(valueRead))
        valueRead = product->GetString(CComBSTR(L"Display/Brightness"), &brightness.m_str);
    std::cout << "  Configuration:    Display/Brightness = " << Text(valueRead, brightness) << "\n";
    ShowOwner(configuration, L"Firmware");
    ShowOwner(configuration, L"Manual");
}

}  // namespace

void ShowDataPackageSelection(IKeFramework* framework, CProductInformationFeature& product,
                              const std::string& packagesFolder) {
    CComPtr<IKeFramework2> framework2;
    Check(framework->QueryInterface(IID_IKeFramework2, reinterpret_cast<void**>(&framework2.p)),
          "QueryInterface(IKeFramework2)");
    CComPtr<IKeDataPackageAccess> access;
    Check(framework2->get_KeDataPackageAccess(&access.p), "get_KeDataPackageAccess");
    CComPtr<IKeDataPackageControl> control;
    Check(access->QueryInterface(IID_IKeDataPackageControl, reinterpret_cast<void**>(&control.p)),
          "QueryInterface(IKeDataPackageControl)");
    CComPtr<IConnectionPointContainer> container;
    Check(access->QueryInterface(IID_IConnectionPointContainer,
                                 reinterpret_cast<void**>(&container.p)),
          "QueryInterface(IConnectionPointContainer)");
    CComPtr<IConnectionPoint> point;
    Check(container->FindConnectionPoint(DIID__IKeDataPackageEvents, &point.p),
          "FindConnectionPoint");
    PrintingSink sink;
    DWORD cookie = 0;
    Check(point->Advise(&sink, &cookie), "Advise");
    // The sink lives on this stack: it is unadvised however this function is left.
    struct Unadvise {
        IConnectionPoint* point;
        DWORD cookie;
        ~Unadvise() { point->Unadvise(cookie); }
    } const unadvise{point, cookie};

    std::cout << "Search path:        " << packagesFolder << "\n";
    Check(control->put_SearchPath(CComBSTR(ke::win32::Utf8ToWide(packagesFolder))),
          "put_SearchPath");
    ShowCurrent(access);

    std::cout << "Product change:     the host reports DEMO / PC-0002\n";
    product.SetProduct(L"DEMO", L"PC-0002");
    product.FireChanged(VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, 0, 0);
    ShowCurrent(access);
}

}  // namespace ke::host
