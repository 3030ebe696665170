// The SHA-256 text handed out as a BSTR.
#include "crypto/sha256_text.h"
#include "platform/com/hresult.h"
#include "platform/com/runtime.h"

#include <gtest/gtest.h>

namespace ke::crypto::test {
namespace {

// Checks that Sha256HexText hands out a new BSTR of 64 lower-case digits, which the caller
// releases with SysFreeString, and that a null result pointer gives E_POINTER even for empty
// input.
TEST(Sha256HexText, NewBstrOfSixtyFourDigits) {
    BSTR text = nullptr;
    ASSERT_EQ(Sha256HexText({'a', 'b', 'c'}, &text), S_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 64u);
    EXPECT_STREQ(text, L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    SysFreeString(text);
    EXPECT_EQ(Sha256HexText({}, nullptr), E_POINTER);
}

}  // namespace
}  // namespace ke::crypto::test
