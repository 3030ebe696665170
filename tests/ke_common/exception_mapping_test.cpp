/*
 * Sends many kinds of exception through the handlers that KE_CATCH_RETURN and KE_CATCH_RETURN_AS
 * put behind a noexcept method, and checks the HRESULT, the error description and the log line
 * that come out. A test hands a lambda to a small object whose Call runs it inside a function try
 * block; ke::test::Report wraps that call and gives code and description back as one comparable
 * value. Two further tests take the throwing helpers and CHrGuard without a boundary, and error
 * information reported by several threads at once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ke_common/log/diagnostic_log_client.h"
#include "ke_common/errors/error_handler.h"
#include "ke_common/errors/error_info.h"
#include "ke_common/errors/hr_guard.h"
#include "ke_common/errors/hresults.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/com_ptr.h"
#include "tests/ke_common/error_capture.h"
#include "tests/ke_common/fake_log.h"
#include "tests/support/run_threads.h"

using ke::CErrorHandler;
using ke::CHrGuard;
using ke::MakeHr;

// Empty tag type. Its name is what the log client writes as the source of a line, so renaming it
// changes the "class CBoundary" text expected below.
class CBoundary {};

namespace {

using ke::test::Reported;

// An object whose method bodies throw: the boundary is written once, as in every class.
class CThrower : public ke::CDiagnosticLogClient<CBoundary> {
public:
    // The try block spans the whole function, and its handlers return the HRESULT. Because of
    // noexcept, an exception that got past them would end the process through std::terminate.
    HRESULT Call(const std::function<void()>& body) noexcept try {
        body();
        return S_OK;
    }
    KE_CATCH_RETURN()
};

class BoundaryTest : public ::testing::Test {
protected:
    // Attaching the log already writes a construction line, which is why Run counts lines instead
    // of expecting an empty log.
    void SetUp() override { object.SetLog(&log); }
    void TearDown() override { object.GetLogWrapperObject().Detach(); }

    // HRESULT, description, and the line the boundary logged (empty when none).
    struct Outcome {
        Reported reported;
        std::string logged;
    };
    // Compares the line count before and after the call, so earlier lines are not taken for the
    // boundary's own. With one line before and one after, logged is empty; with two after, it is
    // the second. If a body caused several lines, just the last would be seen.
    Outcome Run(const std::function<void()>& body) {
        const std::size_t before = log.Lines().size();
        const Reported r = ke::test::Report([&] { return object.Call(body); });
        const auto lines = log.Lines();
        return {r, lines.size() > before ? lines.back() : std::string()};
    }

    // Declared before object so that it is destroyed after it. The log does not delete itself on
    // Release, so the reference held by object would not keep it alive.
    ke::test::FakeLog log;
    CThrower object;
};

TEST_F(BoundaryTest, MapsEachExceptionToItsCodeAndReportsOnce) {
    struct Case {
        const char* name;
        std::function<void()> body;
        HRESULT hr;
        const char* description;  // nullptr: the error information is left as it stood
    };
    const Case cases[] = {
        {"CHrException", [] { throw Zor::CHrException("x(1) : Warning: ", E_ACCESSDENIED); },
         E_ACCESSDENIED, nullptr},
        {"CQueryInterfaceException via ThrowIfNoInterface",
         [] { KE_THROW_IF_NO_INTERFACE(static_cast<IUnknown*>(nullptr), IDispatch); },
         E_NOINTERFACE, nullptr},
        {"CHrUnhandledException of the framework",
         [] { KE_THROW_UNHANDLED_IF_FALSE(false, KE_E_NO_SUBSYSTEM_ACCESS); },
         KE_E_NO_SUBSYSTEM_ACCESS,
         "Framework error: The object has not been given its subsystem access yet."},
        {"CHrUnhandledException of another facility",
         [] { throw Zor::CHrUnhandledException("", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)); },
         HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified."},
        {"CException", [] { throw Zor::CException("plain"); }, KE_E_ZOR_EXCEPTION,
         "Framework error: An unexpected framework exception occurred."},
        {"object model failure", [] { CComPtr<IUnknown>().As<IDispatch>(); }, E_POINTER,
         "Invalid pointer"},
        {"bad_alloc", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY,
         "Not enough memory resources are available to complete this operation."},
        {"out_of_range", [] { throw std::out_of_range("index 9"); }, KE_E_OUT_OF_RANGE,
         "Framework error: A value is out of range: index 9"},
        {"length_error", [] { throw std::length_error("too long"); }, KE_E_LOGIC_ERROR,
         "Framework error: A logic error occurred: too long"},
        {"runtime_error", [] { throw std::runtime_error("io"); }, KE_E_STD_EXCEPTION,
         "Framework error: An unexpected standard exception occurred."},
        {"thrown long",
         [] {
             // Assigning a failing code to the guard throws it as a plain long. The boundary does
             // not read that long as an HRESULT: E_FAIL is lost and the answer is the same as for
             // a thrown int.
             CHrGuard hr;
             hr = E_FAIL;
         },
         KE_E_UNKNOWN_EXCEPTION, "Framework error: An unknown exception occurred."},
        {"thrown int", [] { throw 5; }, KE_E_UNKNOWN_EXCEPTION,
         "Framework error: An unknown exception occurred."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = Run(c.body);
        // For these exceptions the boundary just returns the code they carry. It sets no
        // description and writes no line, since whoever raised the failure is expected to have
        // reported it.
        if (!c.description) {
            EXPECT_EQ(o.reported, (Reported{c.hr, "<none>"}));
            EXPECT_EQ(o.logged, "");
            continue;
        }
        EXPECT_EQ(o.reported, (Reported{c.hr, c.description}));
        // The code appears as a signed decimal number: E_OUTOFMEMORY, 0x8007000E, is logged as
        // -2147024882. The text after the instance number is the same description that the caller
        // receives.
        EXPECT_EQ(o.logged, "LogValue 1 32 class CBoundary " +
                                std::to_string(static_cast<LONG>(c.hr)) + " Instance: " +
                                std::to_string(object.GetInstanceNumber()) + ", " + c.description);
    }
}

// MakeHr sets the error information and KE_THROW_IF_FAILED then throws only the code. A boundary
// that wrote its own description here would replace the callee's more exact one.
TEST_F(BoundaryTest, PassesOnTheCalleesErrorInformation) {
    const Outcome o = Run([] {
        const HRESULT failed = MakeHr(KE_E_NO_SET_SUBSYSTEM_ACCESS);  // a callee reported it
        KE_THROW_IF_FAILED(failed);
    });
    EXPECT_EQ(o.reported,
              (Reported{KE_E_NO_SET_SUBSYSTEM_ACCESS,
                        "Framework error: The new object does not support receiving the "
                        "subsystem access."}));
    EXPECT_EQ(o.logged, "") << "already reported where it was raised";
}

// A method whose failures answer one code of its own.
class COwnCode : public ke::CDiagnosticLogClient<CBoundary>, public CErrorHandler<COwnCode> {
public:
    // Parameters are still in scope in the handlers of a function try block, while locals of the
    // body are not. That is what lets the macro below use name as the insert of the message.
    HRESULT Call(const char* name, const std::function<void()>& body) noexcept try {
        body();
        return S_OK;
    }
    KE_CATCH_RETURN_AS(KE_E_OUT_OF_RANGE, name)
};

// Replacing the code hides the original one from the caller: a CHrException with E_ACCESSDENIED
// comes back as KE_E_OUT_OF_RANGE, with the case name in its text. Only the first two cases keep
// their own code and description.
TEST(BoundaryWithOwnCode, KeepsOutOfMemoryAndObjectModelErrorsAndMapsTheRest) {
    COwnCode object;
    struct Case {
        const char* name;
        std::function<void()> body;
        Reported expected;
    };
    const Case cases[] = {
        {"bad_alloc",
         [] { throw std::bad_alloc(); },
         {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."}},
        {"object model failure",
         [] { CComPtr<IUnknown>().As<IDispatch>(); },
         {E_POINTER, "Invalid pointer"}},
        {"CHrException",
         [] { throw Zor::CHrException("", E_ACCESSDENIED); },
         {KE_E_OUT_OF_RANGE, "Framework error: A value is out of range: CHrException"}},
        {"runtime_error",
         [] { throw std::runtime_error("io"); },
         {KE_E_OUT_OF_RANGE, "Framework error: A value is out of range: runtime_error"}},
        {"thrown int",
         [] { throw 5; },
         {KE_E_OUT_OF_RANGE, "Framework error: A value is out of range: thrown int"}},
    };
    // No log is attached to this object, so the handlers here also run with a client that has no
    // writer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ke::test::Report([&] { return object.Call(c.name, c.body); }), c.expected);
    }
    EXPECT_EQ(object.Call("none", [] {}), S_OK);
}

// The inserts are computed in the handler: they may describe the exception in flight, and a
// failure while computing them is mapped like any other.
class CDescribedCode : public ke::CDiagnosticLogClient<CBoundary>,
                       public CErrorHandler<CDescribedCode> {
public:
    // Works only while an exception is being handled. A runtime_error gives its text, copied into
    // the returned string; for another type the pointer is null and the function itself throws,
    // which the second check of the test relies on.
    static std::string Describe() {
        const auto* e = ke::CurrentExceptionAs<std::runtime_error>();
        if (!e)
            throw std::bad_alloc();
        return e->what();
    }
    HRESULT Call(const std::function<void()>& body) noexcept try {
        body();
        return S_OK;
    }
    KE_CATCH_RETURN_AS(KE_E_OUT_OF_RANGE, Describe())
};

TEST(BoundaryWithOwnCode, InsertsDescribeTheExceptionInFlightAndTheirFailuresMapToo) {
    CDescribedCode object;
    EXPECT_EQ(ke::test::Report(
                  [&] { return object.Call([] { throw std::runtime_error("disk full"); }); }),
              (Reported{KE_E_OUT_OF_RANGE, "Framework error: A value is out of range: disk full"}));
    // The thrown int is no runtime_error, so Describe throws bad_alloc from within the handler.
    // That second exception is mapped as well, and its code wins over KE_E_OUT_OF_RANGE.
    EXPECT_EQ(ke::test::Report([&] { return object.Call([] { throw 5; }); }).hr, E_OUTOFMEMORY);
}

TEST(ThrowHelpers, ReturnNormallyOrThrowWithTheLocation) {
    // S_FALSE is a success code, so a helper that compared with S_OK instead of testing for
    // failure would throw here.
    EXPECT_NO_THROW(KE_THROW_IF_FAILED(S_FALSE));
    EXPECT_NO_THROW(KE_THROW_UNHANDLED_IF_FALSE(true, E_FAIL));
    // Only the pointer's being null counts, so the address of an int passes although it has no
    // interface at all.
    int object = 0;
    EXPECT_NO_THROW(KE_THROW_IF_NO_INTERFACE(&object, IDispatch));
    try {
        KE_THROW_IF_NO_INTERFACE(static_cast<void*>(nullptr), IDispatch);
        FAIL();
    } catch (const Zor::CQueryInterfaceException& e) {
        EXPECT_EQ(e.GetHr(), E_NOINTERFACE);
        EXPECT_EQ(*e.GetIid(), IID_IDispatch);
        // The location is the bare file name without directories, followed by the line number in
        // parentheses.
        EXPECT_THAT(e.what(), ::testing::MatchesRegex(
                                  R"(exception_mapping_test\.cpp\([0-9]+\) : Warning: )"));
    }
    // The counter shows that the macro evaluates its argument once even when it throws; otherwise
    // a call passed to it would run twice. The inner parentheses keep the comma from splitting the
    // macro argument.
    int evaluated = 0;
    EXPECT_THROW(KE_THROW_IF_FAILED((++evaluated, E_FAIL)), Zor::CHrException);
    EXPECT_EQ(evaluated, 1);
    CHrGuard guard;
    EXPECT_NO_THROW(guard = S_FALSE);
    EXPECT_EQ(static_cast<HRESULT>(guard), S_FALSE);
    try {
        // Handlers match a thrown long by its exact type, without arithmetic conversions, so
        // catching int here would miss it.
        guard = E_ABORT;
        FAIL();
    } catch (long code) {
        EXPECT_EQ(code, E_ABORT);
    }
}

TEST(ErrorInformation, IsPerThreadUnderConcurrentFirstUse) {
    // Every thread reports its own code at once; each finds its own description, and the
    // catalog path that the first uses fill is the same for all.
    constexpr int kThreads = 8;
    // Eight threads share four codes, so each code is reported by two threads while others report
    // different ones: threads 1 and 5 both use codes[1].
    const HRESULT codes[] = {KE_E_STD_EXCEPTION, KE_E_ZOR_EXCEPTION, KE_E_UNKNOWN_EXCEPTION,
                             KE_E_NO_SUBSYSTEM_ACCESS};
    // Sized before the threads start. Each thread writes only its own element, so no lock is
    // needed.
    std::vector<Reported> seen(kThreads);
    ke::test::RunThreads(kThreads, [&](int t) {
        for (int i = 0; i < 20; ++i)
            seen[t] = ke::test::Report([&] { return MakeHr(codes[t % 4]); });
    });
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[t].hr, codes[t % 4]);
        // The reference text is produced again on this thread after the others have finished, so a
        // description mixed up between threads would differ from it.
        EXPECT_EQ(seen[t].description,
                  ke::test::Report([&] { return MakeHr(codes[t % 4]); }).description);
        EXPECT_THAT(seen[t].description, ::testing::StartsWith("Framework error: "));
    }
}

}  // namespace
