/*
 * Converts a 0..1 position into a real value along a linear, squared or cubed curve, and back
 * again with the matching root.
 */
#include "parameters/ParameterCurves.h"

#include <algorithm>
#include <cmath>

namespace quillwort
{
float quillwortLinearMapFunction (float s, float e, float x)
{
    float c = std::min (x, 1.0f);
    c = std::max (c, 0.0f);
    return s + c * (e - s);
}

float quillwortQuadraticMapFunction (float s, float e, float x)
{
    // Squaring makes a negative x positive, so only the upper bound is needed. For 1..100 at 0.5,
    // c is 0.25 and the result 25.75.
    const float c = std::min (x * x, 1.0f);
    return s + c * (e - s);
}

float quillwortCubicMapFunction (float s, float e, float x)
{
    float c = x * x * x;
    c = std::min (c, 1.0f);
    c = std::max (c, 0.0f);
    return s + c * (e - s);
}

namespace
{
float unmapLinear (float s, float e, float v)
{
    const float d = v < s ? 0.0f : std::min (v, e) - s;
    return d / (e - s);
}
} // namespace

float quillwortLinearUnMapFunction (float s, float e, float v) { return unmapLinear (s, e, v); }
float quillwortQuadraticUnMapFunction (float s, float e, float v) { return std::sqrt (unmapLinear (s, e, v)); }
float quillwortCubicUnMapFunction (float s, float e, float v) { return std::cbrt (unmapLinear (s, e, v)); }
} // namespace quillwort
