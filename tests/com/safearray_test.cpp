/*
 * Exercises the SAFEARRAY functions by calling them directly, then checking the returned HRESULT
 * together with the descriptor's own fields and raw data, so layout is tested as well as
 * behaviour. Except where a test destroys an array itself, an Array owner does it at the end of
 * the scope, which succeeds only once each lock has been given back. Ownership of elements is
 * observed from outside: BSTR pointers must differ between caller, array and copy, and
 * CountingObject reference counts must return to 1 when the arrays are gone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "tests/com/test_objects.h"
#include "tests/support/run_threads.h"

namespace ke::test {
namespace {

TEST(SafeArray, DimensionOneIsTheLeftmostAndBoundsAreStoredReversed) {
    // Dimensions as declared: (-1 to 0, 0 to 2, 10 to 13).
    SAFEARRAYBOUND bounds[] = {{2, -1}, {3, 0}, {4, 10}};
    // SAFEARRAYBOUND gives the element count first and the lower bound second, so {4, 10} covers
    // 10 to 10 + 4 - 1 = 13.
    Array a(SafeArrayCreate(VT_I4, 3, bounds));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(SafeArrayGetDim(a.get()), 3u);
    EXPECT_EQ(a->rgsabound[0].lLbound, 10);  // the rightmost dimension comes first
    EXPECT_EQ(a->rgsabound[2].lLbound, -1);

    // The functions number dimensions from 1 in declared order, the reverse of rgsabound, so
    // dimension 1 must report -1 to 0 although it is stored last.
    const LONG lower[] = {-1, 0, 10}, upper[] = {0, 2, 13};
    for (UINT dim = 1; dim <= 3; ++dim) {
        LONG lb = 0, ub = 0;
        ASSERT_EQ(SafeArrayGetLBound(a.get(), dim, &lb), S_OK);
        ASSERT_EQ(SafeArrayGetUBound(a.get(), dim, &ub), S_OK);
        EXPECT_EQ(lb, lower[dim - 1]) << dim;
        EXPECT_EQ(ub, upper[dim - 1]) << dim;
    }
    LONG bound = 0;
    // Valid dimension numbers here are 1 to 3; 0 and 4 sit just outside at either end. A bad
    // number and a null pointer must give different error codes.
    EXPECT_EQ(SafeArrayGetLBound(a.get(), 0, &bound), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(a.get(), 4, &bound), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &bound), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetUBound(a.get(), 1, nullptr), E_INVALIDARG);
}

TEST(SafeArray, DimensionOneVariesFastest) {
    SAFEARRAYBOUND bounds[] = {{2, -1}, {3, 0}, {4, 10}};
    Array a(SafeArrayCreate(VT_I4, 3, bounds));
    ASSERT_NE(a, nullptr);
    LONG value = 0;
    for (LONG k = 10; k <= 13; ++k)
        for (LONG j = 0; j <= 2; ++j)
            for (LONG i = -1; i <= 0; ++i) {
                LONG index[] = {i, j, k};
                // Each value encodes its own indices and is unique in the array, so a misplaced
                // element is recognisable: (0, 2, 13) stores 0 + 20 + 13 = 33.
                value = i * 100 + j * 10 + k;
                ASSERT_EQ(SafeArrayPutElement(a.get(), index, &value), S_OK);
            }
    const auto* data = static_cast<const LONG*>(a->pvData);
    // Element (i, j, k) sits at (i+1) + 2 * (j + 3 * (k-10)).
    EXPECT_EQ(data[0], -100 + 10);
    EXPECT_EQ(data[1], 0 + 10);
    // Dimension 1 has two elements, so the third slot wraps to i = -1 and moves j on to 1.
    EXPECT_EQ(data[2], -100 + 10 + 10);
    // The offset is 1 + 2 * (2 + 3 * 3) = 23, the last of the 2 * 3 * 4 = 24 slots.
    EXPECT_EQ(data[1 + 2 * (2 + 3 * 3)], 0 + 20 + 13);

    LONG index[] = {-1, 2, 12};
    ASSERT_EQ(SafeArrayGetElement(a.get(), index, &value), S_OK);
    EXPECT_EQ(value, -100 + 20 + 12);
}

TEST(SafeArray, IndicesOutOfBoundsAreRefusedInEveryDimension) {
    SAFEARRAYBOUND bounds[] = {{2, -1}, {3, 0}};
    Array a(SafeArrayCreate(VT_I2, 2, bounds));
    ASSERT_NE(a, nullptr);
    SHORT value = 1;
    // The valid ranges are -1 to 0 and 0 to 2, and each pair breaks just one of them. The extreme
    // values catch careless arithmetic: 0x7FFFFFFF minus the lower bound -1 does not fit a 32-bit
    // LONG.
    const LONG bad[][2] = {{-2, 0}, {1, 0},          {0, -1},
                           {0, 3},  {0x7FFFFFFF, 0}, {-1, -0x7FFFFFFF - 1}};
    for (const auto& b : bad) {
        LONG index[] = {b[0], b[1]};
        EXPECT_EQ(SafeArrayPutElement(a.get(), index, &value), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayGetElement(a.get(), index, &value), DISP_E_BADINDEX);
    }
    LONG index[] = {0, 0};
    EXPECT_EQ(SafeArrayPutElement(nullptr, index, &value), E_INVALIDARG);
    EXPECT_EQ(SafeArrayPutElement(a.get(), nullptr, &value), E_INVALIDARG);
    EXPECT_EQ(SafeArrayPutElement(a.get(), index, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(a.get(), index, nullptr), E_INVALIDARG);
    EXPECT_EQ(a->cLocks, 0u);  // every access let go of its lock
}

TEST(SafeArray, ElementSizesFeaturesAndTheStoredVartype) {
    struct Row {
        VARTYPE vt;
        UINT size;
        // The feature flag that tells the runtime how to release and copy elements; 0 for plain
        // values that need neither.
        USHORT ownership;
    };
    // The 8-byte pointers and the 24-byte VARIANT hold for a 64-bit build.
    const Row rows[] = {
        {VT_I1, 1, 0},
        {VT_UI1, 1, 0},
        {VT_I2, 2, 0},
        {VT_UI2, 2, 0},
        {VT_BOOL, 2, 0},
        {VT_I4, 4, 0},
        {VT_UI4, 4, 0},
        {VT_INT, 4, 0},
        {VT_UINT, 4, 0},
        {VT_R4, 4, 0},
        {VT_ERROR, 4, 0},
        {VT_I8, 8, 0},
        {VT_UI8, 8, 0},
        {VT_R8, 8, 0},
        {VT_CY, 8, 0},
        {VT_DATE, 8, 0},
        {VT_DECIMAL, 16, 0},
        {VT_BSTR, 8, FADF_BSTR},
        {VT_UNKNOWN, 8, FADF_UNKNOWN},
        {VT_DISPATCH, 8, FADF_DISPATCH},
        {VT_VARIANT, 24, FADF_VARIANT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.vt);
        Array a(SafeArrayCreateVector(row.vt, 0, 3));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(SafeArrayGetElemsize(a.get()), row.size);
        // Compared for equality and not with a mask, so an unexpected extra flag fails as well.
        EXPECT_EQ(a->fFeatures, FADF_HAVEVARTYPE | row.ownership);
        DWORD stored = 0;
        // The type is kept as a DWORD in the four bytes just before the descriptor. Reading there
        // is valid only for arrays the runtime allocated with FADF_HAVEVARTYPE.
        std::memcpy(&stored, reinterpret_cast<const char*>(a.get()) - 4, 4);
        EXPECT_EQ(stored, row.vt);
        VARTYPE vt = 0;
        ASSERT_EQ(SafeArrayGetVartype(a.get(), &vt), S_OK);
        EXPECT_EQ(vt, row.vt);
    }
    const VARTYPE unsupported[] = {VT_EMPTY, VT_NULL, 15, VT_RECORD, VT_LPSTR, VT_BYREF | VT_I4};
    for (VARTYPE vt : unsupported)
        EXPECT_EQ(SafeArrayCreateVector(vt, 0, 1), nullptr) << vt;
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(nullptr, &vt), E_INVALIDARG);
    // These two return a plain number and have no way to report an error, so a null array reads as
    // 0.
    EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
    EXPECT_EQ(SafeArrayGetElemsize(nullptr), 0u);
}

TEST(SafeArray, RefusesShapesItCannotHold) {
    SAFEARRAYBOUND one{1, 0};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &one), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
    // Element counts whose byte size overflows.
    SAFEARRAYBOUND huge[] = {{0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}};
    // Each count fits a ULONG, but their product is close to 2^96, so an unchecked multiplication
    // would wrap even in 64 bits and allocate the wrong size.
    EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 3, huge), nullptr);
    // Indices that a LONG cannot express.
    EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0x7FFFFFFA, 10), nullptr);

    // Zero elements is a legal shape. The upper bound becomes 5 + 0 - 1 = 4, one below the lower
    // bound, so a loop from lower to upper runs no times.
    Array empty(SafeArrayCreateVector(VT_I4, 5, 0));
    ASSERT_NE(empty, nullptr);
    LONG lb = 0, ub = 0;
    ASSERT_EQ(SafeArrayGetLBound(empty.get(), 1, &lb), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(empty.get(), 1, &ub), S_OK);
    EXPECT_EQ(lb, 5);
    EXPECT_EQ(ub, 4);
}

TEST(SafeArray, BstrElementsAreCopiedInAndOut) {
    Array a(SafeArrayCreateVector(VT_BSTR, -2, 2));
    ASSERT_NE(a, nullptr);
    // The zero in the middle shows that the copy uses the stored BSTR length; a copy that stopped
    // at a terminator would keep only "a".
    const OLECHAR zeros[] = {L'a', 0, L'b'};
    Bstr original(SysAllocStringLen(zeros, 3));
    LONG index = -2;
    // For VT_BSTR the put call takes the BSTR itself, while the get call below takes the address
    // of one. Index -2 is the lower bound and therefore slot 0.
    ASSERT_EQ(SafeArrayPutElement(a.get(), &index, original.get()), S_OK);
    BSTR stored = static_cast<BSTR*>(a->pvData)[0];
    EXPECT_NE(stored, original.get());
    EXPECT_EQ(Text(stored), std::wstring(zeros, 3));

    // Replacing frees the old element; a null BSTR is a valid element.
    ASSERT_EQ(SafeArrayPutElement(a.get(), &index, MakeBstr(L"second").get()), S_OK);
    index = -1;
    ASSERT_EQ(SafeArrayPutElement(a.get(), &index, nullptr), S_OK);

    BSTR out = nullptr;
    index = -2;
    ASSERT_EQ(SafeArrayGetElement(a.get(), &index, &out), S_OK);
    // The get call hands out a new string that the caller must free. The owner takes it here, so
    // reusing out further down loses nothing.
    Bstr outOwner(out);
    EXPECT_NE(out, static_cast<BSTR*>(a->pvData)[0]);
    EXPECT_EQ(Text(out), L"second");
    index = -1;
    ASSERT_EQ(SafeArrayGetElement(a.get(), &index, &out), S_OK);
    EXPECT_EQ(out, nullptr);
}

TEST(SafeArray, InterfaceElementsHoldTheirOwnReferences) {
    // Declared outside the inner scope so that they outlive the array, whose destruction still
    // calls Release on them.
    CountingObject first, second;
    {
        Array a(SafeArrayCreateVector(VT_UNKNOWN, 0, 2));
        ASSERT_NE(a, nullptr);
        LONG index = 0;
        ASSERT_EQ(SafeArrayPutElement(a.get(), &index, static_cast<IUnknown*>(&first)), S_OK);
        EXPECT_EQ(first.refs(), 2u);
        ASSERT_EQ(SafeArrayPutElement(a.get(), &index, static_cast<IUnknown*>(&second)), S_OK);
        // Overwriting slot 0 releases the object it held: first drops from 2 to 1 while second
        // rises to 2.
        EXPECT_EQ(first.refs(), 1u);
        EXPECT_EQ(second.refs(), 2u);
        index = 1;
        ASSERT_EQ(SafeArrayPutElement(a.get(), &index, static_cast<IUnknown*>(&first)), S_OK);

        IUnknown* out = nullptr;
        ASSERT_EQ(SafeArrayGetElement(a.get(), &index, &out), S_OK);
        EXPECT_EQ(out, static_cast<IUnknown*>(&first));
        // Three holders: the test, slot 1 and out.
        EXPECT_EQ(first.refs(), 3u);
        out->Release();

        SAFEARRAY* copy = nullptr;
        ASSERT_EQ(SafeArrayCopy(a.get(), &copy), S_OK);
        // With out released, first was down to 2; the copy adds one reference to each object.
        EXPECT_EQ(first.refs(), 3u);
        EXPECT_EQ(second.refs(), 3u);
        ASSERT_EQ(SafeArrayDestroy(copy), S_OK);
        EXPECT_EQ(second.refs(), 2u);
    }
    EXPECT_EQ(first.refs(), 1u);
    EXPECT_EQ(second.refs(), 1u);
}

TEST(SafeArray, VariantElementsAreCopiedWithVariantCopy) {
    CountingObject object;
    {
        Array a(SafeArrayCreateVector(VT_VARIANT, 0, 2));
        ASSERT_NE(a, nullptr);
        Variant text;
        text.vt = VT_BSTR;
        text.bstrVal = SysAllocString(L"element");
        LONG index = 0;
        ASSERT_EQ(SafeArrayPutElement(a.get(), &index, &text), S_OK);
        auto* items = static_cast<VARIANT*>(a->pvData);
        EXPECT_NE(items[0].bstrVal, text.bstrVal);
        EXPECT_EQ(items[1].vt, VT_EMPTY);  // new elements are empty

        Variant obj;
        obj.vt = VT_UNKNOWN;
        obj.punkVal = &object;
        // The destructor of obj clears the VARIANT and so calls Release; this gives it a reference
        // of its own to drop.
        object.AddRef();
        index = 1;
        ASSERT_EQ(SafeArrayPutElement(a.get(), &index, &obj), S_OK);
        // Held by the test, by obj and by element 1.
        EXPECT_EQ(object.refs(), 3u);

        // The caller's VARIANT is cleared before the copy lands in it.
        Variant out;
        out.vt = VT_BSTR;
        out.bstrVal = SysAllocString(L"replaced");
        index = 0;
        ASSERT_EQ(SafeArrayGetElement(a.get(), &index, &out), S_OK);
        ASSERT_EQ(out.vt, VT_BSTR);
        EXPECT_EQ(Text(out.bstrVal), L"element");
        EXPECT_NE(out.bstrVal, items[0].bstrVal);
    }
    EXPECT_EQ(object.refs(), 1u);
}

TEST(SafeArray, LocksCountAndBlockDestruction) {
    // A raw pointer, because the test calls SafeArrayDestroy itself and an owner would destroy the
    // array a second time.
    SAFEARRAY* a = SafeArrayCreateVector(VT_I4, 0, 4);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(SafeArrayUnlock(a), E_UNEXPECTED);
    ASSERT_EQ(SafeArrayLock(a), S_OK);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    EXPECT_EQ(data, a->pvData);
    // SafeArrayLock and SafeArrayAccessData raise the same counter, so both must be undone before
    // the array can go.
    EXPECT_EQ(a->cLocks, 2u);
    // A refused destroy must leave the array whole, since the calls below go on using it.
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnaccessData(a), S_OK);
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnlock(a), S_OK);
    EXPECT_EQ(SafeArrayUnlock(a), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);

    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
    EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayUnlock(nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayAccessData(nullptr, &data), E_INVALIDARG);
}

TEST(SafeArray, TheLockCountStopsAtItsLimit) {
    Array a(SafeArrayCreateVector(VT_I4, 0, 1));
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 0xFFFF; ++i)
        ASSERT_EQ(SafeArrayLock(a.get()), S_OK);
    // cLocks is a 16-bit field. One more lock would wrap it to 0 and let the array be destroyed
    // while still in use.
    EXPECT_EQ(SafeArrayLock(a.get()), E_UNEXPECTED);
    // The refused lock must not have been counted: exactly 0xFFFF unlocks have to bring the count
    // back to 0.
    for (int i = 0; i < 0xFFFF; ++i)
        ASSERT_EQ(SafeArrayUnlock(a.get()), S_OK);
}

TEST(SafeArray, ArraysInTheCallersStorageKeepTheirMemory) {
    // A descriptor and data that the caller owns (FADF_STATIC): destroying releases the
    // elements but frees neither block.
    BSTR items[2] = {SysAllocString(L"one"), nullptr};
    SAFEARRAY fixed{};
    fixed.cDims = 1;
    fixed.fFeatures = FADF_STATIC | FADF_BSTR;
    fixed.cbElements = sizeof(BSTR);
    fixed.pvData = items;
    fixed.rgsabound[0] = {2, 0};
    VARTYPE vt = 0;
    ASSERT_EQ(SafeArrayGetVartype(&fixed, &vt), S_OK);  // from the features: no prefix here
    EXPECT_EQ(vt, VT_BSTR);

    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(SafeArrayCopy(&fixed, &raw), S_OK);
    Array copy(raw);
    EXPECT_EQ(copy->fFeatures, FADF_BSTR);  // the copy owns its memory
    EXPECT_EQ(Text(static_cast<BSTR*>(copy->pvData)[0]), L"one");

    ASSERT_EQ(SafeArrayDestroy(&fixed), S_OK);
    // The caller's storage lives on after the destroy, so the freed slot is set to null; a stale
    // pointer there could be freed twice.
    EXPECT_EQ(items[0], nullptr);
}

TEST(SafeArray, LocksFromManyThreadsBalance) {
    Array a(SafeArrayCreateVector(VT_I4, 0, 1));
    ASSERT_NE(a, nullptr);
    RunThreads(8, [&](int) {
        LONG index = 0, value = 0;
        for (int i = 0; i < 2000; ++i) {
            void* data = nullptr;
            // Unlock only after a successful lock, otherwise a failure would upset the very
            // balance being tested.
            if (SafeArrayAccessData(a.get(), &data) == S_OK)
                SafeArrayUnaccessData(a.get());
            SafeArrayGetElement(a.get(), &index, &value);
        }
    });
    // Counter updates that were not atomic would lose some increments or decrements under this
    // load and leave a count other than 0.
    EXPECT_EQ(a->cLocks, 0u);
}

TEST(SafeArray, CopyIsDeepAndUnlocked) {
    SAFEARRAYBOUND bounds[] = {{2, 1}, {2, -3}};
    Array a(SafeArrayCreate(VT_BSTR, 2, bounds));
    ASSERT_NE(a, nullptr);
    // With bounds 1 to 2 and -3 to -2, this is offset (2 - 1) + 2 * 0 = 1, the slot compared
    // through pvData below.
    LONG index[] = {2, -3};
    ASSERT_EQ(SafeArrayPutElement(a.get(), index, MakeBstr(L"corner").get()), S_OK);
    // The source is locked while it is copied, to show that the copy starts with a lock count of 0
    // of its own.
    ASSERT_EQ(SafeArrayLock(a.get()), S_OK);

    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(SafeArrayCopy(a.get(), &raw), S_OK);
    Array copy(raw);
    ASSERT_EQ(SafeArrayUnlock(a.get()), S_OK);
    EXPECT_EQ(copy->cLocks, 0u);
    EXPECT_EQ(copy->fFeatures, a->fFeatures);
    VARTYPE vt = 0;
    ASSERT_EQ(SafeArrayGetVartype(copy.get(), &vt), S_OK);
    EXPECT_EQ(vt, VT_BSTR);
    for (UINT dim = 1; dim <= 2; ++dim) {
        LONG lb = 0, copyLb = 0;
        SafeArrayGetLBound(a.get(), dim, &lb);
        SafeArrayGetLBound(copy.get(), dim, &copyLb);
        EXPECT_EQ(lb, copyLb);
    }
    BSTR mine = nullptr, theirs = nullptr;
    ASSERT_EQ(SafeArrayGetElement(copy.get(), index, &mine), S_OK);
    Bstr mineOwner(mine);
    EXPECT_EQ(Text(mine), L"corner");
    EXPECT_NE(static_cast<BSTR*>(copy->pvData)[1], static_cast<BSTR*>(a->pvData)[1]);
    // Offset 0 + 2 * 1 = 2, a slot that was never written, so null must survive the copy as null.
    LONG other[] = {1, -2};
    ASSERT_EQ(SafeArrayGetElement(copy.get(), other, &theirs), S_OK);
    EXPECT_EQ(theirs, nullptr);

    // Copying no array succeeds and yields no array. Overwriting raw is harmless because copy
    // already owns the earlier result.
    EXPECT_EQ(SafeArrayCopy(nullptr, &raw), S_OK);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(SafeArrayCopy(a.get(), nullptr), E_INVALIDARG);
}

TEST(SafeArray, CopyOfVariantsCopiesEachElement) {
    Array a(SafeArrayCreateVector(VT_VARIANT, 0, 3));
    ASSERT_NE(a, nullptr);
    auto* items = static_cast<VARIANT*>(a->pvData);
    // Writing straight into the data hands the string and the nested array over to the outer
    // array, which frees them when it is destroyed.
    items[0].vt = VT_BSTR;
    items[0].bstrVal = SysAllocString(L"zero");
    items[2].vt = VT_ARRAY | VT_R8;
    items[2].parray = SafeArrayCreateVector(VT_R8, 0, 2);
    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(SafeArrayCopy(a.get(), &raw), S_OK);
    Array copy(raw);
    auto* copied = static_cast<VARIANT*>(copy->pvData);
    EXPECT_EQ(Text(copied[0].bstrVal), L"zero");
    EXPECT_NE(copied[0].bstrVal, items[0].bstrVal);
    EXPECT_EQ(copied[1].vt, VT_EMPTY);
    ASSERT_EQ(copied[2].vt, VT_ARRAY | VT_R8);
    // The nested array must be duplicated too; a shared pointer would be destroyed twice, once by
    // each outer array.
    EXPECT_NE(copied[2].parray, items[2].parray);
}

}  // namespace
}  // namespace ke::test
