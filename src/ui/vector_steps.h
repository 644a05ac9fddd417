#pragma once

// What the pixel loops drawn with every video frame may use of the processor. The build
// stays within SSE2, which every 64-bit x86 processor has; where the processor also has
// AVX2, checked when the program runs, steps of their own go twice as wide.

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZYKVORN_SSE2
#endif

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define ZYKVORN_HAS_AVX2_STEPS
// Lambdas do not take a function's target, so such steps are functions of their own.
#define ZYKVORN_AVX2 __attribute__((target("avx2")))

namespace VectorSteps {
inline bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
} // namespace VectorSteps
#endif
