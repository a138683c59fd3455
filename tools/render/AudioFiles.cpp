/*
 * Picks the output format from a file name and a bit depth, and opens readers and writers for it.
 * chooseOutputKind fills an OutputKind or returns an error text; createWriter then turns that kind
 * into a writer. FLAC and most WAV output goes to the framework's own writers, and 32-bit integer
 * WAV to the class below, which writes its header twice: once as a placeholder and again when the
 * data size is known.
 */
#include "AudioFiles.h"

#include <cstring>

namespace audiofiles
{
const char* const readableFormats = "WAV, AIFF, FLAC and Ogg Vorbis";

namespace
{
/** 32-bit integer PCM WAV, which the framework's WAV writer does not make (its 32 bits are
    always float). The header is WAVE_FORMAT_EXTENSIBLE, as recommended above 16 bits. */
class Int32WavWriter final : public juce::AudioFormatWriter
{
public:
    // The base class takes over the stream and deletes it in its destructor. The header written
    // here has a data size of 0 and reserves the space for the final one.
    Int32WavWriter (juce::OutputStream* out, double rate, int channels)
        : AudioFormatWriter (out, "WAV file", rate, static_cast<unsigned int> (channels), 32)
    {
        usesFloatingPointData = false;
        headerStart = output->getPosition();
        writeHeader();
    }

    // The sizes are known only now, so the file is complete only after the writer has been
    // destroyed. This runs before the base destructor deletes the stream.
    ~Int32WavWriter() override
    {
        if (output != nullptr)
        {
            writeHeader();
            output->flush();
        }
    }

    bool write (const int** samples, int numSamples) override
    {
        // One failure ends the writing for good. dataBytes counts only blocks written in full, so
        // the final header does not claim the failed one.
        if (failed)
            return false;
        buffer.ensureSize (static_cast<size_t> (numSamples) * numChannels * 4);
        auto* bytes = static_cast<char*> (buffer.getData());
        for (int i = 0; i < numSamples; ++i)
            for (unsigned int c = 0; c < numChannels; ++c)
            {
                // The framework passes a null channel pointer for silence.
                const int value = samples[c] != nullptr ? samples[c][i] : 0;
                const auto little = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (value));
                std::memcpy (bytes, &little, 4);
                bytes += 4;
            }

        const auto size = static_cast<juce::uint64> (numSamples) * numChannels * 4;
        // The limit is tested before writing, in 64 bits, so that the sum cannot wrap.
        if (dataBytes + size > maxDataBytes || ! output->write (buffer.getData(), static_cast<size_t> (size)))
        {
            failed = true;
            return false;
        }
        dataBytes += size;
        return true;
    }

private:
    // A plain RIFF file holds at most 4 GiB.
    static constexpr juce::uint64 maxDataBytes = 0xffffffffu - 80;

    juce::MemoryBlock buffer;
    juce::int64 headerStart = 0;
    juce::uint64 dataBytes = 0;
    bool failed = false;

    void writeHeader()
    {
        // On the first call the position ends up past the old end and stays there, ready for
        // samples. On the last call it returns to the end of the data.
        const auto end = output->getPosition();
        output->setPosition (headerStart);
        const auto blockAlign = static_cast<short> (numChannels * 4);
        output->write ("RIFF", 4);
        // "WAVE", the format chunk with its 8-byte head, and the head of the data chunk make 60
        // bytes. 1000 stereo frames are 8000 data bytes, so 8060 is written.
        output->writeInt (static_cast<int> (4 + (8 + 40) + 8 + dataBytes));
        output->write ("WAVE", 4);
        output->write ("fmt ", 4);
        output->writeInt (40);
        output->writeShort (static_cast<short> (0xfffe));
        output->writeShort (static_cast<short> (numChannels));
        output->writeInt (static_cast<int> (sampleRate));
        // Bytes per second: stereo has 8 bytes per frame, so 48000 Hz gives 384000.
        output->writeInt (static_cast<int> (sampleRate) * blockAlign);
        output->writeShort (blockAlign);
        output->writeShort (32);
        output->writeShort (22);                        // size of the extension
        output->writeShort (32);                        // valid bits
        output->writeInt (numChannels == 1 ? 0x4 : 0x3); // front centre, or front left and right
        // KSDATAFORMAT_SUBTYPE_PCM
        const unsigned char pcm[16] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                        0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        output->write (pcm, sizeof (pcm));
        output->write ("data", 4);
        output->writeInt (static_cast<int> (dataBytes));
        if (end > output->getPosition())
            output->setPosition (end);
    }
};
} // namespace

juce::String OutputKind::describe() const
{
    if (container == Container::flac)
        return juce::String (bits) + "-bit FLAC";
    return isFloat ? "32-bit float WAV" : juce::String (bits) + "-bit WAV";
}

// Returns an empty string on success. Otherwise it returns the message to show and leaves kind
// unchanged.
juce::String chooseOutputKind (const juce::File& output, const juce::String& bitsText, OutputKind& kind)
{
    const auto bits = bitsText.trim().toLowerCase();
    if (output.hasFileExtension ("wav"))
    {
        // "32" means integer samples and "float" 32-bit floating point, so the bit count alone
        // does not tell them apart and isFloat has to be checked too.
        if (bits.isEmpty() || bits == "float")
            kind = { OutputKind::Container::wav, 32, true };
        else if (bits == "16" || bits == "24" || bits == "32")
            kind = { OutputKind::Container::wav, bits.getIntValue(), false };
        else
            return "invalid --bits \"" + bitsText + "\" for WAV: must be 16, 24, 32 (integer) or float";
        return {};
    }
    if (output.hasFileExtension ("flac"))
    {
        if (bits.isEmpty() || bits == "16" || bits == "24")
            kind = { OutputKind::Container::flac, bits.isEmpty() ? 24 : bits.getIntValue(), false };
        else
            return "invalid --bits \"" + bitsText + "\" for FLAC: must be 16 or 24";
        return {};
    }
    return "cannot write " + output.getFileName() + ": the output must be a WAV (.wav) or FLAC (.flac) file";
}

// Returns null when none of the registered formats can read the file. The manager owns the format
// objects and is gone on return; the reader does not need it.
std::unique_ptr<juce::AudioFormatReader> createReader (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats(); // the plug-in's build of it knows WAV and AIFF
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

// Takes the stream by reference so that ownership moves only on success: stream is then null, and
// after a failure the caller still holds it.
std::unique_ptr<juce::AudioFormatWriter> createWriter (const OutputKind& kind, std::unique_ptr<juce::OutputStream>& stream,
                                                       double sampleRate, int channels)
{
    const auto count = static_cast<unsigned int> (channels);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (kind.container == OutputKind::Container::flac)
        writer.reset (juce::FlacAudioFormat().createWriterFor (stream.get(), sampleRate, count, kind.bits, {}, 0));
    else if (kind.isFloat || kind.bits < 32)
        writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, count, kind.bits, {}, 0));
    else
        writer = std::make_unique<Int32WavWriter> (stream.get(), sampleRate, channels);

    if (writer != nullptr)
        stream.release(); // the writer owns it now
    return writer;
}
} // namespace audiofiles
