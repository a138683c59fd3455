#pragma once

// What gallivant-render reads and writes. The plug-in reads no audio files, so its
// shared code leaves the FLAC and Ogg Vorbis formats out; the renderer adds the
// framework's two codec files (AudioCodecs.cpp). This header declares them, so it
// must come before any framework header.
#undef JUCE_USE_FLAC
#define JUCE_USE_FLAC 1
#undef JUCE_USE_OGGVORBIS
#define JUCE_USE_OGGVORBIS 1

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace audiofiles
{
/** The input formats, as named in messages. */
extern const char* const readableFormats;

struct OutputKind
{
    enum class Container { wav, flac };
    Container container = Container::wav;
    int bits = 32;
    bool isFloat = true;

    juce::String describe() const;
};

/** The kind of file to write, from OUTPUT's extension and the --bits text (empty for the
    container's default). Returns an error message, or an empty string. */
juce::String chooseOutputKind (const juce::File& output, const juce::String& bitsText, OutputKind& kind);

/** A reader for any of the readable formats, or nullptr. */
std::unique_ptr<juce::AudioFormatReader> createReader (const juce::File& file);

/** A writer of the given kind; it owns the stream once created (the stream is left
    to the caller when this returns nullptr). */
std::unique_ptr<juce::AudioFormatWriter> createWriter (const OutputKind& kind, std::unique_ptr<juce::OutputStream>& stream,
                                                       double sampleRate, int channels);
} // namespace audiofiles
