// Late binding: a script's walk from the search to a digest check, every member by name.
#include "platform/atl/com_variant.h"
#include "tests/delivery_markup/markup_fixture.h"

namespace ke::test {
namespace {

// Plays the part of a script engine: members are looked up by name and then invoked by the id
// found, with all values passed as variants.
class ScriptTest : public MarkupTest {
protected:
    static DISPID IdOf(IDispatch* object, const wchar_t* member) {
        // GetIDsOfNames takes pointers to writable text, so the literal is copied into a buffer of
        // its own.
        std::wstring copy(member);
        LPOLESTR names[] = {copy.data()};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK)
            << win32::WideToUtf8(member);
        return id;
    }
    // Calls a member by name with the arguments in script order; the HRESULT of Invoke.
    static HRESULT Call(IDispatch* object, const wchar_t* member, WORD kind,
                        std::vector<CComVariant> arguments, CComVariant* result,
                        EXCEPINFO* error = nullptr) {
        // Invoke expects the last argument first: for getvelmlist2(folder, "") element 0 is "" and
        // element 1 the folder. These are plain bitwise copies that own nothing; the by-value
        // arguments vector keeps their strings alive until Invoke returns.
        std::vector<VARIANT> reversed;
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
            reversed.push_back(*it);
        // No named arguments are passed, which suits methods and property reads. A property write
        // would have to name DISPID_PROPERTYPUT.
        DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                          static_cast<UINT>(reversed.size()), 0};
        UINT argErr = 0;
        return object->Invoke(IdOf(object, member), GUID_NULL, 0, kind, &params, result, error,
                              &argErr);
    }
    static CComPtr<IDispatch> DispatchOf(const CComVariant& value) {
        // The type is checked before the union is read, so a variant of another type fails the
        // test and yields null instead of a stray pointer.
        EXPECT_EQ(value.vt, VT_DISPATCH);
        return value.vt == VT_DISPATCH ? CComPtr<IDispatch>(value.pdispVal) : nullptr;
    }
};

TEST_F(ScriptTest, FromTheSearchToADigestCheckByName) {
    Put("pkg/abc.txt", "abc");
    Put("pkg/d.velm",
        MarkupDocument(Entry("Root", "Delivery",
                             File("abc.txt", {{"Sha256", kAbcSha256}}) +
                                 File("abc.txt", {{"Sha256", std::string(64, '0')}}))));
    CComPtr<IDispatch> script = access.TryAs<IDispatch>();
    ASSERT_TRUE(script);

    CComVariant result;
    ASSERT_EQ(Call(script, L"getvelmlist2", DISPATCH_METHOD,
                   {CComVariant(WindowsBstr("pkg")), CComVariant(L"")}, &result),
              S_OK);
    CComPtr<IDispatch> list = DispatchOf(result);
    ASSERT_TRUE(list);
    EXPECT_EQ(IdOf(list, L"Item"), DISPID_VALUE);
    EXPECT_EQ(IdOf(list, L"_NewEnum"), DISPID_NEWENUM);

    CComVariant count;
    ASSERT_EQ(Call(list, L"Count", DISPATCH_PROPERTYGET, {}, &count), S_OK);
    EXPECT_EQ(count.vt, VT_I4);
    EXPECT_EQ(count.lVal, 1);

    // For each entry: the enumerator hands out the same entry as Item(1).
    CComVariant enumerator;
    ASSERT_EQ(Call(list, L"_NewEnum", DISPATCH_PROPERTYGET, {}, &enumerator), S_OK);
    ASSERT_TRUE(enumerator.vt == VT_UNKNOWN || enumerator.vt == VT_DISPATCH);
    CComPtr<IEnumVARIANT> entries;
    ASSERT_EQ(enumerator.punkVal->QueryInterface(&entries.p), S_OK);
    CComVariant first;
    ULONG fetched = 0;
    ASSERT_EQ(entries->Next(1, &first, &fetched), S_OK);
    CComVariant item;
    ASSERT_EQ(Call(list, L"Item", DISPATCH_PROPERTYGET, {CComVariant(LONG(1))}, &item), S_OK);
    CComPtr<IDispatch> entry = DispatchOf(item);
    EXPECT_TRUE(CComPtr<IUnknown>(DispatchOf(first)).IsEqualObject(entry));

    CComVariant name;
    ASSERT_EQ(Call(entry, L"Name", DISPATCH_PROPERTYGET, {}, &name), S_OK);
    EXPECT_EQ(Text(name.bstrVal), "Root");
    CComVariant fileList;
    ASSERT_EQ(Call(entry, L"FileList", DISPATCH_PROPERTYGET, {}, &fileList), S_OK);
    CComPtr<IDispatch> files = DispatchOf(fileList);

    CComVariant good;
    CComVariant bad;
    ASSERT_EQ(Call(files, L"Item", DISPATCH_PROPERTYGET, {CComVariant(LONG(1))}, &good), S_OK);
    ASSERT_EQ(Call(files, L"Item", DISPATCH_PROPERTYGET, {CComVariant(LONG(2))}, &bad), S_OK);
    CComVariant none;
    EXPECT_EQ(Call(DispatchOf(good), L"CheckDigest", DISPATCH_METHOD, {}, &none), S_OK);
    // A failing check reaches the script as an exception with the system's code and text.
    for (const auto& [member, arguments] :
         {std::pair{L"checkdigest", std::vector<CComVariant>{}},
          std::pair{L"CheckDigestByMethod", std::vector<CComVariant>{CComVariant(L"Sha256")}}}) {
        SCOPED_TRACE(win32::WideToUtf8(member));
        EXCEPINFO error{};
        EXPECT_EQ(Call(DispatchOf(bad), member, DISPATCH_METHOD, arguments, &none, &error),
                  DISP_E_EXCEPTION);
        EXPECT_EQ(error.scode, static_cast<HRESULT>(0x840E3001u));
        EXPECT_NE(Text(error.bstrDescription).find("abc.txt"), std::string::npos);
        EXPECT_EQ(Text(error.bstrSource), "CVelmFile");
        SysFreeString(error.bstrDescription);
        SysFreeString(error.bstrSource);
        SysFreeString(error.bstrHelpFile);
    }
}

}  // namespace
}  // namespace ke::test
