#pragma once

// Forced inlining for the kernel's small vector helpers: without it the compilers keep some of
// them out of line inside the fused loop, which costs a call per lane operation.
#if defined(_MSC_VER) && ! defined(__clang__)
#define GALLIVANT_INLINE __forceinline
#else
#define GALLIVANT_INLINE inline __attribute__ ((always_inline))
#endif

// Kept out of line: rare paths that would otherwise crowd the fused loop's registers.
#if defined(_MSC_VER) && ! defined(__clang__)
#define GALLIVANT_NOINLINE __declspec (noinline)
#else
#define GALLIVANT_NOINLINE __attribute__ ((noinline))
#endif
