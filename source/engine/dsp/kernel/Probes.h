#pragma once

// Single functions of the kernel on plain arrays, for the tests: the curves as the kernel applies
// them and the approximations on their own.
// Written once against the V8/I8/D4 lane types of FastSimd*.h: each instruction-set translation
// unit includes its lane header and then this one. Everything here has internal linkage, so no
// function compiled for one instruction set can be picked by the linker for the other.

#include "engine/dsp/kernel/Curves.h"
#include "engine/dsp/kernel/Engine.h"

namespace quillwort::fast
{
namespace
{
void shapeKernel (int type, const float* x, const float* added, float* y, int n) noexcept
{
    withCurveType (type, [&] (auto tag) {
        using Curve = VectorCurve<decltype (tag)::value>;
        float in[8], extra[8], out[8];
        for (int start = 0; start < n; start += 8)
        {
            const int count = n - start < 8 ? n - start : 8;
            for (int j = 0; j < 8; ++j)
            {
                in[j] = j < count ? x[start + j] : 0.0f;
                extra[j] = (added != nullptr && j < count) ? added[start + j] : 0.0f;
            }
            V8 result = Curve::apply (load8 (in));
            if constexpr (curveAddsInput (decltype (tag)::value))
                result = result + load8 (extra);
            store8 (result, out);
            for (int j = 0; j < count; ++j)
                y[start + j] = out[j];
        }
    });
}

void approximateKernel (Approximation function, const float* x, float* y, int n) noexcept
{
    float in[8], out[8];
    for (int start = 0; start < n; start += 8)
    {
        const int count = n - start < 8 ? n - start : 8;
        for (int j = 0; j < 8; ++j)
            in[j] = j < count ? x[start + j] : 0.0f;
        const V8 v = load8 (in);
        V8 result = function == Approximation::Exp ? approximateExp (v) : function == Approximation::Sin ? approximateSin (v) : approximateTanh (v);
        store8 (result, out);
        for (int j = 0; j < count; ++j)
            y[start + j] = out[j];
    }
}
} // namespace
} // namespace quillwort::fast
