#pragma once

#include <string>
#include <vector>

namespace vst3probe
{

// A VST3 preset file (.vstpreset): the header with the component's class ID, the
// component state chunk ("Comp"), the controller state chunk ("Cont") when the
// controller has one, and the chunk list at the end. Integers are little-endian.
struct PresetFile
{
    std::string classId; // 32 hexadecimal digits, as FUID::toString writes them
    std::vector<char> component, controller;
    bool hasController = false;
};

std::vector<char> encodePresetFile (const PresetFile& preset);

// Throws std::runtime_error for anything that is not a well-formed preset file
// with a component chunk.
PresetFile decodePresetFile (const std::vector<char>& bytes);

} // namespace vst3probe
