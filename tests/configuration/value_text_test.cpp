// One table for the text forms of typed values: what each getter makes of a text, and what each
// setter writes and reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "tests/configuration/config_fixture.h"

namespace ke::test {
namespace {

// Checks the conversion between an element's text and its typed values in both directions. The
// fixture opens a document with the single element V and holds a reading and a writing interface
// to it, which the three tests share. Reading runs from a table: a row's text is put into V, its
// getter is called, and the status and value are compared with the row. Writing goes through the
// setters, whose stored text is compared before values are read back. The last test checks how a
// double appears in the log.
enum class Getter { Long, Double, Boolean, Bytes };

// The alternative held by expected must be the type its getter returns, because the test fetches
// it with std::get, which throws on any other alternative.
struct ReadCase {
    Getter getter;
    const wchar_t* text;
    // The value read, or std::monostate for a text the getter refuses (0x840E0706).
    std::variant<std::monostate, LONG, double, VARIANT_BOOL, std::vector<std::uint8_t>> expected;
};

// An empty {} holds std::monostate, the refusal. Long wants the whole text, apart from surrounding
// white space, to be one decimal number within 32 bits, so 2147483647 is read and 2147483648
// refused. Double is looser: it stops at the second point of 1.5.6, takes d as an exponent letter
// and reads the empty text as 0, yet a comma or a trailing newline is refused.
const ReadCase kReadCases[] = {
    {Getter::Long, L"42", LONG{42}},
    {Getter::Long, L"  -17\t", LONG{-17}},
    {Getter::Long, L"\n+5\n", LONG{5}},
    {Getter::Long, L"2147483647", LONG{2147483647}},
    {Getter::Long, L"-2147483648", LONG{-2147483647 - 1}},
    {Getter::Long, L"2147483648", {}},
    {Getter::Long, L"-2147483649", {}},
    {Getter::Long, L"1.5", {}},
    {Getter::Long, L"1 2", {}},
    {Getter::Long, L"", {}},
    {Getter::Long, L"-", {}},
    {Getter::Long, L"0x10", {}},
    {Getter::Double, L"", 0.0},
    {Getter::Double, L"1d2", 100.0},
    {Getter::Double, L"1.5.6", 1.5},
    {Getter::Double, L" -2.5E-1", -0.25},
    {Getter::Double, L".5", 0.5},
    {Getter::Double, L"7e", 7.0},
    {Getter::Double, L"+-3", 0.0},
    {Getter::Double, L"1e999", HUGE_VAL},
    {Getter::Double, L"1,5", {}},
    {Getter::Double, L"abc", {}},
    {Getter::Double, L"1.0\n", {}},
    {Getter::Boolean, L"TRUE", VARIANT_BOOL{VARIANT_TRUE}},
    {Getter::Boolean, L"False", VARIANT_BOOL{VARIANT_FALSE}},
    {Getter::Boolean, L"1", VARIANT_BOOL{VARIANT_TRUE}},
    {Getter::Boolean, L"0", VARIANT_BOOL{VARIANT_FALSE}},
    {Getter::Boolean, L" true", {}},
    {Getter::Boolean, L"yes", {}},
    {Getter::Bytes, L"0A1b", std::vector<std::uint8_t>{0x0A, 0x1B}},
    {Getter::Bytes, L"00ff", std::vector<std::uint8_t>{0x00, 0xFF}},
    {Getter::Bytes, L"abc", {}},
    {Getter::Bytes, L"", {}},
    {Getter::Bytes, L"0x10", {}},
};

class ValueTextTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        config = Open("<Root><V/></Root>");
        modify = Modify(config);
    }
    // Sets the element's text directly (SetString refuses the empty text).
    void SetText(const wchar_t* text) {
        if (*text) {
            ASSERT_EQ(modify->SetString(CComBSTR(L"V"), CComBSTR(text)), S_OK);
        } else {
            // The empty text is reached by replacing V with a new element that has none.
            ASSERT_EQ(Modify(config)->RemoveNode(CComBSTR(L"V")), S_OK);
            CComPtr<IKeConfiguration> added;
            ASSERT_EQ(modify->AddNode(CComBSTR(L""), CComBSTR(L"V"), &added.p), S_OK);
        }
    }
    CComPtr<IKeConfiguration> config;
    CComPtr<IKeConfigurationModify> modify;
};

TEST_F(ValueTextTest, GettersReadTheirTextForms) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(win32::WideToUtf8(c.text));
        SetText(c.text);
        CComBSTR path(L"V");
        // Starts as a failure, so a getter without a case here could not pass either check below.
        HRESULT hr = E_FAIL;
        switch (c.getter) {
            case Getter::Long: {
                // No Long row expects 99, so a getter that reports success without writing its
                // result is noticed.
                LONG v = 99;
                hr = config->GetLong(path, &v);
                if (SUCCEEDED(hr)) {
                    EXPECT_EQ(v, std::get<LONG>(c.expected));
                }
                break;
            }
            case Getter::Double: {
                double v = 99;
                hr = config->GetDouble(path, &v);
                if (SUCCEEDED(hr)) {
                    EXPECT_DOUBLE_EQ(v, std::get<double>(c.expected));
                }
                break;
            }
            case Getter::Boolean: {
                VARIANT_BOOL v = 99;
                hr = config->GetBoolean(path, &v);
                if (SUCCEEDED(hr)) {
                    EXPECT_EQ(v, std::get<VARIANT_BOOL>(c.expected));
                }
                break;
            }
            case Getter::Bytes: {
                SAFEARRAY* raw = nullptr;
                hr = config->GetBytes(path, &raw);
                SafeArrayPtr array(raw);
                if (SUCCEEDED(hr)) {
                    EXPECT_TRUE(IsVectorOf(raw, VT_UI1));
                    EXPECT_EQ(*ReadBytes(raw), std::get<std::vector<std::uint8_t>>(c.expected));
                }
                break;
            }
        }
        // Exact codes are compared: another success code such as S_FALSE would pass SUCCEEDED
        // above but fail here.
        if (std::holds_alternative<std::monostate>(c.expected))
            EXPECT_EQ(hr, KE_E_CONFIG_CONVERSION_FAILED);
        else
            EXPECT_EQ(hr, S_OK);
    }
}

TEST_F(ValueTextTest, SettersWriteTheirTextFormsAndReadBack) {
    ASSERT_EQ(modify->SetLong(CComBSTR(L"V"), -17), S_OK);
    EXPECT_EQ(Text(config, L"V"), "-17");
    LONG n = 0;
    EXPECT_EQ(config->GetLong(CComBSTR(L"V"), &n), S_OK);
    EXPECT_EQ(n, -17);

    ASSERT_EQ(modify->SetDouble(CComBSTR(L"V"), 0.1), S_OK);
    // Fixed notation with six decimals, also for the large value below, which gets no exponent.
    EXPECT_EQ(Text(config, L"V"), "0.100000");
    ASSERT_EQ(modify->SetDouble(CComBSTR(L"V"), -2.5e10), S_OK);
    EXPECT_EQ(Text(config, L"V"), "-25000000000.000000");
    double d = 0;
    EXPECT_EQ(config->GetDouble(CComBSTR(L"V"), &d), S_OK);
    EXPECT_EQ(d, -2.5e10);

    ASSERT_EQ(modify->SetBoolean(CComBSTR(L"V"), VARIANT_TRUE), S_OK);
    EXPECT_EQ(Text(config, L"V"), "True");
    ASSERT_EQ(modify->SetBoolean(CComBSTR(L"V"), 5), S_OK);  // any non-zero value
    EXPECT_EQ(Text(config, L"V"), "True");
    ASSERT_EQ(modify->SetBoolean(CComBSTR(L"V"), VARIANT_FALSE), S_OK);
    // Starts as the opposite of the expected value, so only a real write by GetBoolean can pass.
    VARIANT_BOOL b = VARIANT_TRUE;
    EXPECT_EQ(config->GetBoolean(CComBSTR(L"V"), &b), S_OK);
    EXPECT_EQ(b, VARIANT_FALSE);

    SafeArrayPtr bytes = MakeByteArray({0x0A, 0xFF});
    ASSERT_EQ(modify->SetBytes(CComBSTR(L"V"), ArrayArg(bytes)), S_OK);
    EXPECT_EQ(Text(config, L"V"), "0aff");
    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(config->GetBytes(CComBSTR(L"V"), &raw), S_OK);
    SafeArrayPtr back(raw);
    EXPECT_EQ(*ReadBytes(raw), (std::vector<std::uint8_t>{0x0A, 0xFF}));
}

TEST_F(ValueTextTest, DoubleLogLinesShowSixSignificantDigits) {
    for (const auto& [text, shown] :
         {std::pair{L"1", "1."}, {L"1.5", "1.5"}, {L"123456789", "1.23457e+08"}}) {
        SetText(text);
        double d = 0;
        ASSERT_EQ(config->GetDouble(CComBSTR(L"V"), &d), S_OK);
        // The log line of GetDouble must still be the last one, so no other logged call may come
        // between. The closing > pins the end of the number: 1.00000 would not match 1. here.
        EXPECT_NE(log.Lines().back().find(std::string("Result<") + shown + ">"), std::string::npos)
            << log.Lines().back();
    }
}

}  // namespace
}  // namespace ke::test
