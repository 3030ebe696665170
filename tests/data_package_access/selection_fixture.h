// The setting of the data package access tests: a broker with the host's product-information
// and connection doubles and a framework stand-in over the real configuration access and
// storages with a recording log; a settings file naming a test key; package folders, XML
// files and packing lists (signed with OpenSSL) in a temporary folder; and an event sink that
// records what data package access fires.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "feature_datapackageaccess/data_package_access.h"
#include "host/test_broker.h"
#include "host/uncounted_sink.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_object.h"
#include "tests/datapackage/variant_services.h"
#include "tests/ke_common/error_capture.h"
#include "tests/ke_common/fake_log.h"
#include "tests/ke_common/without_dispatch.h"
#include "tests/storage/test_support.h"
#include "typelib/framework.h"

namespace ke::datapackage::test {

// The real configuration access, with MergeFile failing for paths that hold a given text.
class FlakyConfigurationAccess final
    : public ke::test::WithoutDispatch<IKeConfigurationAccess, IKeConfigurationAccess2> {
public:
    explicit FlakyConfigurationAccess(IKeConfigurationAccess* real);
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(GetConfiguration)(BSTR path, IKeConfiguration** configuration) override;
    STDMETHOD(CreateConfiguration)(BSTR path, BSTR root, IKeConfiguration** configuration) override;
    STDMETHOD(MergeFile)(IKeConfiguration* target, BSTR path, IKeConfiguration** result) override;
    STDMETHOD(MergeStream)
    (IKeConfiguration* target, IStream* stream, IKeConfiguration** result) override;
    STDMETHOD(GetConfigurationFromStream)(IStream* stream, IKeConfiguration** result) override;

    std::wstring failMergeOf;  // empty: no merge fails
    int mergesOnNull = 0;      // merges asked for without a document

private:
    CComPtr<IKeConfigurationAccess2> real_;
};

// The framework of the variant tests with the configuration access wrapped.
class SelectionFramework final : public VariantFramework {
public:
    using VariantFramework::VariantFramework;
    STDMETHOD(get_KeConfigurationAccess)(IKeConfigurationAccess** out) override;

    FlakyConfigurationAccess& Access();
    void ReleaseServices();

private:
    std::mutex lock_;
    std::optional<FlakyConfigurationAccess> access_;
};

// One event as a sink received it: the package or the collection for DISPIDs 1 and 2, the
// TypeDesignator and the ProductCode for DISPID 3.
struct FiredEvent {
    DISPID id = 0;
    CComPtr<IDispatch> object;
    CComBSTR typeDesignator;
    CComBSTR productCode;
};

class EventSink final : public host::CUncountedSink<&DIID__IKeDataPackageEvents> {
public:
    STDMETHOD(Invoke)
    (DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

    std::vector<FiredEvent> Events() const;
    std::vector<DISPID> Ids() const;
    void Clear();

    // Run inside each event, on the firing thread; Invoke answers `result`.
    std::function<void(const FiredEvent&)> onEvent;
    HRESULT result = S_OK;

private:
    mutable std::mutex lock_;
    std::vector<FiredEvent> events_;
};

// A packing list with its signature file "<stem>.sig" beside it, signed with the test key.
struct PackingList {
    std::string path = {};  // relative to the temporary folder, e.g. "a/ABC/X_P1_1.vpl"
    std::string productCode = "P1";
    std::string typeDesignator = "abc";
    std::string swVersion = "1.0";
    std::string variantVersion = "1";
    bool badSignature = false;    // the signature is over other bytes
    std::string signedName = {};  // the name its own signature record gives; the file's own
    std::string extraFiles = {};  // further <File> entries of the FileList
};

class SelectionTest : public ::testing::Test {
protected:
    SelectionTest();
    ~SelectionTest() override;

    using AccessPtr = CComPtr<CComObject<CDataPackageAccess>>;

    // A new data package access object with the sink advised, without and with the broker.
    AccessPtr AdvisedAccess();
    AccessPtr NewAccess();
    // The folder list joined by ";" from native folders below the temporary folder.
    CComBSTR SearchPath(const std::vector<std::string>& folders) const;
    // Creates a folder (and its parents) below the temporary folder.
    void Folder(const std::string& relative) const;
    // An XML file with the given root element holding one element <E>E</E>.
    void PutXml(const std::string& relative, const std::string& root,
                const std::string& element) const;
    void Put(const std::string& relative, const std::string& content) const;
    // Writes the packing list and its signature; returns its path in the system's shape.
    std::wstring PutPackingList(const PackingList& list) const;
    // The system's shape of a path below the temporary folder.
    std::wstring SystemPath(const std::string& relative) const;

    // The current package (S_OK expected).
    CComPtr<IKeDataPackage> Current(IKeDataPackageAccess* access) const;

public:
    // The VariantVersion text of the package's variant configuration; "" without one.
    static std::string ChosenVersion(IKeDataPackage* package);
    static std::string TextOf(const CComBSTR& text);
    static std::string TypeDesignatorOf(IDispatch* package);
    // The first configuration of the first variant of a packing-list package.
    static CComPtr<IKeVariantConfiguration> FirstConfiguration(IKeDataPackage* package);

protected:
    std::vector<std::string> AccessLines() const;

    storage::test::TempDir dir_;
    ke::test::FakeLog log_;
    CComPtr<CComObject<host::CTestBroker>> broker_;
    std::optional<SelectionFramework> framework_;
    CComPtr<CComObject<host::CProductInformationFeature>> product_;
    CComPtr<CComObject<host::CConnectionFeature>> connection_;
    EventSink sink_;

private:
    std::optional<std::string> oldRegistryFile_;
};

}  // namespace ke::datapackage::test
