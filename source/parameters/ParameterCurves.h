#pragma once

namespace quillwort
{
/** Normalised <-> real curves, single precision, clamping in both directions.
    Signature of the framework's range remapping functions: (start, end, value). */
float quillwortLinearMapFunction (float rangeStart, float rangeEnd, float value);
float quillwortQuadraticMapFunction (float rangeStart, float rangeEnd, float value);
float quillwortCubicMapFunction (float rangeStart, float rangeEnd, float value);
float quillwortLinearUnMapFunction (float rangeStart, float rangeEnd, float value);
float quillwortQuadraticUnMapFunction (float rangeStart, float rangeEnd, float value);
float quillwortCubicUnMapFunction (float rangeStart, float rangeEnd, float value);
} // namespace quillwort
