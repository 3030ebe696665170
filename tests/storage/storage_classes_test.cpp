// The classes as the object map creates them (through their class creators), and the
// factories reached by name through IDispatch.
#include <gtest/gtest.h>

#include "platform/atl/com_variant.h"
#include "platform/atl/object_map.h"
#include "storage/storage_enum.h"
#include "storage/storage_on_file.h"
#include "storage/storage_on_zip.h"
#include "storage/stream_on_file.h"
#include "storage/stream_on_zip.h"
#include "tests/storage/storage_fixture.h"

namespace ke::storage::test {
namespace {

// Creates T through its class creator, without an outer object, and returns it as I. The new
// reference goes straight into the smart pointer, which owns it. A failure is only recorded here
// and may return null, so the callers assert on the pointer before using it.
template <class T, class I>
CComPtr<I> CreateThroughCreator() {
    CComPtr<I> object;
    EXPECT_EQ(
        T::_CreatorClass::CreateInstance(nullptr, uuidof<I>(), reinterpret_cast<void**>(&object)),
        S_OK);
    return object;
}

// Objects that were never bound touch no medium: storages refuse, streams stay in memory.
TEST(StorageClasses, UnboundObjectsTouchNothing) {
    for (CComPtr<IStorage> storage : {CreateThroughCreator<CKeStorageOnZip, IStorage>(),
                                      CreateThroughCreator<CKeStorageOnFile, IStorage>()}) {
        ASSERT_TRUE(storage);
        CComPtr<IStream> stream;
        // Without a medium the storage answers with the general exception code, not with one of
        // the codes for missing elements.
        EXPECT_EQ(storage->CreateStream(L"x", 0, 0, 0, &stream), KE_E_STD_EXCEPTION);
        CComPtr<IEnumSTATSTG> e;
        EXPECT_EQ(storage->EnumElements(0, nullptr, 0, &e), KE_E_STD_EXCEPTION);
    }
    for (CComPtr<IStream> stream : {CreateThroughCreator<CKeStreamOnZip, IStream>(),
                                    CreateThroughCreator<CKeStreamOnFile, IStream>()}) {
        ASSERT_TRUE(stream);
        ULONG written = 0;
        EXPECT_EQ(stream->Write("abc", 3, &written), S_OK);  // nowhere to go at release
    }
    CComPtr<IEnumSTATSTG> empty = CreateThroughCreator<CKeZipStorageEnum, IEnumSTATSTG>();
    STATSTG st{};
    // The start value 7 shows that Next itself writes the 0, even when there is nothing to return.
    ULONG fetched = 7;
    EXPECT_EQ(empty->Next(1, &st, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
}

// The server's object map holds these entries; each creates its class.
TEST(StorageClasses, ObjectMapEntriesCreateTheirClasses) {
    ke::atl::ObjectMapEntry entries[] = {
        OBJECT_ENTRY(CLSID_KeZipStorage, CZipStorage),
        OBJECT_ENTRY(CLSID_KeFileSystemStorage, CFileSystemStorage),
        OBJECT_ENTRY(CLSID_KeZipStorageEnum, CKeZipStorageEnum),
        OBJECT_ENTRY(CLSID_KeStreamOnZip, CKeStreamOnZip),
        OBJECT_ENTRY(CLSID_KeStreamOnFile, CKeStreamOnFile),
        OBJECT_ENTRY(CLSID_KeStorageOnFile, CKeStorageOnFile),
        OBJECT_ENTRY(CLSID_KeStorageOnZip, CKeStorageOnZip),
    };
    for (const auto& entry : entries) {
        CComPtr<IUnknown> object;
        // Asking for IUnknown lets one loop serve factories, storages, streams and the enumerator
        // alike.
        EXPECT_EQ(entry.createInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)),
                  S_OK);
        EXPECT_TRUE(object);
    }
}

TEST_F(StorageTest, FactoriesAnswerByName) {
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(zipFactory->QueryInterface(&dispatch.p), S_OK);
    // The mixed case shows that names are matched without regard to case. The ids matter to
    // late-bound callers; 2 is the one invoked below.
    struct Name {
        const wchar_t* name;
        DISPID id;
    } names[] = {{L"Create", 1}, {L"open", 2}, {L"ADDFILE", 3}};
    for (const Name& n : names) {
        LPOLESTR text = const_cast<LPOLESTR>(n.name);
        DISPID id = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &text, 1, 0, &id), S_OK);
        EXPECT_EQ(id, n.id);
    }
    MakeZip(dir / "d.zip", {{"a.txt", "a"}});
    VARIANT args[2];  // reversed: mode, then path
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_I4;
    args[0].lVal = 0;
    args[1].vt = VT_BSTR;
    // The test owns this string until the VariantClear of args[1] at the end. The other argument
    // is a plain integer and needs no clearing.
    args[1].bstrVal = SysAllocString(WinPath(dir / "d.zip").c_str());
    DISPPARAMS params{args, nullptr, 2, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(dispatch->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              S_OK);
    // The storage, an out parameter of Open, arrives as the return value. The variant holds its
    // own reference and root takes another, so clearing the result later does not close the
    // storage under root.
    ASSERT_EQ(result.vt, VT_UNKNOWN);
    CComPtr<IStorage> root;
    ASSERT_EQ(result.punkVal->QueryInterface(&root.p), S_OK);
    EXPECT_EQ(ReadStream(root, L"a.txt"), "a");
    VariantClear(&result);
    VariantClear(&args[1]);
}

}  // namespace
}  // namespace ke::storage::test
