/*
 * Checks who owns what after VariantClear, VariantCopy and VariantCopyInd. A CountingObject on the
 * stack starts at a count of 1, so a reference taken or given back by a variant shows up in
 * refs(). SetObject loads such an object into a variant together with the reference the variant
 * will own. For strings and arrays the tests compare addresses as well as contents, which tells a
 * deep copy from a shared pointer. After a refused call they look at the type or the count again,
 * because a failure must leave the variant as it was.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/com/test_objects.h"

namespace ke::test {
namespace {

// Overwrites v without clearing it, so v must own nothing beforehand. The AddRef is the reference
// that VariantClear later gives back. The pointer goes in through punkVal even for VT_DISPATCH,
// since the interface members share one slot of the union.
void SetObject(VARIANT* v, VARTYPE vt, CountingObject* object) {
    v->vt = vt;
    v->punkVal = object;
    object->AddRef();
}

TEST(VariantClear, ReleasesWhatTheVariantOwns) {
    CountingObject object;
    Variant v;
    SetObject(&v, VT_UNKNOWN, &object);
    EXPECT_EQ(object.refs(), 2u);
    ASSERT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(object.refs(), 1u);

    // A null interface and a null BSTR are valid values.
    v.vt = VT_DISPATCH;
    v.pdispVal = nullptr;
    EXPECT_EQ(VariantClear(&v), S_OK);
    v.vt = VT_BSTR;
    v.bstrVal = nullptr;
    EXPECT_EQ(VariantClear(&v), S_OK);

    // Owned BSTRs and arrays are freed (the sanitizer reports a leak otherwise).
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(L"text");
    EXPECT_EQ(VariantClear(&v), S_OK);
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    // Index 1 is the last element of a vector of two that starts at 0; element 0 stays a null
    // BSTR. SafeArrayPutElement stores its own copy of the string, so the temporary may free its
    // text at the end of the statement.
    LONG index = 1;
    ASSERT_EQ(SafeArrayPutElement(v.parray, &index, MakeBstr(L"x").get()), S_OK);
    EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(VariantClear, LeavesReferencesAlone) {
    CountingObject object;
    IUnknown* target = &object;
    Bstr text = MakeBstr(L"kept");
    BSTR s = text.get();

    Variant v;
    // No AddRef goes with this pointer: the variant only borrows target. A Release by mistake
    // would take the count from 1 to 0, which the check on refs() below would show.
    v.vt = VT_BYREF | VT_UNKNOWN;
    v.ppunkVal = &target;
    ASSERT_EQ(VariantClear(&v), S_OK);
    v.vt = VT_BYREF | VT_BSTR;
    v.pbstrVal = &s;
    ASSERT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(object.refs(), 1u);
    EXPECT_EQ(Text(s), L"kept");
}

TEST(VariantClear, RefusesUnknownTypesAndLockedArrays) {
    Variant v;
    // 15 is a gap in the type numbers, between VT_DECIMAL (14) and VT_I1 (16).
    v.vt = 15;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    v.vt = VT_EMPTY;
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);

    v.vt = VT_ARRAY | VT_I4;
    v.parray = SafeArrayCreateVector(VT_I4, 0, 1);
    ASSERT_EQ(SafeArrayLock(v.parray), S_OK);
    EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_I4);  // still owns the array
    // Without the unlock, the array could not be freed when v goes out of scope, because a locked
    // array is refused.
    ASSERT_EQ(SafeArrayUnlock(v.parray), S_OK);
}

TEST(VariantCopy, CopiesDeeply) {
    const char odd[] = "abcde";  // 5 bytes: not a whole number of characters
    Variant src, dest;
    src.vt = VT_BSTR;
    // The length is given in bytes. A copy that measured the string in whole characters would lose
    // its tail, so the checks below compare the byte length and all 5 bytes.
    src.bstrVal = SysAllocStringByteLen(odd, 5);
    ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
    ASSERT_EQ(dest.vt, VT_BSTR);
    EXPECT_NE(dest.bstrVal, src.bstrVal);
    EXPECT_EQ(SysStringByteLen(dest.bstrVal), 5u);
    EXPECT_EQ(std::memcmp(dest.bstrVal, odd, 5), 0);

    // Frees the string before the pointer is overwritten. dest still holds its own copy, which the
    // next VariantCopy has to release.
    VariantClear(&src);
    src.vt = VT_BSTR;
    src.bstrVal = nullptr;
    ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
    EXPECT_EQ(dest.vt, VT_BSTR);
    // A null BSTR is copied as null and not turned into an allocated empty string.
    EXPECT_EQ(dest.bstrVal, nullptr);

    src.vt = VT_ARRAY | VT_I4;
    src.parray = SafeArrayCreateVector(VT_I4, 0, 3);
    static_cast<LONG*>(src.parray->pvData)[2] = 99;
    ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
    ASSERT_NE(dest.parray, src.parray);
    EXPECT_EQ(static_cast<LONG*>(dest.parray->pvData)[2], 99);
    // Each variant now owns its own array and frees it.
}

TEST(VariantCopy, AddRefsInterfacesAndClearsTheDestinationFirst) {
    CountingObject first, second;
    {
        Variant src, dest;
        SetObject(&src, VT_DISPATCH, &first);
        SetObject(&dest, VT_UNKNOWN, &second);
        ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
        EXPECT_EQ(dest.pdispVal, static_cast<IDispatch*>(&first));
        // One reference is the object's own, one is held by src and one by dest, which makes 3.
        // second falls from 2 to 1 because dest let go of it to make room.
        EXPECT_EQ(first.refs(), 3u);
        EXPECT_EQ(second.refs(), 1u);

        // Copying onto itself changes nothing.
        ASSERT_EQ(VariantCopy(&dest, &dest), S_OK);
        EXPECT_EQ(first.refs(), 3u);
    }
    EXPECT_EQ(first.refs(), 1u);
}

TEST(VariantCopy, AFailedCopyLeavesTheDestination) {
    CountingObject object;
    Variant src, dest;
    SetObject(&dest, VT_UNKNOWN, &object);
    // The bad type has to be noticed before dest is cleared. Otherwise object would already be
    // down to 1 reference when the error is returned.
    src.vt = 0x7FF;
    EXPECT_EQ(VariantCopy(&dest, &src), DISP_E_BADVARTYPE);
    EXPECT_EQ(dest.vt, VT_UNKNOWN);
    EXPECT_EQ(object.refs(), 2u);
    // Gives src a valid type again, so the first E_INVALIDARG below can only come from the null
    // destination.
    src.vt = VT_EMPTY;
    EXPECT_EQ(VariantCopy(nullptr, &src), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(&dest, nullptr), E_INVALIDARG);
}

TEST(VariantCopy, CopiesAnElementOfTheDestinationsOwnArray) {
    // The source lives inside what the destination owns and is freed when dest is cleared.
    Variant dest;
    dest.vt = VT_ARRAY | VT_VARIANT;
    dest.parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    auto* element = static_cast<VARIANT*>(dest.parray->pvData);
    element->vt = VT_BSTR;
    element->bstrVal = SysAllocString(L"inside");
    // The string must be duplicated before the old array is destroyed, since that frees both
    // element and its text. After this call element dangles and must not be read.
    ASSERT_EQ(VariantCopy(&dest, element), S_OK);
    ASSERT_EQ(dest.vt, VT_BSTR);
    EXPECT_EQ(Text(dest.bstrVal), L"inside");
}

TEST(VariantCopy, CopiesAReferenceAsAReference) {
    LONG number = 5;
    Variant src, dest;
    src.vt = VT_BYREF | VT_I4;
    src.plVal = &number;
    ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
    EXPECT_EQ(dest.vt, VT_BYREF | VT_I4);
    // Both variants hold the address of number, and neither owns it.
    EXPECT_EQ(dest.plVal, &number);
}

TEST(VariantCopyInd, CopiesWhatAReferencePointsAt) {
    CountingObject object;
    {
        LONG number = 5;
        Bstr text = MakeBstr(L"ref");
        BSTR s = text.get();
        IDispatch* disp = &object;
        SAFEARRAY* array = SafeArrayCreateVector(VT_I2, 1, 2);
        // arrayOwner frees the array at the end of the scope. ref only borrows the address of the
        // array pointer, so clearing ref would not do it.
        Array arrayOwner(array);
        DECIMAL dec{};
        // 12345 with a scale of 2 stands for 123.45.
        dec.scale = 2;
        dec.Lo64 = 12345;

        Variant ref, out;
        ref.vt = VT_BYREF | VT_I4;
        ref.plVal = &number;
        ASSERT_EQ(VariantCopyInd(&out, &ref), S_OK);
        EXPECT_EQ(out.vt, VT_I4);
        EXPECT_EQ(out.lVal, 5);

        ref.vt = VT_BYREF | VT_BSTR;
        ref.pbstrVal = &s;
        ASSERT_EQ(VariantCopyInd(&out, &ref), S_OK);
        ASSERT_EQ(out.vt, VT_BSTR);
        EXPECT_NE(out.bstrVal, s);
        EXPECT_EQ(Text(out.bstrVal), L"ref");

        ref.vt = VT_BYREF | VT_DISPATCH;
        ref.ppdispVal = &disp;
        ASSERT_EQ(VariantCopyInd(&out, &ref), S_OK);
        EXPECT_EQ(out.vt, VT_DISPATCH);
        // disp is a plain pointer and adds no reference, so the count of 2 is the object's own
        // plus the one out took.
        EXPECT_EQ(object.refs(), 2u);

        ref.vt = VT_BYREF | VT_ARRAY | VT_I2;
        ref.pparray = &array;
        ASSERT_EQ(VariantCopyInd(&out, &ref), S_OK);
        EXPECT_EQ(out.vt, VT_ARRAY | VT_I2);
        EXPECT_NE(out.parray, array);
        EXPECT_EQ(object.refs(), 1u);  // the dispatch copy was released when out was replaced

        ref.vt = VT_BYREF | VT_DECIMAL;
        ref.pdecVal = &dec;
        ASSERT_EQ(VariantCopyInd(&out, &ref), S_OK);
        // A DECIMAL fills the whole VARIANT, and its reserved first word lies over vt. That word
        // is 0 in dec, so copying the value alone would leave VT_EMPTY; the type has to be written
        // after it.
        EXPECT_EQ(out.vt, VT_DECIMAL);
        EXPECT_EQ(out.decVal.scale, 2);
        EXPECT_EQ(out.decVal.Lo64, 12345u);

        // In place: the reference is replaced by the value.
        ref.vt = VT_BYREF | VT_I4;
        ref.plVal = &number;
        // plVal and lVal share the same bytes, so the pointer must be read before the 5 is stored
        // over it.
        ASSERT_EQ(VariantCopyInd(&ref, &ref), S_OK);
        EXPECT_EQ(ref.vt, VT_I4);
        EXPECT_EQ(ref.lVal, 5);
    }
    EXPECT_EQ(object.refs(), 1u);
}

TEST(VariantCopyInd, FollowsOneVariantReference) {
    Variant inner;
    inner.vt = VT_BSTR;
    inner.bstrVal = SysAllocString(L"inner");
    Variant ref;
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = &inner;
    Variant out;
    ASSERT_EQ(VariantCopyInd(&out, &ref), S_OK);
    ASSERT_EQ(out.vt, VT_BSTR);
    EXPECT_EQ(Text(out.bstrVal), L"inner");

    Variant refToRef;
    refToRef.vt = VT_BYREF | VT_VARIANT;
    refToRef.pvarVal = &ref;
    // refToRef leads to ref, which is itself a reference to a variant. Only one such step is
    // followed, so this is refused and out keeps the string from the call before.
    EXPECT_EQ(VariantCopyInd(&out, &refToRef), E_INVALIDARG);
    EXPECT_EQ(out.vt, VT_BSTR);

    Variant dangling;
    dangling.vt = VT_BYREF | VT_R8;
    dangling.pdblVal = nullptr;
    // A reference that holds a null pointer is reported as a bad argument and not followed.
    EXPECT_EQ(VariantCopyInd(&out, &dangling), E_INVALIDARG);
    refToRef.vt = VT_EMPTY;
    ref.vt = VT_EMPTY;
}

}  // namespace
}  // namespace ke::test
