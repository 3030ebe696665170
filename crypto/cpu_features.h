// Processor features that select the accelerated paths of the digests and the arithmetic.
#pragma once

namespace ke::crypto::detail {

struct CpuFeatures {
    bool ssse3 = false;
    bool sse41 = false;
    bool pclmul = false;
    bool sha = false;
    bool avx2 = false;  // with the operating system saving the YMM state
};

// Detected once, on first use (cpuid).
const CpuFeatures& DetectedCpu();

// A process-wide switch that sends every primitive down its portable path, so that tests check
// both paths on the same machine. Off by default.
void SetPortableOnly(bool on);
bool PortableOnly();

inline bool UseShaExtensions() {
    return !PortableOnly() && DetectedCpu().sha && DetectedCpu().sse41 && DetectedCpu().ssse3;
}
inline bool UseClmul() {
    return !PortableOnly() && DetectedCpu().pclmul && DetectedCpu().sse41;
}
inline bool UseAvx2() {
    return !PortableOnly() && DetectedCpu().avx2;
}

}  // namespace ke::crypto::detail
