/*
 * Checks the BSTR functions, the comparison of two BSTRs and the task allocator through their
 * observable results. A BSTR carries its byte length in front of the characters and a zero
 * character behind them, and the tests read both ends directly. Most strings are held by a Bstr
 * that frees them; where reallocation may change the pointer, a plain BSTR is used and freed by
 * hand. The expected byte counts assume an OLECHAR of 4 bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "tests/com/test_objects.h"

namespace ke::test {
namespace {

TEST(Bstr, LengthPrefixSitsBeforeTheAlignedCharacters) {
    Bstr b(SysAllocString(L"abc"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.get()) % alignof(OLECHAR), 0u);
    UINT prefix = 0;
    // The prefix holds bytes, not characters, and leaves out the terminator: 3 characters of 4
    // bytes give 12.
    std::memcpy(&prefix, reinterpret_cast<const char*>(b.get()) - 4, 4);
    EXPECT_EQ(prefix, 3 * sizeof(OLECHAR));
    EXPECT_EQ(SysStringLen(b.get()), 3u);
    EXPECT_EQ(SysStringByteLen(b.get()), 3 * sizeof(OLECHAR));
    EXPECT_EQ(b.get()[3], L'\0');
}

TEST(Bstr, NullIsAValidEmptyValueAndDiffersFromAnEmptyString) {
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
    // A null source gives null, while an empty source below gives a real allocation with length 0.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);

    Bstr empty(SysAllocString(L""));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty.get()), 0u);
    EXPECT_EQ(empty.get()[0], L'\0');
}

TEST(Bstr, EmbeddedZerosSurvive) {
    const OLECHAR text[] = {L'a', 0, L'b', 0, L'c'};
    Bstr b(SysAllocStringLen(text, 5));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b.get()), 5u);
    EXPECT_EQ(Text(b.get()), std::wstring(text, 5));
    EXPECT_EQ(b.get()[5], L'\0');
}

TEST(Bstr, AllocationWithoutSourceGivesZeroedTerminatedStorage) {
    Bstr chars(SysAllocStringLen(nullptr, 4));
    ASSERT_NE(chars, nullptr);
    EXPECT_EQ(SysStringLen(chars.get()), 4u);
    EXPECT_EQ(chars.get()[4], L'\0');

    Bstr bytes(SysAllocStringByteLen(nullptr, 7));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(SysStringByteLen(bytes.get()), 7u);
    // An odd byte length still ends in a whole zero character.
    const char* raw = reinterpret_cast<const char*>(bytes.get());
    // The terminator takes 4 bytes and starts right behind the data, so bytes 7 to 10 must be
    // zero.
    for (int i = 7; i < 7 + static_cast<int>(sizeof(OLECHAR)); ++i)
        EXPECT_EQ(raw[i], 0);
}

TEST(Bstr, ByteLengthStringsKeepTheirBytes) {
    Bstr b(SysAllocStringByteLen("hello", 5));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringByteLen(b.get()), 5u);
    EXPECT_EQ(SysStringLen(b.get()), 1u);  // 5 bytes hold one whole 4-byte character
    // The sixth byte compared is the literal's own terminator, so this also checks the zero behind
    // the data.
    EXPECT_EQ(std::memcmp(b.get(), "hello", 6), 0);
}

TEST(Bstr, LengthsBeyondThe32BitPrefixAreRefused) {
    // 0x40000000 characters of 4 bytes make 2^32 bytes, one more than the prefix can hold;
    // unchecked, the size would wrap to 0.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x40000000u), nullptr);
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(Bstr, ReallocationReplacesAndFreesTheOldString) {
    BSTR b = SysAllocString(L"first");
    ASSERT_TRUE(SysReAllocString(&b, L"second one"));
    EXPECT_EQ(Text(b), L"second one");

    // The source may be the string being replaced.
    ASSERT_TRUE(SysReAllocStringLen(&b, b + 7, 3));
    // In "second one" the tail starts at index 7, inside the block being replaced, so it has to be
    // copied before that block is freed.
    EXPECT_EQ(Text(b), L"one");

    // Without a source the old text is kept as far as it reaches, the rest is zero.
    ASSERT_TRUE(SysReAllocStringLen(&b, nullptr, 5));
    EXPECT_EQ(Text(b), std::wstring(L"one\0\0", 5));

    // Unlike SysAllocString, a null source here leaves an empty string, not a null one.
    ASSERT_TRUE(SysReAllocString(&b, nullptr));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 0u);
    SysFreeString(b);

    EXPECT_FALSE(SysReAllocString(nullptr, L"x"));
    // A null string in the slot is fine and acts as a first allocation; a null address of the slot
    // is refused.
    BSTR fromNull = nullptr;
    ASSERT_TRUE(SysReAllocString(&fromNull, L"x"));
    EXPECT_EQ(Text(fromNull), L"x");
    SysFreeString(fromNull);
}

TEST(Bstr, ComparisonIsOrdinalAndCaseSensitiveWithNullAsEmpty) {
    struct Case {
        std::wstring a, b;
        HRESULT expected;
    };
    // Code unit values decide the order: U+00E4 is 228 and 'z' is 122, so the umlaut sorts last.
    // With an embedded zero the comparison runs on to the stored length.
    const Case cases[] = {
        {L"abc", L"abc", VARCMP_EQ},
        {L"ProductConfiguration", L"productconfiguration", VARCMP_LT},  // 'P' < 'p'
        {L"B", L"a", VARCMP_LT},     // code units, not dictionary order
        {L"ab", L"abc", VARCMP_LT},  // a prefix sorts first
        {L"b", L"abc", VARCMP_GT},
        {std::wstring(L"a\0b", 3), std::wstring(L"a\0c", 3), VARCMP_LT},  // past a zero
        {std::wstring(L"a\0", 2), L"a", VARCMP_GT},
        {L"\u00E4", L"z", VARCMP_GT},
    };
    for (const Case& c : cases) {
        const Bstr a = MakeBstr(c.a), b = MakeBstr(c.b);
        EXPECT_EQ(VarBstrCmp(a.get(), b.get(), LOCALE_USER_DEFAULT, 0), c.expected);
        // Swapping the arguments must turn less into greater and leave equal alone, so each row
        // tests both directions.
        const HRESULT mirrored = c.expected == VARCMP_EQ   ? VARCMP_EQ
                                 : c.expected == VARCMP_LT ? VARCMP_GT
                                                           : VARCMP_LT;
        EXPECT_EQ(VarBstrCmp(b.get(), a.get(), LOCALE_USER_DEFAULT, 0), mirrored);
    }
    const Bstr empty = MakeBstr(L""), x = MakeBstr(L"x");
    EXPECT_EQ(VarBstrCmp(nullptr, empty.get(), LOCALE_USER_DEFAULT, 0), VARCMP_EQ);
    EXPECT_EQ(VarBstrCmp(nullptr, nullptr, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);
    EXPECT_EQ(VarBstrCmp(nullptr, x.get(), LOCALE_USER_DEFAULT, 0), VARCMP_LT);
    // Flag value 1 is refused even though both arguments are the same string.
    EXPECT_EQ(VarBstrCmp(x.get(), x.get(), LOCALE_USER_DEFAULT, 1), E_INVALIDARG);
}

TEST(TaskMemory, FollowsMallocReallocFreeWithAValidZeroByteBlock) {
    void* zero = CoTaskMemAlloc(0);
    EXPECT_NE(zero, nullptr);
    CoTaskMemFree(zero);

    auto* p = static_cast<char*>(CoTaskMemRealloc(nullptr, 4));
    ASSERT_NE(p, nullptr);
    // Four bytes include the terminator, so the text can still be read as a string after the block
    // has moved.
    std::memcpy(p, "abc", 4);
    p = static_cast<char*>(CoTaskMemRealloc(p, 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "abc");
    // The block is gone after this call, so p must not be used or freed again.
    EXPECT_EQ(CoTaskMemRealloc(p, 0), nullptr);  // frees
    CoTaskMemFree(nullptr);
}

}  // namespace
}  // namespace ke::test
