// How clients bind: the collections' slots through raw vtable pointers, a walk by name through
// IDispatch, the classes through their factories (two of them share their identity with an
// interface), and one access object and one file used from several threads.
#include <gtest/gtest.h>

#include <thread>

#include "platform/atl/com_variant.h"
#include "tests/file_package/package_fixture.h"
#include "tests/support/run_threads.h"

namespace ke::test {
namespace {

// The function at vtable slot `slot` of an interface pointer.
template <class Fn>
Fn Slot(IUnknown* object, int slot) {
    // A COM interface pointer points to an object whose first member is the vtable pointer. Slots
    // count from 0: IUnknown takes 0 to 2 and IDispatch 3 to 6, so a dual interface's own methods
    // start at 7. Nothing checks `Fn` against the slot, so the caller must name the right
    // signature.
    return reinterpret_cast<Fn>((*reinterpret_cast<void***>(object))[slot]);
}

using CountFn = HRESULT(STDMETHODCALLTYPE*)(void*, LONG*);
// The object is passed explicitly as the first parameter, as the binary calling convention of COM
// methods has it.
template <class Item>
using ItemFn = HRESULT(STDMETHODCALLTYPE*)(void*, LONG, Item**);

// A property read by name, as a script reads it.
CComVariant Property(IDispatch* object, const wchar_t* name, std::vector<CComVariant> args = {}) {
    // Failures are reported with the name but do not stop the helper, so on an error the caller
    // gets back whatever the result variant holds, which is empty at first. Tests check its type
    // before using a pointer from it where that matters.
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << name;
    // DISPPARAMS carries arguments last to first, hence the reversed copy. The copies are plain
    // VARIANTs that own nothing: strings and pointers in them still belong to `args`, which
    // outlives the call.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    CComVariant result;
    // Both flags are passed, as a script engine does, so the same helper serves properties such as
    // Count and methods such as GetFilePackages.
    EXPECT_EQ(
        object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET | DISPATCH_METHOD,
                       &params, &result, nullptr, nullptr),
        S_OK)
        << name;
    return result;
}

// Two packages list the same two files with matching digests and differ only in type, so a test
// can tell from the file name or type which package it got.
class PackageBinding : public PackageTest {
protected:
    void SetUp() override {
        PackageTest::SetUp();
        Write("one.txt", "1");
        Write("two.txt", "22");
        const std::string files = FileElement("one.txt", "", Sha256Hex("1")) +
                                  FileElement("two.txt", "", Sha256Hex("22"));
        Write("a.fpl", Signed(Manifest(files, "First")));
        Write("b.fpl", Signed(Manifest(files, "Second")));
    }
};

// The two collections declare Item and Count in opposite order. Calling through raw slots catches
// a swap that a call compiled against the same header would not show.
TEST_F(PackageBinding, CollectionsBindTheirOwnSlots) {
    CComPtr<IFilePackages> packages;
    ASSERT_EQ(Search(packages).hr, S_OK);
    // IFilePackages: Item at 7, Count at 8.
    CComPtr<IFilePackage> second;
    // Items count from 1, so index 2 is the second package, b.fpl.
    ASSERT_EQ(Slot<ItemFn<IFilePackage>>(packages, 7)(packages.p, 2, &second.p), S_OK);
    LONG count = 0;
    ASSERT_EQ(Slot<CountFn>(packages, 8)(packages.p, &count), S_OK);
    EXPECT_EQ(count, 2);
    CComBSTR name;
    ASSERT_EQ(second->get_Filename(&name), S_OK);
    EXPECT_EQ(std::wstring(name), L"b.fpl");

    // IFilePackageFiles: Count at 7, Item at 8.
    CComPtr<IFilePackageFiles> files;
    ASSERT_EQ(second->get_Files(&files.p), S_OK);
    ASSERT_EQ(Slot<CountFn>(files, 7)(files.p, &count), S_OK);
    EXPECT_EQ(count, 2);
    CComPtr<IFilePackageFile> file;
    ASSERT_EQ(Slot<ItemFn<IFilePackageFile>>(files, 8)(files.p, 2, &file.p), S_OK);
    CComBSTR fileName;
    ASSERT_EQ(file->get_Name(&fileName), S_OK);
    EXPECT_EQ(std::wstring(fileName), L"two.txt");

    // With two files, 0 lies below the first index and gives E_INVALIDARG, while 3 lies past the
    // end and gives E_FAIL.
    for (LONG index : {0, 3}) {
        CComPtr<IFilePackageFile> none;
        EXPECT_EQ(files->get_Item(index, &none.p), index < 1 ? E_INVALIDARG : E_FAIL);
    }
}

TEST_F(PackageBinding, ScriptWalksFromTheFrameworkToAFileByName) {
    // Each object is kept in a named variant because the pointer passed to the next step is only
    // borrowed from it. A string is copied into a wstring before the temporary variant holding it
    // is destroyed.
    CComVariant access = Property(framework, L"KeFilePackageAccess");
    ASSERT_EQ(access.vt, VT_DISPATCH);
    CComVariant packages = Property(access.pdispVal, L"GetFilePackages", {CComVariant(Folder())});
    ASSERT_EQ(packages.vt, VT_DISPATCH);
    EXPECT_EQ(Property(packages.pdispVal, L"Count").lVal, 2);
    CComVariant package = Property(packages.pdispVal, L"Item", {CComVariant(LONG{1})});
    ASSERT_EQ(package.vt, VT_DISPATCH);
    EXPECT_EQ(std::wstring(Property(package.pdispVal, L"PackageType").bstrVal), L"First");
    EXPECT_EQ(std::wstring(Property(package.pdispVal, L"Filename").bstrVal), L"a.fpl");
    CComVariant files = Property(package.pdispVal, L"Files");
    CComVariant file = Property(files.pdispVal, L"Item", {CComVariant(LONG{2})});
    EXPECT_EQ(std::wstring(Property(file.pdispVal, L"Name").bstrVal), L"two.txt");
    EXPECT_EQ(Property(file.pdispVal, L"IsListed").boolVal, VARIANT_TRUE);
    CComVariant stream = Property(file.pdispVal, L"Stream");
    // The stream arrives as a plain IUnknown, unlike the objects before it, so IStream has to be
    // asked for.
    ASSERT_EQ(stream.vt, VT_UNKNOWN);
    CComPtr<IStream> content;
    ASSERT_EQ(stream.punkVal->QueryInterface(IID_IStream, reinterpret_cast<void**>(&content.p)),
              S_OK);
    EXPECT_EQ(Content(content), "22");
}

TEST_F(PackageBinding, ClassesComeFromTheirFactoriesByClassIdentity) {
    // These two classes use the same GUID as their interface, so a lookup by class and one by
    // interface must not be confused.
    static_assert(CLSID_FilePackage == IID_IFilePackage);
    static_assert(CLSID_FilePackageFile == IID_IFilePackageFile);
    struct Case {
        const CLSID* clsid;
        const IID* iid;
    };
    // Each class is created with its own interface and must then report error information for that
    // interface but not for IDispatch, and must accept a subsystem broker.
    for (const Case& c : {Case{&CLSID_KeFilePackageAccess, &IID_IKeFilePackageAccess},
                          Case{&CLSID_FilePackages, &IID_IFilePackages},
                          Case{&CLSID_FilePackage, &IID_IFilePackage},
                          Case{&CLSID_FilePackageFiles, &IID_IFilePackageFiles},
                          Case{&CLSID_FilePackageFile, &IID_IFilePackageFile}}) {
        SCOPED_TRACE(FormatGuid(*c.clsid));
        CComPtr<IUnknown> object;
        ASSERT_EQ(Server().CreateInstance(*c.clsid, *c.iid, reinterpret_cast<void**>(&object.p)),
                  S_OK);
        CComPtr<ISupportErrorInfo> support = object.TryAs<ISupportErrorInfo>();
        ASSERT_TRUE(support);
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(*c.iid), S_OK);
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
        EXPECT_TRUE(object.TryAs<ISetSubsystemAccess>());
    }
    // The package class answers its interface; the file's identity is no package.
    CComPtr<IFilePackage> wrong;
    EXPECT_EQ(Server().CreateInstance(CLSID_FilePackageFile, IID_IFilePackage,
                                      reinterpret_cast<void**>(&wrong.p)),
              E_NOINTERFACE);
    // The framework hands out one access object.
    CComPtr<IKeFilePackageAccess> again;
    ASSERT_EQ(framework->get_KeFilePackageAccess(&again.p), S_OK);
    EXPECT_TRUE(again.IsEqualObject(access));
}

TEST_F(PackageBinding, SearchesAndContentRequestsOnSeveralThreads) {
    CComPtr<IFilePackages> packages;
    ASSERT_EQ(Search(packages).hr, S_OK);
    CComPtr<IFilePackageFile> shared = FileAt(nullptr, 0);
    {
        // The package pointer is released at the end of this block, so the threads work with the
        // file while the test holds its package only through the collection.
        CComPtr<IFilePackage> package;
        ASSERT_EQ(packages->get_Item(1, &package.p), S_OK);
        shared = FileAt(package, 2);
    }
    constexpr int kThreads = 4;
    constexpr int kRounds = 8;
    // Each thread writes only its own element, so the counts need no lock, and they are compared
    // after RunThreads has returned. A failure then shows which thread it came from.
    std::vector<int> failures(kThreads, 0);
    RunThreads(kThreads, [&](int t) {
        // Every round searches anew through the one shared access object and also reads the one
        // shared file, so both kinds of request overlap between threads.
        for (int round = 0; round < kRounds; ++round) {
            CComPtr<IFilePackages> found;
            LONG count = 0;
            if (FAILED(access->GetFilePackages(Folder(), &found.p)) ||
                FAILED(found->get_Count(&count)) || count != 2)
                ++failures[t];
            CComPtr<IStream> stream;
            if (FAILED(shared->get_Stream(&stream.p)) || Content(stream) != "22")
                ++failures[t];
        }
    });
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace ke::test
