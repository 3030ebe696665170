// Constants and layouts checked against their documented values.
#include <gtest/gtest.h>

#include <cstddef>

#include "tests/com/test_objects.h"

namespace ke::test {
namespace {

// These checks run at compile time and fix the 64-bit layout. A VARIANT is 8 bytes up to the value
// and 16 bytes of value, 24 in all.
static_assert(sizeof(VARIANT) == 24 && alignof(VARIANT) == 8);
static_assert(offsetof(VARIANT, vt) == 0 && offsetof(VARIANT, llVal) == 8);
// The decimal overlays the whole front of the VARIANT including vt, so storing decVal overwrites
// the tag, and vt must be set afterwards.
static_assert(offsetof(VARIANT, bstrVal) == 8 && offsetof(VARIANT, decVal) == 0);
// The 32 bytes include one bound of 8 at offset 24; the bounds of further dimensions follow behind
// the struct.
static_assert(sizeof(SAFEARRAY) == 32 && sizeof(SAFEARRAYBOUND) == 8);
static_assert(offsetof(SAFEARRAY, cbElements) == 4 && offsetof(SAFEARRAY, cLocks) == 8);
// cLocks ends at 12, and the pointer needs an address divisible by 8, so 4 bytes of padding
// precede pvData.
static_assert(offsetof(SAFEARRAY, pvData) == 16 && offsetof(SAFEARRAY, rgsabound) == 24);
static_assert(offsetof(SAFEARRAYBOUND, lLbound) == 4);
static_assert(sizeof(STATSTG) == 80 && offsetof(STATSTG, type) == 8);
// type ends at 12 and cbSize is aligned to 8, which moves it to 16. The three file times then fill
// 24 to 48, where grfMode starts.
static_assert(offsetof(STATSTG, cbSize) == 16 && offsetof(STATSTG, mtime) == 24);
static_assert(offsetof(STATSTG, grfMode) == 48 && offsetof(STATSTG, clsid) == 56);
static_assert(offsetof(STATSTG, grfStateBits) == 72);
// Two pointers take 16 bytes, and two counts of 4 bytes bring the size to 24.
static_assert(sizeof(DISPPARAMS) == 24 && offsetof(DISPPARAMS, cArgs) == 16);
// Two 16-bit fields and 4 bytes of padding come before bstrSource. Three strings at 8, 16 and 24
// put dwHelpContext at 32.
static_assert(sizeof(EXCEPINFO) == 64 && offsetof(EXCEPINFO, bstrSource) == 8);
static_assert(offsetof(EXCEPINFO, dwHelpContext) == 32 && offsetof(EXCEPINFO, scode) == 56);
static_assert(sizeof(GUID) == 16 && sizeof(DECIMAL) == 16 && sizeof(CY) == 8);
static_assert(offsetof(DECIMAL, Hi32) == 4 && offsetof(DECIMAL, Lo64) == 8);
// CONNECTDATA is a pointer of 8 bytes and a cookie of 4, rounded up to 16 for alignment.
static_assert(sizeof(FILETIME) == 8 && sizeof(CONNECTDATA) == 16);

TEST(Constants, HResultsHaveTheirDocumentedValues) {
    struct Row {
        HRESULT actual;
        // Unsigned, because failure codes have the top bit set and are negative as an HRESULT; the
        // loop below casts the actual value to match.
        unsigned expected;
    };
    // A code is a severity bit, a facility and a 16-bit number: 0x80070057 is a failure of
    // facility 7 with number 0x57. The last rows check the macros that build such codes.
    // ERROR_SUCCESS must stay 0 and not become 0x80070000, and facility 4 with 0x200 gives the
    // same value as CONNECT_E_NOCONNECTION.
    const Row rows[] = {
        {S_OK, 0},
        {S_FALSE, 1},
        {E_UNEXPECTED, 0x8000FFFF},
        {E_NOTIMPL, 0x80004001},
        {E_NOINTERFACE, 0x80004002},
        {E_POINTER, 0x80004003},
        {E_ABORT, 0x80004004},
        {E_FAIL, 0x80004005},
        {E_ACCESSDENIED, 0x80070005},
        {E_OUTOFMEMORY, 0x8007000E},
        {E_INVALIDARG, 0x80070057},
        {CLASS_E_NOAGGREGATION, 0x80040110},
        {CLASS_E_CLASSNOTAVAILABLE, 0x80040111},
        {CONNECT_E_NOCONNECTION, 0x80040200},
        {CONNECT_E_ADVISELIMIT, 0x80040201},
        {DISP_E_MEMBERNOTFOUND, 0x80020003},
        {DISP_E_PARAMNOTFOUND, 0x80020004},
        {DISP_E_TYPEMISMATCH, 0x80020005},
        {DISP_E_UNKNOWNNAME, 0x80020006},
        {DISP_E_BADVARTYPE, 0x80020008},
        {DISP_E_EXCEPTION, 0x80020009},
        {DISP_E_OVERFLOW, 0x8002000A},
        {DISP_E_BADINDEX, 0x8002000B},
        {DISP_E_ARRAYISLOCKED, 0x8002000D},
        {DISP_E_BADPARAMCOUNT, 0x8002000E},
        {DISP_E_PARAMNOTOPTIONAL, 0x8002000F},
        {DISP_E_DIVBYZERO, 0x80020012},
        {TYPE_E_ELEMENTNOTFOUND, 0x8002802B},
        {STG_E_FILENOTFOUND, 0x80030002},
        {STG_E_ACCESSDENIED, 0x80030005},
        {STG_E_INSUFFICIENTMEMORY, 0x80030008},
        {STG_E_INVALIDPOINTER, 0x80030009},
        {STG_E_FILEALREADYEXISTS, 0x80030050},
        {STG_E_INVALIDPARAMETER, 0x80030057},
        {STG_E_INVALIDNAME, 0x800300FC},
        {STG_E_INVALIDFLAG, 0x800300FF},
        {STG_E_REVERTED, 0x80030102},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 0x80070002},
        {HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), 0x800700B7},
        {HRESULT_FROM_WIN32(ERROR_SUCCESS), 0},
        {MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x200), 0x80040200},
    };
    for (const Row& row : rows)
        EXPECT_EQ(static_cast<unsigned>(row.actual), row.expected);
    // The lower 16 bits are the number, so 0x80070057 gives 0x57; the facility of 0x8002000A is 2.
    EXPECT_EQ(HRESULT_CODE(E_INVALIDARG), 0x57u);
    EXPECT_EQ(HRESULT_FACILITY(DISP_E_OVERFLOW), FACILITY_DISPATCH);
    // S_FALSE is 1 but still a success, so a comparison with S_OK is stricter than SUCCEEDED.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_FAIL));
}

TEST(Constants, AutomationValuesAreTheDocumentedOnes) {
    struct Row {
        unsigned actual;
        unsigned expected;
    };
    // VT_ARRAY and VT_BYREF are bits added to an element type, as in VT_ARRAY | VT_BSTR, which is
    // 0x2008. The two negative DISPIDs are cast on both sides so that they compare as equal
    // unsigned numbers.
    const Row rows[] = {
        {VT_I2, 2},
        {VT_I4, 3},
        {VT_R8, 5},
        {VT_BSTR, 8},
        {VT_DISPATCH, 9},
        {VT_ERROR, 10},
        {VT_BOOL, 11},
        {VT_VARIANT, 12},
        {VT_UNKNOWN, 13},
        {VT_DECIMAL, 14},
        {VT_I1, 16},
        {VT_UI1, 17},
        {VT_UI8, 21},
        {VT_UINT, 23},
        {VT_RECORD, 36},
        {VT_ARRAY, 0x2000},
        {VT_BYREF, 0x4000},
        {FADF_HAVEVARTYPE, 0x80},
        {FADF_BSTR, 0x100},
        {FADF_UNKNOWN, 0x200},
        {FADF_DISPATCH, 0x400},
        {FADF_VARIANT, 0x800},
        {VARIANT_NOVALUEPROP, 1},
        {VARIANT_ALPHABOOL, 2},
        {VARIANT_LOCALBOOL, 0x10},
        {static_cast<unsigned>(DISPID_PROPERTYPUT), static_cast<unsigned>(-3)},
        {static_cast<unsigned>(DISPID_NEWENUM), static_cast<unsigned>(-4)},
        {DISPATCH_PROPERTYGET, 2},
        {DISPATCH_PROPERTYPUT, 4},
        {STGM_SHARE_EXCLUSIVE, 0x10},
        {STGM_CREATE, 0x1000},
        {STGM_READWRITE, 2},
        {STGTY_STREAM, 2},
        {STATFLAG_NONAME, 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected);
    // VARIANT_TRUE has all 16 bits set, so a comparison with 1 would fail for a true value.
    EXPECT_EQ(static_cast<SHORT>(VARIANT_TRUE), -1);
}

TEST(Guid, InterfaceIdsAndTheirText) {
    EXPECT_EQ(FormatGuid(IID_IUnknown), "{00000000-0000-0000-c000-000000000046}");
    EXPECT_EQ(FormatGuid(IID_IDispatch), "{00020400-0000-0000-c000-000000000046}");
    EXPECT_EQ(FormatGuid(IID_IErrorInfo), "{1cf2b120-547d-101b-8e65-08002b2bd119}");
    EXPECT_EQ(FormatGuidW(IID_ICreateErrorInfo), L"{22f03340-547d-101b-8e65-08002b2bd119}");
    EXPECT_EQ(FormatGuid(IID_IStream), "{0000000c-0000-0000-c000-000000000046}");
    // Upper-case digits and braces are accepted, and the parsing happens at compile time, as the
    // static_assert needs. The last digit pair, 51, lands in Data4[7].
    constexpr GUID braced = MakeGuid("{A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851}");
    static_assert(braced == IID_IProvideClassInfo2);
    EXPECT_EQ(braced.Data1, 0xA6BC3AC0u);
    EXPECT_EQ(braced.Data4[7], 0x51);
    // The addresses are compared, so uuidof must return a reference to the one constant and not an
    // equal copy.
    EXPECT_EQ(&uuidof<IDispatch>(), &IID_IDispatch);
    static_assert(IID_NULL == GUID_NULL);
}

TEST(Guid, EveryStandardInterfaceCarriesItsDocumentedIid) {
    struct Row {
        const IID& iid;
        const char* text;
    };
    // Several neighbours differ in a single digit, such as b196b283 to b196b287, so swapped ids
    // would be easy to miss without the full text of each.
    const Row rows[] = {
        {IID_IClassFactory, "{00000001-0000-0000-c000-000000000046}"},
        {IID_ITypeInfo, "{00020401-0000-0000-c000-000000000046}"},
        {IID_IEnumVARIANT, "{00020404-0000-0000-c000-000000000046}"},
        {IID_ISupportErrorInfo, "{df0b3d60-548f-101b-8e65-08002b2bd119}"},
        {IID_IProvideClassInfo, "{b196b283-bab4-101a-b69c-00aa00341d07}"},
        {IID_IConnectionPointContainer, "{b196b284-bab4-101a-b69c-00aa00341d07}"},
        {IID_IEnumConnectionPoints, "{b196b285-bab4-101a-b69c-00aa00341d07}"},
        {IID_IConnectionPoint, "{b196b286-bab4-101a-b69c-00aa00341d07}"},
        {IID_IEnumConnections, "{b196b287-bab4-101a-b69c-00aa00341d07}"},
        {IID_ISequentialStream, "{0c733a30-2a1c-11ce-ade5-00aa0044773d}"},
        {IID_IStorage, "{0000000b-0000-0000-c000-000000000046}"},
        {IID_IEnumSTATSTG, "{0000000d-0000-0000-c000-000000000046}"},
    };
    // FormatGuid writes lower-case digits, so the expected texts have to be lower case too.
    for (const Row& row : rows)
        EXPECT_EQ(FormatGuid(row.iid), row.text);
}

}  // namespace
}  // namespace ke::test
