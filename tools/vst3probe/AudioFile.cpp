/*
 * Converts between audio files and planar float samples held in memory. Reading loads the whole
 * file, then either takes the bytes as bare floats or walks the RIFF chunks to the sample data;
 * both paths end in the same de-interleaving routine. Writing interleaves the samples first and
 * adds a WAV header unless the path is raw. Numbers are assembled byte by byte in little-endian
 * order, so the host's own byte order does not matter. Detected errors are thrown as
 * std::runtime_error.
 */
#include "AudioFile.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace vst3probe
{

namespace
{
// The comparison is case-sensitive, so "take.RAW" is handled as a WAV file.
bool isRaw (const std::string& path)
{
    auto endsWith = [&] (const char* suffix)
    {
        const auto n = std::strlen (suffix);
        return path.size() >= n && path.compare (path.size() - n, n, suffix) == 0;
    };
    return endsWith (".raw") || endsWith (".f32");
}

uint32_t le32 (const char* p)
{
    // Through unsigned char, a byte such as 0xff widens to 255; a signed char would spread its
    // sign over the higher bits.
    const auto* u = reinterpret_cast<const unsigned char*> (p);
    return uint32_t (u[0]) | (uint32_t (u[1]) << 8) | (uint32_t (u[2]) << 16) | (uint32_t (u[3]) << 24);
}

uint16_t le16 (const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*> (p);
    return uint16_t (u[0] | (u[1] << 8));
}

void put32 (std::vector<char>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<char> ((v >> (8 * i)) & 0xff));
}

void put16 (std::vector<char>& out, uint16_t v)
{
    out.push_back (static_cast<char> (v & 0xff));
    out.push_back (static_cast<char> (v >> 8));
}

float readFloat (const char* p)
{
    const uint32_t bits = le32 (p);
    float f;
    // Copies the bit pattern, where a cast would convert the integer's value instead.
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

Audio fromInterleaved (const char* data, size_t bytes, int channels, double rate, int format, int bits)
{
    if (channels <= 0)
        throw std::runtime_error ("channel count must be positive");
    const size_t bytesPerSample = static_cast<size_t> (bits / 8);
    // The division drops an incomplete frame at the end: 10 bytes of 16-bit stereo make 2 frames
    // and leave 2 bytes unused.
    const size_t frames = bytes / (bytesPerSample * static_cast<size_t> (channels));

    Audio audio;
    audio.sampleRate = rate;
    audio.channels.assign (static_cast<size_t> (channels), std::vector<float> (frames));

    for (size_t f = 0; f < frames; ++f)
    {
        for (size_t c = 0; c < static_cast<size_t> (channels); ++c)
        {
            const char* p = data + (f * static_cast<size_t> (channels) + c) * bytesPerSample;
            float v = 0.0f;
            if (format == 3 && bits == 32)
                v = readFloat (p);
            else if (format == 1 && bits == 16)
                v = static_cast<float> (static_cast<int16_t> (le16 (p))) / 32768.0f;
            else if (format == 1 && bits == 24)
            {
                const auto* u = reinterpret_cast<const unsigned char*> (p);
                // The three bytes go into the top of the word so that the sample's sign bit
                // becomes the word's; shifting down by 8 then extends it. Bytes ff ff ff become
                // 0xffffff00, which is -256, and then -1.
                const auto word = static_cast<int32_t> ((uint32_t (u[0]) << 8) | (uint32_t (u[1]) << 16) | (uint32_t (u[2]) << 24));
                v = static_cast<float> (word >> 8) / 8388608.0f;
            }
            else if (format == 1 && bits == 32)
                v = static_cast<float> (static_cast<double> (static_cast<int32_t> (le32 (p))) / 2147483648.0);
            else
                throw std::runtime_error ("unsupported sample format");
            audio.channels[c][f] = v;
        }
    }
    return audio;
}
} // namespace

std::vector<char> readBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        throw std::runtime_error ("cannot open " + path);
    return std::vector<char> ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
}

void writeBytes (const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out (path, std::ios::binary);
    out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
    if (! out)
        throw std::runtime_error ("cannot write " + path);
}

Audio readAudio (const std::string& path, int rawChannels, double rawSampleRate)
{
    const auto bytes = readBytes (path);

    if (isRaw (path))
        return fromInterleaved (bytes.data(), bytes.size(), rawChannels, rawSampleRate, 3, 32);

    // The length test comes first so that the comparisons stay inside the buffer.
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error (path + " is not a WAV file");

    int format = 0, channels = 0, bits = 0;
    double rate = 0.0;
    size_t pos = 12;
    // Chunks other than "fmt " and "data" are skipped. The walk ends at the first data chunk, so
    // the format must come before it.
    while (pos + 8 <= bytes.size())
    {
        const char* chunk = bytes.data() + pos;
        const size_t size = le32 (chunk + 4);
        const size_t body = pos + 8;
        if (body + size > bytes.size())
            throw std::runtime_error (path + ": truncated chunk");

        if (std::memcmp (chunk, "fmt ", 4) == 0 && size >= 16)
        {
            format = le16 (chunk + 8);
            channels = le16 (chunk + 10);
            rate = le32 (chunk + 12);
            bits = le16 (chunk + 22);
            // The extensible tag keeps the real format 24 bytes into the chunk body, so the two
            // bytes read here need a body of at least 26.
            if (format == 0xfffe && size >= 26)
                format = le16 (chunk + 32); // sub-format GUID starts with the plain tag
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            if (format == 0)
                throw std::runtime_error (path + ": data before fmt");
            return fromInterleaved (bytes.data() + body, size, channels, rate, format, bits);
        }
        // Chunks are padded to an even length and the size field does not count the pad byte: a
        // body of 5 bytes at 20 puts the next chunk at 26.
        pos = body + size + (size & 1);
    }
    throw std::runtime_error (path + ": no data chunk");
}

void writeAudio (const std::string& path, const Audio& audio)
{
    const auto channels = audio.channels.size();
    // The frame count is taken from the first channel, so every other channel must be at least as
    // long.
    const auto frames = audio.numFrames();
    std::vector<char> samples;
    samples.reserve (channels * frames * 4);
    for (size_t f = 0; f < frames; ++f)
    {
        for (size_t c = 0; c < channels; ++c)
        {
            uint32_t bits;
            std::memcpy (&bits, &audio.channels[c][f], sizeof bits);
            put32 (samples, bits);
        }
    }

    if (isRaw (path))
        return writeBytes (path, samples);

    std::vector<char> out;
    out.insert (out.end(), { 'R', 'I', 'F', 'F' });
    // The RIFF size leaves out its own 8-byte header: 4 bytes for "WAVE", 24 for the format chunk
    // and 8 for the data header make 36. With 100 stereo frames, 800 sample bytes give 836.
    put32 (out, static_cast<uint32_t> (36 + samples.size()));
    out.insert (out.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    put32 (out, 16);
    put16 (out, 3);
    put16 (out, static_cast<uint16_t> (channels));
    put32 (out, static_cast<uint32_t> (audio.sampleRate));
    // Bytes per second, for example 48000 * 2 * 4 = 384000 for stereo.
    put32 (out, static_cast<uint32_t> (audio.sampleRate * static_cast<double> (channels) * 4));
    put16 (out, static_cast<uint16_t> (channels * 4));
    put16 (out, 32);
    out.insert (out.end(), { 'd', 'a', 't', 'a' });
    put32 (out, static_cast<uint32_t> (samples.size()));
    out.insert (out.end(), samples.begin(), samples.end());
    writeBytes (path, out);
}

} // namespace vst3probe
