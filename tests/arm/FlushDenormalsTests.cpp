/*
 * Checks that a ScopedFlushDenormals object makes subnormal floats and doubles count as zero while
 * it lives, and that gradual underflow is back once it is gone. formSubnormals() multiplies under
 * the mode in force at the call, and the two expect functions judge its four products.
 */
#include "engine/dsp/FlushDenormals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace
{
using quillwort::ScopedFlushDenormals;

// volatile: the products must be formed at run time, under the mode in force.
volatile float tinyFloat = FLT_MIN;
// An eighth of FLT_MIN is 2^-129, which a subnormal holds exactly, so a product with 1.0f differs
// from it only if flushing took place.
volatile float subnormalFloat = FLT_MIN / 8.0f;
volatile double tinyDouble = DBL_MIN;
volatile double subnormalDouble = DBL_MIN / 8.0;

struct Results
{
    float productFloat, inputFloat;
    double productDouble, inputDouble;
};

// A result below the normal range, and a subnormal operand in an exact operation.
Results formSubnormals()
{
    return { tinyFloat * 0.25f, subnormalFloat * 1.0f, tinyDouble * 0.25, subnormalDouble * 1.0 };
}

void expectFlushed (const Results& r)
{
    EXPECT_EQ (r.productFloat, 0.0f);
    EXPECT_EQ (r.inputFloat, 0.0f);
    EXPECT_EQ (r.productDouble, 0.0);
    EXPECT_EQ (r.inputDouble, 0.0);
}

void expectGradual (const Results& r)
{
    EXPECT_EQ (std::fpclassify (r.productFloat), FP_SUBNORMAL);
    EXPECT_EQ (r.inputFloat, subnormalFloat);
    EXPECT_EQ (std::fpclassify (r.productDouble), FP_SUBNORMAL);
    EXPECT_EQ (r.inputDouble, subnormalDouble);
}

TEST (FlushDenormals, FlushesSubnormalResultsAndOperandsInFloatAndDoubleOnlyWithinItsScope)
{
    SCOPED_TRACE ("before");
    expectGradual (formSubnormals());
    {
        ScopedFlushDenormals flush;
        SCOPED_TRACE ("inside");
        expectFlushed (formSubnormals());
    }
    SCOPED_TRACE ("after");
    expectGradual (formSubnormals());
}

TEST (FlushDenormals, InnerScopeLeavesTheOuterOneFlushing)
{
    // The inner destructor has to put back the mode it found rather than the default.
    ScopedFlushDenormals outer;
    {
        ScopedFlushDenormals inner;
    }
    expectFlushed (formSubnormals());
}
} // namespace
