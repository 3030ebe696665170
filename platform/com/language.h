// The language the public headers are written in, checked first by every one of them, so that
// an older standard gets this one clear message instead of errors deep inside.
#pragma once

#if !defined(__cplusplus) || __cplusplus < 202002L
#error "The ke_framework headers need C++20 or later (for example -std=c++20)."
#endif
