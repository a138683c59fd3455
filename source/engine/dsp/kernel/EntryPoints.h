#pragma once

// The kernel's entry points (declared in Engine.h) for one instruction set: each unit
// includes its lane header, the kernel's headers and this one, then names its instruction set.

#define GALLIVANT_KERNEL_ENTRY_POINTS(InstructionSet)                                                                                     \
    void process##InstructionSet (const FastBlock& block) noexcept { processKernel (block); }                                             \
    void settle##InstructionSet (KernelCarry& carry, const FastBlock& stages) noexcept { settleKernel (carry, stages); }                  \
    void highPassCoefficients##InstructionSet (const HighPassCoefficientSource& source, const float* cutoffs, float* coefficients,         \
                                               int n) noexcept                                                                             \
    {                                                                                                                                      \
        highPassCoefficientsKernel (source, cutoffs, coefficients, n);                                                                     \
    }                                                                                                                                      \
    void shape##InstructionSet (int type, const float* x, const float* added, float* y, int n) noexcept { shapeKernel (type, x, added, y, n); } \
    void approximate##InstructionSet (Approximation function, const float* x, float* y, int n) noexcept { approximateKernel (function, x, y, n); }
