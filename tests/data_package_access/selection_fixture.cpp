#include "tests/data_package_access/selection_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/win32/codepage.h"
#include "platform/win32/native_path.h"
#include "tests/datapackage/check_fixture.h"
#include "tests/datapackage/test_signer.h"

namespace ke::datapackage::test {

namespace fs = std::filesystem;

namespace {

// One signer is made on first use and shared by all tests of the process. The registry file and
// the signatures must come from the same key, or no packing list would pass.
TestSigner& Signer() {
    static TestSigner signer(1024);
    return signer;
}

}  // namespace

// Wraps the real service and holds a reference to it through real_ for as long as the wrapper
// exists.
FlakyConfigurationAccess::FlakyConfigurationAccess(IKeConfigurationAccess* real) {
    real->QueryInterface(IID_IKeConfigurationAccess2, reinterpret_cast<void**>(&real_.p));
}

// Returns the pointer without AddRef: the life of this object is set by SelectionFramework, which
// holds it in access_, and not by references.
STDMETHODIMP FlakyConfigurationAccess::QueryInterface(REFIID iid, void** ppv) {
    *ppv = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKeConfigurationAccess)
        *ppv = static_cast<IKeConfigurationAccess*>(this);
    else if (iid == IID_IKeConfigurationAccess2)
        *ppv = static_cast<IKeConfigurationAccess2*>(this);
    else
        return E_NOINTERFACE;
    return S_OK;
}

STDMETHODIMP FlakyConfigurationAccess::GetConfiguration(BSTR path, IKeConfiguration** out) {
    return real_->GetConfiguration(path, out);
}

STDMETHODIMP FlakyConfigurationAccess::CreateConfiguration(BSTR path, BSTR root,
                                                           IKeConfiguration** out) {
    return real_->CreateConfiguration(path, root, out);
}

STDMETHODIMP FlakyConfigurationAccess::MergeFile(IKeConfiguration* target, BSTR path,
                                                 IKeConfiguration** result) {
    // Counted before the failure below, so a merge into nothing is noticed even when it fails.
    if (!target)
        ++mergesOnNull;
    // The empty check is needed because an empty text is found in every path, and each merge would
    // fail. The match is by part of the path, so "c.xml" would also hit "abc.xml". A null path
    // must not reach the string view.
    if (!failMergeOf.empty() && path &&
        std::wstring_view(path).find(failMergeOf) != std::wstring_view::npos) {
        *result = nullptr;
        return E_FAIL;
    }
    return real_->MergeFile(target, path, result);
}

// Has no path to compare, so failMergeOf does not apply to merges from a stream.
STDMETHODIMP FlakyConfigurationAccess::MergeStream(IKeConfiguration* target, IStream* stream,
                                                   IKeConfiguration** result) {
    return real_->MergeStream(target, stream, result);
}

STDMETHODIMP FlakyConfigurationAccess::GetConfigurationFromStream(IStream* stream,
                                                                  IKeConfiguration** result) {
    return real_->GetConfigurationFromStream(stream, result);
}

// Makes the wrapper on first use, under the lock, so that concurrent callers get the same one. The
// reference stays valid until ReleaseServices.
FlakyConfigurationAccess& SelectionFramework::Access() {
    std::lock_guard lock(lock_);
    if (!access_) {
        CComPtr<IKeConfigurationAccess> real;
        // Calls the base class by name. The override below calls Access itself, so a virtual call
        // would come back here without end.
        VariantFramework::get_KeConfigurationAccess(&real.p);
        access_.emplace(real);
    }
    return *access_;
}

// The library gets the wrapper instead of the base's service, which puts its file merges under the
// test's control.
STDMETHODIMP SelectionFramework::get_KeConfigurationAccess(IKeConfigurationAccess** out) {
    *out = static_cast<IKeConfigurationAccess*>(&Access());
    return S_OK;
}

// Drops the wrapper, and with it the reference to the real service, before the base releases its
// services. The inner block gives the lock back before the base is called.
void SelectionFramework::ReleaseServices() {
    {
        std::lock_guard lock(lock_);
        access_.reset();
    }
    VariantFramework::ReleaseServices();
}

// Sorts the arguments by event id, count and type. An event of any other shape is still recorded,
// with its id alone, so that unexpected events show up in Ids.
STDMETHODIMP EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                               EXCEPINFO*, UINT*) {
    FiredEvent event;
    event.id = id;
    if (id == 3 && params->cArgs == 2) {
        // Reversed: the ProductCode is the last argument, so the first in the array.
        event.productCode = CComBSTR(params->rgvarg[0].bstrVal);
        event.typeDesignator = CComBSTR(params->rgvarg[1].bstrVal);
    } else if (params->cArgs == 1 && params->rgvarg[0].vt == VT_DISPATCH) {
        // The pointer may be null, which is how the loss of the current package is reported.
        event.object = params->rgvarg[0].pdispVal;
    }
    {
        // The lock is held only for the insertion. Since onEvent runs without it, the callback may
        // call Events, Ids or Clear without blocking itself.
        std::lock_guard lock(lock_);
        events_.push_back(event);
    }
    if (onEvent)
        onEvent(event);
    // Returns the member, not a fixed S_OK, so the answer to the event source can be varied.
    return result;
}

// Returns a copy made under the lock, so a test can walk through it while further events arrive.
std::vector<FiredEvent> EventSink::Events() const {
    std::lock_guard lock(lock_);
    return events_;
}

// Takes no lock of its own, because Events already locks and the loop runs over its copy.
std::vector<DISPID> EventSink::Ids() const {
    std::vector<DISPID> ids;
    for (const FiredEvent& e : Events())
        ids.push_back(e.id);
    return ids;
}

void EventSink::Clear() {
    std::lock_guard lock(lock_);
    events_.clear();
}

// The environment and the registry file are set up before the host, so everything made later sees
// the test's key.
SelectionTest::SelectionTest() {
    // The old value is copied before setenv, which may make the pointer from getenv invalid.
    if (const char* old = std::getenv("KE_REGISTRY_FILE"))
        oldRegistryFile_ = old;
    ::setenv("KE_REGISTRY_FILE", (dir_ / "registry.reg").c_str(), 1);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before anyone reads it.
    std::ofstream(dir_ / "registry.reg", std::ios::binary)
        << "Windows Registry Editor Version 5.00\n\n"
           "[HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Oxlet A]\n"
           "\"PackingListKey\"=\""
        << Signer().ModulusHex() << "\"\n";
    broker_ = host::CTestBroker::Create();
    // The framework needs the broker and the broker needs the framework, so the broker is made
    // first and gets its pointer afterwards.
    framework_.emplace(log_, broker_);
    broker_->SetFramework(static_cast<IKeFramework*>(&*framework_));
    // The detected product starts as type designator abc with code P1; tests change it with
    // SetProduct.
    product_ = broker_->AddProductInformationFeature(L"abc", L"P1");
    connection_ = broker_->AddConnectionFeature(L"");
}

// The broker was given a pointer into framework_, so it is cleared before the framework releases
// its services.
SelectionTest::~SelectionTest() {
    broker_->Clear();
    framework_->ReleaseServices();
    // A variable that was not set before is removed again, since an empty one would not be the
    // same state.
    if (oldRegistryFile_)
        ::setenv("KE_REGISTRY_FILE", oldRegistryFile_->c_str(), 1);
    else
        ::unsetenv("KE_REGISTRY_FILE");
}

SelectionTest::AccessPtr SelectionTest::AdvisedAccess() {
    AccessPtr access;
    EXPECT_EQ(atl::CreateObject(access), S_OK);
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(access->FindConnectionPoint(DIID__IKeDataPackageEvents, &point.p), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(&sink_, &cookie), S_OK);
    return access;
}

SelectionTest::AccessPtr SelectionTest::NewAccess() {
    AccessPtr access = AdvisedAccess();
    EXPECT_EQ(access->SetSubsystemAccess(broker_), S_OK);
    return access;
}

// Joins the folders with semicolons and none at either end: {"a", "b"} gives the full path of a, a
// semicolon and the full path of b. The order of the folders is kept.
CComBSTR SelectionTest::SearchPath(const std::vector<std::string>& folders) const {
    std::wstring joined;
    for (const std::string& folder : folders) {
        if (!joined.empty())
            joined += L";";
        joined += SystemPath(folder);
    }
    return CComBSTR(joined);
}

// Turns a path below the test folder into the Windows form that the library expects, with
// backslashes.
std::wstring SelectionTest::SystemPath(const std::string& relative) const {
    return win32::FromNativePath((dir_.path() / relative).string());
}

void SelectionTest::Folder(const std::string& relative) const {
    fs::create_directories(dir_.path() / relative);
}

void SelectionTest::Put(const std::string& relative, const std::string& content) const {
    const fs::path file = dir_.path() / relative;
    // Makes the parent folders too, so a test can write straight into a package folder that does
    // not exist yet.
    fs::create_directories(file.parent_path());
    storage::test::WriteBytes(file.string(), storage::test::Bytes(content));
}

// The element's text is its own name: root R with element A gives <R><A>A</A></R> after the XML
// declaration.
void SelectionTest::PutXml(const std::string& relative, const std::string& root,
                           const std::string& element) const {
    Put(relative, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + "><" + element + ">" +
                      element + "</" + element + "></" + root + ">\n");
}

std::wstring SelectionTest::PutPackingList(const PackingList& list) const {
    const fs::path file = dir_.path() / list.path;
    const std::string stem = file.stem().string();
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VariantPackingList><Variant>"
        "<VariantIdentification><ProductCode>" +
        list.productCode + "</ProductCode><TypeDesignator>" + list.typeDesignator +
        "</TypeDesignator></VariantIdentification><VariantVersion>" + list.variantVersion +
        "</VariantVersion><SwVersion>" + list.swVersion + "</SwVersion><FileList>\n<File><Name>" +
        stem + ".sig</Name><FileType>Signature</FileType></File>\n" + list.extraFiles +
        "</FileList></Variant></VariantPackingList>\n";
    Put(list.path, xml);
    const std::string signedBytes = list.badSignature ? xml + " " : xml;
    Put((file.parent_path() / (stem + ".sig")).lexically_relative(dir_.path()).string(),
        SignatureListXml({{list.signedName.empty() ? file.filename().string() : list.signedName,
                           UpperHex(Signer().Sign(signedBytes))}}));
    return SystemPath(list.path);
}

// Expects a current package and marks the test as failed without one, so tests that expect an
// error call the getter themselves.
CComPtr<IKeDataPackage> SelectionTest::Current(IKeDataPackageAccess* access) const {
    CComPtr<IKeDataPackage> package;
    EXPECT_EQ(access->get_CurrentDataPackage(&package.p), S_OK);
    return package;
}

// An empty result means no package or no configuration, so comparing with a version also proves
// that a configuration is installed.
std::string SelectionTest::ChosenVersion(IKeDataPackage* package) {
    CComPtr<IKeVariantConfiguration> configuration;
    if (!package || FAILED(package->get_VariantConfiguration(&configuration.p)) || !configuration)
        return "";
    CComPtr<IKeVariantConfiguration4> four = configuration.TryAs<IKeVariantConfiguration4>();
    CComBSTR version;
    four->get_VersionString(&version.m_str);
    return TextOf(version);
}

std::string SelectionTest::TextOf(const CComBSTR& text) {
    return win32::WideToUtf8(text.View());
}

// Takes IDispatch because that is what events carry. A null object, or one that is not a data
// package, gives an empty text.
std::string SelectionTest::TypeDesignatorOf(IDispatch* package) {
    CComPtr<IKeDataPackage> typed;
    if (package)
        package->QueryInterface(IID_IKeDataPackage, reinterpret_cast<void**>(&typed.p));
    CComBSTR text;
    if (typed)
        typed->get_TypeDesignator(&text.m_str);
    return TextOf(text);
}

// Takes the first configuration of the first variant, both counted from 1. The package must have
// at least one variant, since the pointers in between are used without a check.
CComPtr<IKeVariantConfiguration> SelectionTest::FirstConfiguration(IKeDataPackage* package) {
    CComPtr<IKeVariants> variants;
    EXPECT_EQ(package->get_Variants(&variants.p), S_OK);
    CComPtr<IKeVariant> variant;
    variants->get_Item(1, &variant.p);
    CComPtr<IKeVariantConfigurations> configurations;
    variant->get_VariantConfigurations(&configurations.p);
    CComPtr<IKeVariantConfiguration> configuration;
    configurations->get_Item(1, &configuration.p);
    return configuration;
}

std::vector<std::string> SelectionTest::AccessLines() const {
    std::vector<std::string> lines;
    // The blanks around the class name keep out lines of classes whose names merely begin or end
    // with it. The order of the log is kept, which lets a test take the lines added after a
    // certain point.
    for (const std::string& line : log_.Lines())
        if (line.find(" class CDataPackageAccess ") != std::string::npos)
            lines.push_back(line);
    return lines;
}

}  // namespace ke::datapackage::test
