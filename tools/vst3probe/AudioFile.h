#pragma once

#include <string>
#include <vector>

namespace vst3probe
{

// Planar float audio.
struct Audio
{
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels;

    size_t numFrames() const { return channels.empty() ? 0 : channels.front().size(); }
};

// A path ending in ".raw" or ".f32" is headerless interleaved 32-bit float with
// the given channel count and rate; anything else is a WAV file (PCM 16/24/32
// or IEEE float 32).
Audio readAudio (const std::string& path, int rawChannels, double rawSampleRate);

// Writes IEEE float 32 WAV, or raw interleaved floats for ".raw" / ".f32".
void writeAudio (const std::string& path, const Audio& audio);

std::vector<char> readBytes (const std::string& path);
void writeBytes (const std::string& path, const std::vector<char>& bytes);

} // namespace vst3probe
