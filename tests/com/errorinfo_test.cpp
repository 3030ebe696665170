/*
 * Tests the error object and the slot in which each thread keeps its current error information. An
 * object is created and filled through ICreateErrorInfo, then read through IErrorInfo.
 * SetErrorInfo stores it for the calling thread with a reference of its own, and GetErrorInfo
 * hands it out and leaves the slot empty. Publish runs the storing half of that path for the
 * tests, and TearDown clears the slot so that no error reaches the next test.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/com/test_objects.h"
#include "tests/support/run_threads.h"

namespace ke::test {
namespace {

KE_DEFINE_GUID(kSomeInterface, "12345678-9abc-def0-1234-56789abcdef0");

// Holds an interface and releases it.
template <class T>
struct Ref {
    T* p = nullptr;
    ~Ref() {
        if (p != nullptr)
            p->Release();
    }
    // Call this on an empty Ref only: the callee overwrites p, and a reference already held there
    // would be lost.
    T** out() { return &p; }
};

class ErrorInfoTest : public testing::Test {
protected:
    // This clears the slot of the thread that runs the test; other threads have their own.
    void TearDown() override { SetErrorInfo(0, nullptr); }

    // A filled error object, published as the thread's error information.
    static void Publish(const wchar_t* description) {
        // Both Refs release when Publish returns, so from then on the slot's reference alone keeps
        // the object alive. A failed ASSERT leaves only Publish, not the test that called it.
        Ref<ICreateErrorInfo> create;
        ASSERT_EQ(CreateErrorInfo(create.out()), S_OK);
        create.p->SetDescription(const_cast<LPOLESTR>(description));
        Ref<IErrorInfo> info;
        ASSERT_EQ(create.p->QueryInterface(info.out()), S_OK);
        ASSERT_EQ(SetErrorInfo(0, info.p), S_OK);
    }

    static std::wstring Description(IErrorInfo* info) {
        BSTR text = nullptr;
        info->GetDescription(&text);
        // The getter returns a string the caller must free. owner does so after the return value
        // has been copied from it.
        Bstr owner(text);
        return Text(text);
    }
};

TEST_F(ErrorInfoTest, TheObjectKeepsWhatWasSet) {
    Ref<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.out()), S_OK);
    Ref<IErrorInfo> info;
    ASSERT_EQ(create.p->QueryInterface(info.out()), S_OK);

    // Nothing set yet: null texts, GUID_NULL, context 0.
    BSTR text = reinterpret_cast<BSTR>(1);
    // text starts as a non-null marker, which shows that a missing source is written as null
    // rather than left alone.
    ASSERT_EQ(info.p->GetSource(&text), S_OK);
    EXPECT_EQ(text, nullptr);
    GUID guid{1, 2, 3, {}};
    ASSERT_EQ(info.p->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, GUID_NULL);

    create.p->SetGUID(kSomeInterface);
    create.p->SetSource(const_cast<LPOLESTR>(L"Module.Object"));
    create.p->SetDescription(const_cast<LPOLESTR>(L"It failed."));
    create.p->SetHelpFile(const_cast<LPOLESTR>(L"help.chm"));
    create.p->SetHelpContext(77);

    // Member function pointers let one loop run the same checks on the three text getters.
    struct {
        HRESULT (STDMETHODCALLTYPE IErrorInfo::*get)(BSTR*);
        const wchar_t* expected;
    } const texts[] = {{&IErrorInfo::GetSource, L"Module.Object"},
                       {&IErrorInfo::GetDescription, L"It failed."},
                       {&IErrorInfo::GetHelpFile, L"help.chm"}};
    for (const auto& t : texts) {
        BSTR value = nullptr;
        ASSERT_EQ((info.p->*t.get)(&value), S_OK);
        Bstr owner(value);
        EXPECT_EQ(Text(value), t.expected);
        // A null output gives E_INVALIDARG here, while QueryInterface answers a null output with
        // E_POINTER.
        EXPECT_EQ((info.p->*t.get)(nullptr), E_INVALIDARG);
    }
    ASSERT_EQ(info.p->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, kSomeInterface);
    DWORD context = 0;
    ASSERT_EQ(info.p->GetHelpContext(&context), S_OK);
    EXPECT_EQ(context, 77u);

    // Setting a null text clears it.
    create.p->SetSource(nullptr);
    ASSERT_EQ(info.p->GetSource(&text), S_OK);
    EXPECT_EQ(text, nullptr);
}

TEST_F(ErrorInfoTest, QueryInterfaceKeepsOneIdentity) {
    Ref<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.out()), S_OK);
    Ref<IErrorInfo> info;
    ASSERT_EQ(create.p->QueryInterface(info.out()), S_OK);
    Ref<IUnknown> fromCreate, fromInfo;
    ASSERT_EQ(create.p->QueryInterface(fromCreate.out()), S_OK);
    ASSERT_EQ(info.p->QueryInterface(fromInfo.out()), S_OK);
    // COM compares objects by their IUnknown pointer, so both interfaces of one object must lead
    // to the same one.
    EXPECT_EQ(fromCreate.p, fromInfo.p);
    Ref<ICreateErrorInfo> back;
    ASSERT_EQ(info.p->QueryInterface(back.out()), S_OK);
    EXPECT_EQ(back.p, create.p);

    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(info.p->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
    // A failed query must also clear the output, so that a caller cannot use a stale pointer.
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(info.p->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ErrorInfoTest, GetErrorInfoHandsTheObjectOverOnce) {
    Publish(L"first");
    Ref<IErrorInfo> taken;
    // The slot's reference passes to taken, so nothing is added, and the next call finds the slot
    // empty and returns S_FALSE.
    ASSERT_EQ(GetErrorInfo(0, taken.out()), S_OK);
    ASSERT_NE(taken.p, nullptr);
    EXPECT_EQ(Description(taken.p), L"first");

    IErrorInfo* again = reinterpret_cast<IErrorInfo*>(1);
    EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
    EXPECT_EQ(again, nullptr);
}

TEST_F(ErrorInfoTest, SettingReplacesAndNullClears) {
    Publish(L"first");
    Publish(L"second");  // the first object is released (the sanitizer checks)
    Ref<IErrorInfo> taken;
    ASSERT_EQ(GetErrorInfo(0, taken.out()), S_OK);
    EXPECT_EQ(Description(taken.p), L"second");

    Publish(L"third");
    ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);
    IErrorInfo* none = nullptr;
    // S_FALSE is a success code, so a caller has to compare with S_OK or check the pointer to
    // learn whether there was an error object.
    EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE);
}

TEST_F(ErrorInfoTest, TheSlotHoldsItsOwnReference) {
    Ref<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.out()), S_OK);
    Ref<IErrorInfo> info;
    ASSERT_EQ(create.p->QueryInterface(info.out()), S_OK);  // two references
    ASSERT_EQ(SetErrorInfo(0, info.p), S_OK);
    // AddRef returns the new count: create, info and the slot hold three, and this call makes
    // four. Once the slot is cleared, the same call gives three.
    EXPECT_EQ(info.p->AddRef(), 4u);
    info.p->Release();
    ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);
    EXPECT_EQ(info.p->AddRef(), 3u);
    info.p->Release();
}

TEST_F(ErrorInfoTest, ReservedArgumentsAndNullOutputsAreRefused) {
    EXPECT_EQ(CreateErrorInfo(nullptr), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
    IErrorInfo* out = nullptr;
    // The first argument is reserved and must be 0, even when the output is valid.
    EXPECT_EQ(GetErrorInfo(1, &out), E_INVALIDARG);
    EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
}

TEST_F(ErrorInfoTest, EachThreadHasItsOwnSlot) {
    Publish(L"main thread");
    HRESULT seenByOther = S_OK;
    std::thread other([&] {
        IErrorInfo* info = nullptr;
        // The main thread has published already, yet this thread's slot is still empty. The result
        // is checked after the join, when no other thread writes it.
        seenByOther = GetErrorInfo(0, &info);
        // An object left behind at thread end is released with the thread.
        Publish(L"left behind");
    });
    other.join();
    EXPECT_EQ(seenByOther, S_FALSE);

    Ref<IErrorInfo> mine;
    ASSERT_EQ(GetErrorInfo(0, mine.out()), S_OK);
    // What the other thread published did not replace the object in this thread's slot.
    EXPECT_EQ(Description(mine.p), L"main thread");
}

TEST_F(ErrorInfoTest, OneObjectIsUsableFromManyThreads) {
    Ref<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.out()), S_OK);
    Ref<IErrorInfo> info;
    ASSERT_EQ(create.p->QueryInterface(info.out()), S_OK);
    // Eight threads share one object and mix reference counting, writing, reading and publishing.
    RunThreads(8, [&](int t) {
        const std::wstring mine = L"writer " + std::to_wstring(t);
        for (int i = 0; i < 500; ++i) {
            info.p->AddRef();
            create.p->SetDescription(const_cast<LPOLESTR>(mine.c_str()));
            BSTR text = nullptr;
            info.p->GetDescription(&text);
            // Another thread may have written in between, so only the common start can be checked;
            // a torn text or a freed string would break it.
            EXPECT_EQ(Text(text).rfind(L"writer ", 0), 0u);
            SysFreeString(text);
            // Setting and clearing touch this thread's slot alone, but both change the shared
            // reference count.
            SetErrorInfo(0, info.p);
            SetErrorInfo(0, nullptr);
            info.p->Release();
        }
    });
    // Back to the two references this test holds: the last Release below frees it.
    EXPECT_EQ(info.p->AddRef(), 3u);
    info.p->Release();
}

}  // namespace
}  // namespace ke::test
