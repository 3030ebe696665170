// The owners of BSTR, VARIANT and SAFEARRAY: deep copies, moves, attach and detach.
#include <gtest/gtest.h>

#include "tests/atl/test_interfaces.h"

namespace {

TEST(ComBstr, OwnsCopiesAndHandsOver) {
    CComBSTR null;
    CComBSTR empty(L"");
    EXPECT_EQ(nullptr, null.m_str);
    EXPECT_NE(nullptr, empty.m_str);
    EXPECT_FALSE(null == empty);  // a null and an empty string stay distinct

    // The array has no terminator, so its length must be passed: 3 units, where a zero-terminated
    // read would stop after 1.
    const OLECHAR withZero[] = {L'a', 0, L'b'};
    CComBSTR text(3, withZero);
    CComBSTR copy = text;
    EXPECT_NE(text.m_str, copy.m_str);
    EXPECT_EQ(3u, copy.Length());
    EXPECT_TRUE(copy == text);
    CComBSTR moved = std::move(copy);
    EXPECT_EQ(nullptr, copy.m_str);
    EXPECT_EQ(3u, moved.Length());

    // Append starts at the stored length, not at the first zero: 3 units plus 2 give 5, and the
    // zero in the middle stays.
    EXPECT_EQ(S_OK, moved.Append(L"cd"));
    EXPECT_EQ(5u, moved.Length());
    EXPECT_EQ(std::wstring_view(L"a\0bcd", 5), moved.View());

    // CopyTo allocates a separate string that belongs to the caller, hence the SysFreeString
    // below.
    BSTR out = nullptr;
    EXPECT_EQ(S_OK, moved.CopyTo(&out));
    EXPECT_NE(moved.m_str, out);
    SysFreeString(out);
    EXPECT_EQ(E_POINTER, moved.CopyTo(nullptr));

    BSTR detached = moved.Detach();
    EXPECT_EQ(nullptr, moved.m_str);
    // Attach takes the pointer over without copying it, so detached must not be freed here.
    moved.Attach(detached);
    EXPECT_EQ(detached, moved.m_str);
    BSTR* slot = &moved;  // frees the old string before it is refilled
    EXPECT_EQ(nullptr, *slot);
}

TEST(ComVariant, ConstructorsCopiesAndOwnership) {
    struct Case {
        CComVariant v;
        VARTYPE vt;
    };
    CComPtr<IUnknown> unk;
    // The error object merely serves as a ready IUnknown. The cast relies on &unk giving the
    // address of the inner pointer.
    ASSERT_EQ(S_OK, CreateErrorInfo(reinterpret_cast<ICreateErrorInfo**>(&unk)));
    // The argument's C++ type picks the tag: 1 as BYTE gives VT_UI1, as SHORT VT_I2 and as LONG
    // VT_I4.
    const Case cases[] = {
        {CComVariant(), VT_EMPTY},       {CComVariant(true), VT_BOOL},
        {CComVariant(BYTE{1}), VT_UI1},  {CComVariant(SHORT{1}), VT_I2},
        {CComVariant(LONG{1}), VT_I4},   {CComVariant(1.5), VT_R8},
        {CComVariant(L"text"), VT_BSTR}, {CComVariant(unk.p), VT_UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.vt, c.v.vt);

    CComVariant text(L"deep");
    CComVariant copy = text;
    EXPECT_NE(text.bstrVal, copy.bstrVal);
    EXPECT_STREQ(L"deep", copy.bstrVal);
    CComVariant moved = std::move(copy);
    EXPECT_EQ(VT_EMPTY, copy.vt);

    EXPECT_EQ(DISP_E_TYPEMISMATCH, moved.ChangeType(VT_I4));
    EXPECT_EQ(VT_BSTR, moved.vt);  // unchanged by a failed conversion
    CComVariant number(L"42");
    EXPECT_EQ(S_OK, number.ChangeType(VT_I4));
    EXPECT_EQ(VT_I4, number.vt);
    EXPECT_EQ(42, number.lVal);

    VARIANT raw;
    VariantInit(&raw);
    EXPECT_EQ(S_OK, text.Detach(&raw));
    EXPECT_EQ(VT_EMPTY, text.vt);
    EXPECT_EQ(VT_BSTR, raw.vt);
    // Attach empties raw, which leaves one owner of the string, so raw needs no VariantClear.
    EXPECT_EQ(S_OK, text.Attach(&raw));
    EXPECT_EQ(VT_EMPTY, raw.vt);
    BSTR out = nullptr;
    EXPECT_EQ(S_OK, text.CopyTo(&out));
    EXPECT_STREQ(L"deep", out);
    SysFreeString(out);
}

TEST(ComSafeArray, DeepCopiesElementsAndRefusesOtherTypes) {
    CComSafeArray<BSTR> names(2);
    EXPECT_EQ(S_OK, names.SetAt(0, CComBSTR(L"a")));
    EXPECT_EQ(S_OK, names.SetAt(1, CComBSTR(L"b")));
    // Two elements have the indexes 0 and 1. SetAt reports index 2 through its result, while GetAt
    // below throws for it.
    EXPECT_EQ(DISP_E_BADINDEX, names.SetAt(2, CComBSTR(L"c")));
    CComSafeArray<BSTR> copy = names;
    EXPECT_NE(names.m_psa, copy.m_psa);
    // The element strings are duplicated too; shared ones would be freed twice when both arrays
    // are destroyed.
    EXPECT_NE(names[0], copy[0]);
    EXPECT_STREQ(L"b", copy[1]);
    EXPECT_THROW(copy.GetAt(2), ke::atl::HResultError);

    CComSafeArray<LONG> numbers;
    EXPECT_EQ(DISP_E_TYPEMISMATCH, numbers.CopyFrom(names));
    SAFEARRAY* raw = copy.Detach();
    // A refused Attach leaves raw with the caller, so copy can take it back below with both
    // elements intact.
    EXPECT_EQ(DISP_E_TYPEMISMATCH, numbers.Attach(raw));
    EXPECT_EQ(S_OK, copy.Attach(raw));
    EXPECT_EQ(2u, copy.GetCount());

    CComVariant asVariant(static_cast<const SAFEARRAY*>(names));
    EXPECT_EQ(VT_ARRAY | VT_BSTR, asVariant.vt);
    EXPECT_NE(names.m_psa, asVariant.parray);
}

}  // namespace
