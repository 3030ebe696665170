// Two switches by which tests watch and steer the stand-in, read from the environment on
// every call. They exist only in the library that test builds make for the tests
// (test_hooks.cpp); the installed one does nothing here (no_test_hooks.cpp).
//   KE_HESK_TRACE=<file>   appends one line per call the library receives (its name and its
//                          arguments, tab-separated), so a test sees the order of the calls;
//   KE_HESK_FAIL=<names>   comma-separated call names (Initialize, Uninitialize, OpenLog,
//                          CreateInstance, DllGetClassObject) that fail with E_FAIL.
#pragma once

#include <string_view>

namespace hesk {

void TraceCall(std::string_view line) noexcept;
bool ShouldFail(std::string_view call) noexcept;

}  // namespace hesk
