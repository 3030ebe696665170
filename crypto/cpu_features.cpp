/*
 * Queries cpuid for the instruction sets that the accelerated paths need and caches the answer for
 * the life of the process. A separate atomic switch can be flipped at run time, and it leaves the
 * cached features untouched.
 */
#include "crypto/cpu_features.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace ke::crypto::detail {

namespace {

std::atomic<bool> g_portableOnly{false};

CpuFeatures Detect() {
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return f;
    }
    f.ssse3 = (ecx & (1u << 9)) != 0;
    f.sse41 = (ecx & (1u << 19)) != 0;
    f.pclmul = (ecx & (1u << 1)) != 0;
    const bool osxsave = (ecx & (1u << 27)) != 0;
    const bool avx = (ecx & (1u << 28)) != 0;
    bool ymmSaved = false;
    if (osxsave && avx) {
        unsigned lo = 0, hi = 0;
        // xgetbv faults unless the system has enabled it, which the osxsave bit reports, so that
        // test must come first.
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        ymmSaved = (lo & 0x6u) == 0x6u;  // XMM and YMM state
    }
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
        f.sha = (ebx & (1u << 29)) != 0;
        f.avx2 = ymmSaved && (ebx & (1u << 5)) != 0;
    }
#endif
    return f;
}

}  // namespace

const CpuFeatures& DetectedCpu() {
    static const CpuFeatures features = Detect();
    return features;
}

void SetPortableOnly(bool on) {
    // Relaxed order is enough: the flag publishes no other data.
    g_portableOnly.store(on, std::memory_order_relaxed);
}

bool PortableOnly() {
    return g_portableOnly.load(std::memory_order_relaxed);
}

}  // namespace ke::crypto::detail
