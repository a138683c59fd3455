#pragma once

namespace quillwort::dsp
{
// Written out in full so every stage uses exactly the same digits.
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr float kPiF = 3.1415927f;
inline constexpr float kLn10F = 2.3025851f;
} // namespace quillwort::dsp
