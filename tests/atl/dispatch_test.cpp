// A dual interface driven only through GetIDsOfNames and Invoke, as a script drives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/atl/test_interfaces.h"

// Declares a dual interface, lists its members in a dispatch table and calls them by name with
// VARIANT arguments. GetIDsOfNames turns a name into a DISPID; Invoke finds the member for it,
// converts the arguments, runs the member on CScript and converts the results back. The fixture's
// Call helper joins these two steps and puts the arguments into the reversed order that Invoke
// expects. The members of CScript are small, each showing one kind of conversion, ownership or
// failure that the tests then check from the caller's side.
struct ITestScript : IDispatch {
    STDMETHOD(get_Name)(BSTR* out) PURE;
    STDMETHOD(put_Name)(BSTR value) PURE;
    STDMETHOD(get_Flag)(VARIANT_BOOL* out) PURE;
    STDMETHOD(put_Flag)(VARIANT_BOOL value) PURE;
    STDMETHOD(get_Item)(LONG index, BSTR* out) PURE;
    STDMETHOD(Add)(LONG a, double b, double* sum) PURE;
    STDMETHOD(Concat)(BSTR a, BYTE times, BSTR* result) PURE;
    STDMETHOD(Echo)(VARIANT value, VARIANT* result) PURE;
    STDMETHOD(Fail)(LONG code) PURE;
    STDMETHOD(MakeBytes)(LONG count, SAFEARRAY** result) PURE;
    STDMETHOD(SumBytes)(SAFEARRAY* bytes, LONG* result) PURE;
    STDMETHOD(PingOf)(ITestBase* obj, LONG* result) PURE;
    // The double underscore is intended: without the get_ prefix the name that scripts look up is
    // _NewEnum.
    STDMETHOD(get__NewEnum)(IUnknown** out) PURE;
    STDMETHOD(Label)(LONG n, BSTR* text) PURE;
    STDMETHOD(Keep)(BSTR* text, LONG code) PURE;
};
KE_DECLARE_INTERFACE_ID(ITestScript, "6d1b4e51-0a3c-4c39-9f55-3b1a5f0e7c01");

// No entry states a DISPID. The ids that NamesAndDispids expects follow the order of this list,
// with the get and put of one property sharing an id and Item and _NewEnum taking reserved ones,
// so a new member belongs at the end. A RETVAL entry takes its last out parameter out of the
// argument list: Concat is called with two arguments and answers in the result, while Add, listed
// without it, needs three.
KE_DISPATCH_TABLE(ITestScript, KE_DISP_GET(ITestScript, get_Name),
                  KE_DISP_PUT(ITestScript, put_Name), KE_DISP_GET(ITestScript, get_Flag),
                  KE_DISP_PUT(ITestScript, put_Flag), KE_DISP_GET(ITestScript, get_Item),
                  KE_DISP_METHOD(ITestScript, Add), KE_DISP_METHOD_RETVAL(ITestScript, Concat),
                  KE_DISP_METHOD_RETVAL(ITestScript, Echo), KE_DISP_METHOD(ITestScript, Fail),
                  KE_DISP_METHOD_RETVAL(ITestScript, MakeBytes),
                  KE_DISP_METHOD_RETVAL(ITestScript, SumBytes),
                  KE_DISP_METHOD_RETVAL(ITestScript, PingOf),
                  KE_DISP_GET(ITestScript, get__NewEnum), KE_DISP_METHOD(ITestScript, Label),
                  KE_DISP_METHOD(ITestScript, Keep));

namespace {

void SetError(const wchar_t* source, const wchar_t* description) {
    CComPtr<ICreateErrorInfo> create;
    // ASSERT_EQ returns from the function it stands in, so this helper has to return void, and a
    // failure here does not stop the caller.
    ASSERT_EQ(S_OK, CreateErrorInfo(&create));
    create->SetSource(const_cast<LPOLESTR>(source));
    create->SetDescription(const_cast<LPOLESTR>(description));
    CComPtr<IErrorInfo> info = create.TryAs<IErrorInfo>();
    // The error object is stored for the calling thread, so it has to be fetched on the same
    // thread.
    SetErrorInfo(0, info);
}

class CScript : public CComObjectRootEx<CComMultiThreadModel>,
                public IDispatchImpl<ITestScript>,
                public ITestBase {
public:
    // IDispatch is not listed by itself. It is reached as the base of ITestScript, which is how
    // the fixture obtains its pointer.
    BEGIN_COM_MAP(CScript)
    COM_INTERFACE_ENTRY(ITestScript)
    COM_INTERFACE_ENTRY(ITestBase)
    END_COM_MAP()

    STDMETHODIMP get_Name(BSTR* out) override { return m_name.CopyTo(out); }
    STDMETHODIMP put_Name(BSTR value) override {
        m_name = value;
        return S_OK;
    }
    STDMETHODIMP get_Flag(VARIANT_BOOL* out) override {
        *out = m_flag;
        return S_OK;
    }
    STDMETHODIMP put_Flag(VARIANT_BOOL value) override {
        m_flag = value;
        return S_OK;
    }
    STDMETHODIMP get_Item(LONG index, BSTR* out) override {
        *out = SysAllocString((L"item" + std::to_wstring(index)).c_str());
        return S_OK;
    }
    STDMETHODIMP Add(LONG a, double b, double* sum) override {
        *sum = a + b;
        return S_OK;
    }
    STDMETHODIMP Concat(BSTR a, BYTE times, BSTR* result) override {
        // Starting from an empty string makes zero repetitions give empty text. For "ab" and 3 the
        // loop appends three times and gives "ababab".
        CComBSTR joined(L"");
        // The BYTE counter cannot run forever: even with times at 255 it reaches 255 and the
        // comparison ends the loop.
        for (BYTE i = 0; i < times; ++i)
            joined.Append(a);
        *result = joined.Detach();
        return S_OK;
    }
    STDMETHODIMP Echo(VARIANT value, VARIANT* result) override {
        // VariantCopy clears its destination first, so result must already be an initialized
        // VARIANT. The copy has its own string or array, independent of the argument.
        return VariantCopy(result, &value);
    }
    STDMETHODIMP Fail(LONG code) override {
        // The error information has to be in place before the failing code is returned, because
        // Invoke reads it after the member comes back.
        SetError(L"CScript", L"it failed");
        return code;
    }
    // Fills the array with 1, 2, 3 and so on, so a count of 4 sums to 10 in SumBytes. The cast
    // wraps, and element 255 would hold 0. Detach passes the array to the caller, who then has to
    // destroy it.
    STDMETHODIMP MakeBytes(LONG count, SAFEARRAY** result) override {
        CComSafeArray<BYTE> bytes(static_cast<ULONG>(count));
        for (LONG i = 0; i < count; ++i)
            bytes[i] = static_cast<BYTE>(i + 1);
        *result = bytes.Detach();
        return S_OK;
    }
    STDMETHODIMP SumBytes(SAFEARRAY* bytes, LONG* result) override {
        CComSafeArray<BYTE> copy(bytes);
        *result = 0;
        // Runs over the array's own bounds and does not assume that they begin at zero. An empty
        // array has its upper bound one below the lower, so the loop is skipped and the sum is 0.
        for (LONG i = copy.GetLowerBound(); i <= copy.GetUpperBound(); ++i)
            *result += copy[i];
        return S_OK;
    }
    STDMETHODIMP PingOf(ITestBase* obj, LONG* result) override {
        // A null interface is a valid argument at the dispatch level, so the member has to test
        // for it before the call.
        return obj ? obj->Ping(result) : E_INVALIDARG;
    }
    STDMETHODIMP get__NewEnum(IUnknown** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP Label(LONG n, BSTR* text) override {
        *text = nullptr;  // an out parameter is nulled before any work
        if (n < 0)
            return E_INVALIDARG;
        *text = SysAllocString((L"label" + std::to_wstring(n)).c_str());
        return S_OK;
    }
    // Reads the in/out text and fails without touching it.
    STDMETHODIMP Keep(BSTR* text, LONG code) override {
        // A null BSTR stands for empty text, and std::wstring cannot be built from a null pointer.
        // Copying the characters also means that a string freed too early would really be read
        // here.
        m_kept = *text ? *text : L"";
        return code;
    }
    STDMETHODIMP Ping(LONG* out) override {
        *out = 42;
        return S_OK;
    }

    std::wstring m_kept;
    CComBSTR m_name{L"initial"};
    VARIANT_BOOL m_flag = VARIANT_FALSE;
};

struct CallResult {
    HRESULT hr;
    CComVariant value;
    // Starts at a number that no argument index in these tests reaches, which shows whether Invoke
    // wrote it.
    UINT argErr = 12345;
};

class Dispatch : public ::testing::Test {
protected:
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    void SetUp() override { ASSERT_EQ(S_OK, (ke::atl::CreateObject<CScript, IDispatch>(m_disp))); }

    // Looks up a single name. A failed lookup is recorded but does not stop the test, and the
    // caller goes on with whatever id was left.
    DISPID Id(const wchar_t* name) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = 0;
        EXPECT_EQ(S_OK, m_disp->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))
            << "no member named " << std::string(name, name + std::wcslen(name));
        return id;
    }

    // Calls a member with arguments in natural order, as a script writes them.
    CallResult Call(const wchar_t* name, WORD flags, std::vector<CComVariant> args,
                    EXCEPINFO* excepInfo = nullptr) {
        // DISPPARAMS holds the last argument first: Add(2, 0.5, ref) becomes ref, 0.5, 2. Copying
        // a VT_BYREF variant copies the pointer and not its target, so out values still reach the
        // caller's variable.
        std::vector<CComVariant> reversed(args.rbegin(), args.rend());
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        // A property put has to name its new value with DISPID_PROPERTYPUT. The one named argument
        // refers to the first entry of the reversed list, which is the last one the caller wrote.
        if (flags & DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &put;
            params.cNamedArgs = 1;
        }
        CallResult r;
        r.hr = m_disp->Invoke(Id(name), GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, &r.value,
                              excepInfo, &r.argErr);
        return r;
    }

    CComPtr<IDispatch> m_disp;
};

TEST_F(Dispatch, NamesAndDispids) {
    struct Case {
        const wchar_t* name;
        DISPID id;
    };
    // Besides the ids, these rows show that letter case does not count: "NAME" and "flag" are
    // found as well.
    const Case cases[] = {
        {L"Name", 1},      {L"NAME", 1},     {L"flag", 2},   {L"Item", DISPID_VALUE},
        {L"Add", 3},       {L"Concat", 4},   {L"Echo", 5},   {L"Fail", 6},
        {L"MakeBytes", 7}, {L"SumBytes", 8}, {L"PingOf", 9}, {L"_NewEnum", DISPID_NEWENUM},
    };
    for (const Case& c : cases) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
        DISPID id = 99;
        EXPECT_EQ(S_OK, m_disp->GetIDsOfNames(GUID_NULL, names, 1, 0, &id));
        EXPECT_EQ(c.id, id) << std::string(c.name, c.name + std::wcslen(c.name));
    }

    // The accessor's C++ name is unknown to scripts; the property is found as "Name".
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"get_Name")};
    DISPID id = 99;
    EXPECT_EQ(DISP_E_UNKNOWNNAME, m_disp->GetIDsOfNames(GUID_NULL, unknown, 1, 0, &id));
    EXPECT_EQ(DISPID_UNKNOWN, id);
    // Parameter names are not known: the member's DISPID is still given.
    LPOLESTR withParam[] = {const_cast<LPOLESTR>(L"Add"), const_cast<LPOLESTR>(L"a")};
    DISPID ids[2] = {99, 99};
    EXPECT_EQ(DISP_E_UNKNOWNNAME, m_disp->GetIDsOfNames(GUID_NULL, withParam, 2, 0, ids));
    EXPECT_EQ(3, ids[0]);
    EXPECT_EQ(DISPID_UNKNOWN, ids[1]);

    // Zero type infos tells a caller that it has to work through GetIDsOfNames. The 7 shows that
    // the count is written.
    UINT count = 7;
    EXPECT_EQ(S_OK, m_disp->GetTypeInfoCount(&count));
    EXPECT_EQ(0u, count);
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(E_NOTIMPL, m_disp->GetTypeInfo(0, 0, &info));
    EXPECT_EQ(nullptr, info);
}

TEST_F(Dispatch, PropertiesGetAndPut) {
    CallResult r = Call(L"Name", DISPATCH_PROPERTYGET, {});
    ASSERT_EQ(S_OK, r.hr);
    ASSERT_EQ(VT_BSTR, r.value.vt);
    EXPECT_STREQ(L"initial", r.value.bstrVal);

    EXPECT_EQ(S_OK, Call(L"Name", DISPATCH_PROPERTYPUT, {CComVariant(L"renamed")}).hr);
    // A script often cannot tell a property read from a call without arguments and passes both
    // flags. That has to work, although DISPATCH_METHOD alone is refused for a property in
    // ArgumentErrors.
    r = Call(L"Name", DISPATCH_PROPERTYGET | DISPATCH_METHOD, {});
    EXPECT_STREQ(L"renamed", r.value.bstrVal);

    // A number converts to text; a VARIANT_BOOL property answers as VT_BOOL.
    EXPECT_EQ(S_OK, Call(L"Name", DISPATCH_PROPERTYPUT, {CComVariant(LONG{17})}).hr);
    // The temporary CallResult owns the string and lives to the end of this statement, so the
    // pointer is still valid during the comparison.
    EXPECT_STREQ(L"17", Call(L"Name", DISPATCH_PROPERTYGET, {}).value.bstrVal);
    EXPECT_EQ(S_OK, Call(L"Flag", DISPATCH_PROPERTYPUT, {CComVariant(true)}).hr);
    r = Call(L"Flag", DISPATCH_PROPERTYGET, {});
    EXPECT_EQ(VT_BOOL, r.value.vt);
    EXPECT_EQ(VARIANT_TRUE, r.value.boolVal);

    // An indexed property get: the index is its argument, DISPID_VALUE its id.
    r = Call(L"Item", DISPATCH_PROPERTYGET, {CComVariant(LONG{3})});
    EXPECT_STREQ(L"item3", r.value.bstrVal);
}

TEST_F(Dispatch, MethodsWithOutValuesAndRetval) {
    // [retval]: the last out parameter becomes the result. Arguments convert ("3" to BYTE).
    CallResult r = Call(L"Concat", DISPATCH_METHOD, {CComVariant(L"ab"), CComVariant(L"3")});
    ASSERT_EQ(S_OK, r.hr);
    EXPECT_STREQ(L"ababab", r.value.bstrVal);

    // A by-reference out value, through VT_BYREF|VT_R8 and through VT_BYREF|VT_VARIANT.
    double sum = 0;
    CComVariant byRefDouble;
    byRefDouble.vt = VT_BYREF | VT_R8;
    byRefDouble.pdblVal = &sum;
    r = Call(L"Add", DISPATCH_METHOD, {CComVariant(LONG{2}), CComVariant(0.5), byRefDouble});
    ASSERT_EQ(S_OK, r.hr);
    // Add has no [retval], so its sum arrives just through the third argument and the result stays
    // empty.
    EXPECT_EQ(VT_EMPTY, r.value.vt);
    EXPECT_EQ(2.5, sum);

    CComVariant target(L"old text, freed when replaced");
    CComVariant byRefVariant;
    byRefVariant.vt = VT_BYREF | VT_VARIANT;
    byRefVariant.pvarVal = &target;
    EXPECT_EQ(
        S_OK,
        Call(L"Add", DISPATCH_METHOD, {CComVariant(L"40"), CComVariant(2.0), byRefVariant}).hr);
    // The target held a string before. The out value replaces both its type and its content: "40"
    // converts to 40, and adding 2.0 gives 42.0 as VT_R8.
    EXPECT_EQ(VT_R8, target.vt);
    EXPECT_EQ(42.0, target.dblVal);

    // A by-reference argument is read as well (in/out) and dereferenced for an in parameter.
    LONG a = 5;
    CComVariant byRefLong;
    byRefLong.vt = VT_BYREF | VT_I4;
    byRefLong.plVal = &a;
    // Cleared because byRefDouble still points to it and it holds 2.5 from the first call; the new
    // sum is 5 + 1 = 6.
    sum = 0;
    EXPECT_EQ(S_OK, Call(L"Add", DISPATCH_METHOD, {byRefLong, CComVariant(1.0), byRefDouble}).hr);
    EXPECT_EQ(6.0, sum);

    // VARIANT in and out, arrays in and out, interfaces converted by QueryInterface.
    r = Call(L"Echo", DISPATCH_METHOD, {CComVariant(L"echo")});
    EXPECT_STREQ(L"echo", r.value.bstrVal);
    r = Call(L"MakeBytes", DISPATCH_METHOD, {CComVariant(LONG{4})});
    ASSERT_EQ(VT_ARRAY | VT_UI1, r.value.vt);
    // The array is copied into the argument list before r is overwritten by the new result.
    r = Call(L"SumBytes", DISPATCH_METHOD, {r.value});
    EXPECT_EQ(VT_I4, r.value.vt);
    EXPECT_EQ(1 + 2 + 3 + 4, r.value.lVal);
    CComPtr<IUnknown> self = m_disp.TryAs<IUnknown>();
    // The argument is a plain IUnknown. PingOf needs an ITestBase, so the conversion has to query
    // the object for it, and 42 comes from CScript::Ping.
    r = Call(L"PingOf", DISPATCH_METHOD, {CComVariant(self.p)});
    EXPECT_EQ(42, r.value.lVal);
}

TEST_F(Dispatch, OutStringThroughByRefReplacesTheOldOne) {
    // The caller's old string is freed when the out value replaces it (the leak checker
    // reports it otherwise); a failing call leaves it as it was.
    BSTR text = SysAllocString(L"old");
    CComVariant byRefBstr;
    byRefBstr.vt = VT_BYREF | VT_BSTR;
    byRefBstr.pbstrVal = &text;
    EXPECT_EQ(S_OK, Call(L"Label", DISPATCH_METHOD, {CComVariant(LONG{5}), byRefBstr}).hr);
    EXPECT_STREQ(L"label5", text);
    // Label sets its out pointer to null before it rejects -1, yet the caller's text has to
    // survive. The null must therefore not reach the caller's variable when the member fails.
    EXPECT_EQ(E_INVALIDARG, Call(L"Label", DISPATCH_METHOD, {CComVariant(LONG{-1}), byRefBstr}).hr);
    EXPECT_STREQ(L"label5", text);
    // Frees "label5"; the first string was already released when this one took its place.
    SysFreeString(text);

    // A by-reference argument of another type cannot take the string.
    LONG number = 0;
    CComVariant byRefLong;
    byRefLong.vt = VT_BYREF | VT_I4;
    byRefLong.plVal = &number;
    CallResult r = Call(L"Label", DISPATCH_METHOD, {CComVariant(LONG{5}), byRefLong});
    EXPECT_EQ(DISP_E_TYPEMISMATCH, r.hr);
    // The text parameter is the second of two, so in reversed order it has index 0.
    EXPECT_EQ(0u, r.argErr);
}

TEST_F(Dispatch, CallerKeepsItsByRefStringWhenTheCallFails) {
    // The member borrows the caller's string through VT_BYREF|VT_BSTR. Neither a failing member
    // that leaves it alone nor a later argument that does not convert may free it (the
    // sanitizer reports the double free otherwise).
    CComBSTR text(L"mine");
    CComVariant byRef;
    byRef.vt = VT_BYREF | VT_BSTR;
    // The variant points into the CComBSTR without owning the string, so text alone has to free it
    // at the end of the test.
    byRef.pbstrVal = &text.m_str;
    struct Case {
        const char* what;
        CComVariant code;
        HRESULT hr;
    };
    // The second row fails after the text argument has been accepted, so the cleanup of a
    // half-converted argument list is exercised too.
    const Case cases[] = {
        {"member fails", CComVariant(E_FAIL), E_FAIL},
        {"later argument mismatches", CComVariant(L"not a number"), DISP_E_TYPEMISMATCH},
        {"member succeeds", CComVariant(LONG{0}), S_OK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.hr, Call(L"Keep", DISPATCH_METHOD, {byRef, c.code}).hr) << c.what;
        // Reading the characters again after each call would touch freed memory if the call had
        // released the string.
        EXPECT_EQ(text, std::wstring_view(L"mine")) << c.what;
    }
}

TEST_F(Dispatch, ArgumentErrors) {
    struct Case {
        const char* what;
        const wchar_t* name;
        WORD flags;
        std::vector<CComVariant> args;
        HRESULT hr;
        UINT argErr;  // 12345: not set
    };
    CComPtr<IUnknown> noBase;
    ASSERT_EQ(S_OK, (ke::atl::CreateObject<CScript, IUnknown>(noBase)));
    // A wrong argument count or call kind is reported without an argument index, so argErr keeps
    // 12345. A conversion failure gives the reversed index, which for the second of three
    // parameters is 3 - 1 - 1 = 1.
    const std::vector<Case> cases = {
        {"too few", L"Add", DISPATCH_METHOD, {CComVariant(LONG{1})}, DISP_E_BADPARAMCOUNT, 12345},
        {"too many",
         L"Name",
         DISPATCH_PROPERTYGET,
         {CComVariant(LONG{1})},
         DISP_E_BADPARAMCOUNT,
         12345},
        // rgvarg is reversed: the first parameter of three sits at index 2.
        {"text for a number",
         L"Add",
         DISPATCH_METHOD,
         {CComVariant(L"abc"), CComVariant(1.0), CComVariant(1.0)},
         DISP_E_TYPEMISMATCH,
         2},
        {"second parameter",
         L"Add",
         DISPATCH_METHOD,
         {CComVariant(LONG{1}), CComVariant(L"x"), CComVariant(1.0)},
         DISP_E_TYPEMISMATCH,
         1},
        {"number for an interface",
         L"PingOf",
         DISPATCH_METHOD,
         {CComVariant(LONG{1})},
         DISP_E_TYPEMISMATCH,
         0},
        {"array expected",
         L"SumBytes",
         DISPATCH_METHOD,
         {CComVariant(LONG{1})},
         DISP_E_TYPEMISMATCH,
         0},
        {"method called as a property put",
         L"Add",
         DISPATCH_PROPERTYPUT,
         {CComVariant(LONG{1}), CComVariant(1.0), CComVariant(1.0)},
         DISP_E_MEMBERNOTFOUND,
         12345},
        {"get-only property put",
         L"Item",
         DISPATCH_PROPERTYPUT,
         {CComVariant(LONG{1}), CComVariant(L"x")},
         DISP_E_MEMBERNOTFOUND,
         12345},
        {"property get called as method only",
         L"Name",
         DISPATCH_METHOD,
         {},
         DISP_E_MEMBERNOTFOUND,
         12345},
    };
    for (const Case& c : cases) {
        CallResult r = Call(c.name, c.flags, c.args);
        EXPECT_EQ(c.hr, r.hr) << c.what;
        EXPECT_EQ(c.argErr, r.argErr) << c.what;
        // Whatever the reason for the failure, the result must stay empty so that a caller finds
        // nothing in it to use or free.
        EXPECT_EQ(VT_EMPTY, r.value.vt) << c.what;
    }

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, m_disp->Invoke(4711, GUID_NULL, 0, DISPATCH_METHOD, &none,
                                                    nullptr, nullptr, nullptr));
    // DISPID 1 is a valid property, so the refusal comes from the interface argument, which is
    // reserved and has to be GUID_NULL.
    EXPECT_EQ(DISP_E_UNKNOWNINTERFACE, m_disp->Invoke(1, IID_IDispatch, 0, DISPATCH_PROPERTYGET,
                                                      &none, nullptr, nullptr, nullptr));
    // A put without the named argument DISPID_PROPERTYPUT.
    CComVariant value(L"x");
    DISPPARAMS unnamed{&value, nullptr, 1, 0};
    EXPECT_EQ(DISP_E_PARAMNOTFOUND, m_disp->Invoke(Id(L"Name"), GUID_NULL, 0, DISPATCH_PROPERTYPUT,
                                                   &unnamed, nullptr, nullptr, nullptr));
}

TEST_F(Dispatch, FailingMethodReportsExcepInfoFromTheErrorInformation) {
    // The top bit is set, which makes this a failure code. The cast is needed because the literal
    // is unsigned while HRESULT is signed.
    const HRESULT code = static_cast<HRESULT>(0x840E0002u);
    // Not initialized here, so the checks and the frees below rely on Invoke filling the fields
    // they read.
    EXCEPINFO info;
    CallResult r = Call(L"Fail", DISPATCH_METHOD, {CComVariant(code)}, &info);
    EXPECT_EQ(DISP_E_EXCEPTION, r.hr);
    EXPECT_EQ(code, info.scode);
    // EXCEPINFO carries its error in either wCode or scode; with scode in use the other has to be
    // 0.
    EXPECT_EQ(0, info.wCode);
    EXPECT_STREQ(L"it failed", info.bstrDescription);
    EXPECT_STREQ(L"CScript", info.bstrSource);
    // The strings now belong to the caller. SysFreeString accepts null, so a field without text
    // needs no test.
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);

    // Without EXCEPINFO the method's own code comes back and the error information stays.
    r = Call(L"Fail", DISPATCH_METHOD, {CComVariant(code)});
    EXPECT_EQ(code, r.hr);
    CComPtr<IErrorInfo> left;
    // Returns S_OK when error information is waiting and S_FALSE when there is none. Fetching it
    // also clears it for this thread, so nothing is left for a later test.
    EXPECT_EQ(S_OK, GetErrorInfo(0, &left));
    CComBSTR description;
    ASSERT_TRUE(left);
    left->GetDescription(&description);
    EXPECT_EQ(description, std::wstring_view(L"it failed"));
}

}  // namespace
