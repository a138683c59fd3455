#pragma once

// The ten parameters, declared once. Framework-free so that the engine, the tools and the
// benchmark read the same table as the registration in Parameters.cpp.

#include <cmath>
#include <cstddef>
#include <iterator>

namespace quillwort
{
enum class ParameterUnit : int
{
    Unspecified = 0,
    Decibel = 1,
    Degree = 2,
    Hertz = 3,
    Millisecond = 4,
    Percent = 5,
    BipolarPercent = 6
};

enum class ParameterMapping : int
{
    Linear = 0,
    Quadratic = 1,
    Cubic = 2
};

/** The raw (real-unit) values of all parameters, one slot each, as the engine reads them per
    block. A default-constructed set holds the catalogue defaults. */
struct ParameterValues
{
    float threshold; // dB
    float attack;    // ms
    float release;   // ms
    float type;      // choice index
    float gain;      // dB
    float spectrum;  // Hz
    float stereoTilt; // percent, -20..20
    float distortion; // percent
    float highPass;  // percent
    float dryWet;    // percent

    ParameterValues() noexcept;
};

struct ParameterEntry
{
    const char* identifier;
    const char* name;
    float minimum, maximum, defaultValue;
    ParameterUnit unit;
    ParameterMapping mapping;
    bool isChoice;
    float ParameterValues::*slot;
};

/** Registration order is host order. The identifiers are those of the kParameter_ constants. */
inline constexpr ParameterEntry kParameterCatalogue[] = {
    { "Threshold", "Threshold", -60.0f, 0.0f, -60.0f, ParameterUnit::Decibel, ParameterMapping::Linear, false, &ParameterValues::threshold },
    { "Attack", "Attack", 1.0f, 100.0f, 1.0f, ParameterUnit::Millisecond, ParameterMapping::Quadratic, false, &ParameterValues::attack },
    { "Release", "Release", 1.0f, 1000.0f, 50.0f, ParameterUnit::Millisecond, ParameterMapping::Quadratic, false, &ParameterValues::release },
    { "Type", "Type", 0.0f, 14.0f, 0.0f, ParameterUnit::Unspecified, ParameterMapping::Linear, true, &ParameterValues::type },
    { "Gain", "Gain", 0.0f, 24.0f, 9.0f, ParameterUnit::Decibel, ParameterMapping::Linear, false, &ParameterValues::gain },
    { "Spectrum", "Spectrum", 20.0f, 20000.0f, 20000.0f, ParameterUnit::Hertz, ParameterMapping::Cubic, false, &ParameterValues::spectrum },
    { "StereoTilt", "Stereo Tilt", -20.0f, 20.0f, 0.0f, ParameterUnit::BipolarPercent, ParameterMapping::Linear, false, &ParameterValues::stereoTilt },
    { "Distortion", "Distortion", 0.0f, 100.0f, 50.0f, ParameterUnit::Percent, ParameterMapping::Quadratic, false, &ParameterValues::distortion },
    { "HighPass", "High Pass", 0.0f, 200.0f, 0.0f, ParameterUnit::Percent, ParameterMapping::Quadratic, false, &ParameterValues::highPass },
    { "DryWet", "Dry/Wet", 0.0f, 100.0f, 100.0f, ParameterUnit::Percent, ParameterMapping::Linear, false, &ParameterValues::dryWet },
};

inline constexpr int kNumParameters = static_cast<int> (std::size (kParameterCatalogue));
static_assert (sizeof (ParameterValues) == sizeof (float) * kNumParameters, "one slot per catalogue row");

inline ParameterValues::ParameterValues() noexcept
{
    for (const auto& entry : kParameterCatalogue)
        this->*entry.slot = entry.defaultValue;
}

/** What a value from outside becomes: non-finite keeps the last valid value; a continuous one is
    held to its range; a choice index that truncates to no item selects the first item, as the
    curves do with an unknown index. Comparisons only, so nothing undefined for any input. */
inline float sanitiseParameterValue (const ParameterEntry& entry, float value, float lastValid) noexcept
{
    if (! std::isfinite (value))
        return lastValid;
    if (entry.isChoice)
        return value > entry.minimum - 1.0f && value < entry.maximum + 1.0f ? value : entry.minimum;
    return value < entry.minimum ? entry.minimum : (value > entry.maximum ? entry.maximum : value);
}

inline void sanitiseParameterValues (ParameterValues& values, const ParameterValues& lastValid) noexcept
{
    for (const auto& entry : kParameterCatalogue)
    {
        // A value equal to its last valid one is valid already (NaN never compares equal).
        float& value = values.*entry.slot;
        if (value != lastValid.*entry.slot)
            value = sanitiseParameterValue (entry, value, lastValid.*entry.slot);
    }
}
} // namespace quillwort
