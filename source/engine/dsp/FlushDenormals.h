#pragma once

#include <cstdint>

namespace quillwort
{
/** Flushes subnormal floats to zero for a scope, restoring the previous mode: FTZ and DAZ in
    the MXCSR on x86, FZ in the FPCR on arm64 (which covers inputs and results alike). Results
    near the subnormal range then agree between the two. Elsewhere it does nothing. */
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept;
    ~ScopedFlushDenormals() noexcept;
    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
    std::uint64_t previous = 0;
};
} // namespace quillwort
