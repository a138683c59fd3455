// gallivant-render, run as a separate program on real files in a temporary folder.

#include "engine/PluginProcessor.h"
#include "parameters/Constants.h"
#include "engine/dsp/SignalChain.h"
#include "support/TemporaryHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
// A tool that could not be started is reported as exit code -1 with a text of its own, so a test
// that accepts any non-zero code still fails on the message it looks for.
struct Run
{
    int exitCode;
    juce::String output;
};

// The arguments travel as a list and not as one command line, so a setting with a space in it,
// such as "Type=Hard Clip", reaches the tool as a single argument. JUCE captures standard output
// and standard error together by default, so messages from either end up in the result.
Run runTool (const juce::StringArray& args)
{
    juce::StringArray command { GALLIVANT_RENDER_PATH };
    command.addArray (args);
    juce::ChildProcess process;
    if (! process.start (command))
        return { -1, "could not start" };
    // Reading comes before waiting: a child whose pipe is full blocks until somebody reads it. The
    // read returns when the output ends, so the 60 seconds cover just the time from there to the
    // exit.
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { static_cast<int> (process.getExitCode()), output };
}

/** A program from PATH (the codec command-line tools give fixtures and checks that do not
    share the renderer's code), or an empty string. */
juce::String findProgram (const juce::String& name)
{
    // Folders are tried in PATH order and the first match wins, as in a shell. The separator is
    // the colon of POSIX systems.
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (const auto file = juce::File (folder).getChildFile (name); file.existsAsFile())
            return file.getFullPathName();
    return {};
}

// True needs both a successful start and exit code 0. When the start fails, output keeps what the
// caller had in it.
bool runProgram (const juce::StringArray& command, juce::String& output)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return false;
    output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return process.getExitCode() == 0;
}

// The fixed seed makes the signal a pure function of its arguments, so two calls with the same
// arguments give identical samples. Channel 0 carries 180 Hz and channel 1 carries 430 Hz, so
// swapped or merged channels show up. The peak stays below 0.6 + 0.1 = 0.7, which leaves integer
// files room without clipping.
juce::AudioBuffer<float> makeSignal (int channels, int length, double rate)
{
    juce::AudioBuffer<float> buffer (channels, length);
    juce::Random random (42);
    for (int i = 0; i < length; ++i)
    {
        const auto t = static_cast<double> (i) / rate;
        // The level drops to a hundredth for every third stretch of 4000 samples: samples 8000 to
        // 11999 are quiet, and at 12000 the quotient is 3, the remainder 0 and the level full
        // again.
        const float gap = (i / 4000) % 3 == 2 ? 0.01f : 1.0f;
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, gap * static_cast<float> (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * (180.0 + 250.0 * c) * t)
                                                             + 0.2 * (random.nextFloat() - 0.5f)));
    }
    return buffer;
}

// The extension picks the container: .aif and .aiff give AIFF, anything else gives WAV. The
// function returns void because the ASSERT macro in it needs that; a failed assertion leaves this
// helper but not the test that called it.
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits)
{
    // A JUCE file output stream appends to an existing file, so without this a second write to the
    // same path would land behind the old content.
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("aif;aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    // The writer takes over the released stream and completes the header when it is destroyed, so
    // the file is whole once this function has returned.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (file.createOutputStream().release(), rate,
                                                                              static_cast<unsigned int> (buffer.getNumChannels()),
                                                                              bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// The defaults double as the answer for a file that cannot be read: no channels, no samples and a
// rate of 0.
struct Audio
{
    juce::AudioBuffer<float> buffer;
    double rate = 0;
    int bits = 0;
    bool isFloat = false;
};

// Failure is not reported here. An unreadable file comes back as an empty Audio, which callers
// notice when they compare channel count, length or rate with what they expect.
Audio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Audio audio;
    if (reader == nullptr)
        return audio;
    audio.buffer.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    // Integer samples are converted to floats relative to full scale on the way in, so files of
    // different depths can be compared directly. The bits and isFloat fields still tell how the
    // file stored them.
    reader->read (&audio.buffer, 0, audio.buffer.getNumSamples(), 0, true, true);
    audio.rate = reader->sampleRate;
    audio.bits = static_cast<int> (reader->bitsPerSample);
    audio.isFloat = reader->usesFloatingPointData;
    return audio;
}

/** What the tool must produce: the chain on its own, fed with the raw values the parameters hold. */
juce::AudioBuffer<float> expectedRender (const juce::AudioBuffer<float>& input, double rate, const std::map<juce::String, float>& realValues)
{
    // The processor serves here only as the holder of the parameters; the audio goes through a
    // SignalChain of its own further down.
    QuillwortTemplateAudioProcessor processor;
    for (const auto& [id, value] : realValues)
    {
        auto* parameter = processor.parameters.getParameter (id);
        // Setting the normalised value and reading the raw one back gives the number as the
        // parameter itself stores it, after its own rounding, and not the literal from the test
        // table. A bit-for-bit comparison needs that.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    const auto raw = [&processor] (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); };
    using namespace quillwort;
    ChainParameters p;
    // Each catalogue entry pairs an identifier with a pointer to a ChainParameters member, so an
    // entry added to the catalogue is filled in here without a change to this loop.
    for (const auto& entry : kParameterCatalogue)
        p.*entry.slot = raw (entry.identifier);

    // The chain works in place, so it gets a copy and the caller's input stays as it was.
    juce::AudioBuffer<float> output (input);
    SignalChain chain;
    // This block size is chosen independently of the tool's. One case runs the tool at 48, so
    // exact equality there also requires a chain whose result does not depend on how the signal is
    // cut into blocks.
    constexpr int block = 1000;
    chain.prepare (rate, block);
    const int channels = output.getNumChannels();
    for (int start = 0; start < output.getNumSamples(); start += block)
    {
        // Mono has no second channel to point at, so the second pointer is null and the channel
        // count passed along is 1. The array has room for two channels, which is as wide as the
        // inputs get.
        float* pointers[2] = { output.getWritePointer (0, start), channels > 1 ? output.getWritePointer (1, start) : nullptr };
        chain.process (pointers, channels, channels, std::min (block, output.getNumSamples() - start), p);
    }
    return output;
}

// The order of the members matters. JUCE is initialised before anything that uses it and shut down
// last, and folder refers into temporary, so it has to be declared after it.
class RenderTool : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI init;
    testsupport::TemporaryFolder temporary { "gallivant-render-test-" };
    const juce::File& folder = temporary.folder;

    // A fatal failure in SetUp keeps googletest from running the test body, so no test works in a
    // folder that does not exist.
    void SetUp() override { ASSERT_TRUE (folder.isDirectory()); }
};
} // namespace

// Each case writes an input file, runs the tool on it and compares the result with expectedRender,
// which gets the same settings as plain numbers. Exact equality is possible because the output is
// a float file.
TEST_F (RenderTool, RendersBitForBitLikeTheChainInTheFilesRateAndLayout)
{
    // The settings field is the text given to --set, and values is the same choice by parameter
    // identifier. "Type=Hard Clip" stands beside Type 5, and "Stereo Tilt=-10" beside StereoTilt
    // -10. The rows mix display names, identifiers and a lower-case "threshold", so the tool has
    // to accept all these spellings.
    struct Case
    {
        const char* file;
        double rate;
        int channels;
        juce::StringArray settings;
        std::map<juce::String, float> values;
        bool withPreset = false;
        int frames = 30000;
        int block = 0; // 0: the tool's default
    };
    const Case cases[] = {
        { "stereo.wav", 44100.0, 2,
          { "Gain=12", "Type=Hard Clip", "Stereo Tilt=-10", "Spectrum=3000", "HighPass=50", "Dry/Wet=80", "threshold=-40" },
          { { "Gain", 12.0f }, { "Type", 5.0f }, { "StereoTilt", -10.0f }, { "Spectrum", 3000.0f }, { "HighPass", 50.0f },
            { "DryWet", 80.0f }, { "Threshold", -40.0f } } },
        { "mono.aiff", 96000.0, 1, { "Type=9", "Gain=24", "Release=300" }, { { "Type", 9.0f }, { "Gain", 24.0f }, { "Release", 300.0f } } },
        { "defaults.wav", 22050.0, 2, {}, {} },
        // The preset sets Type and Gain; --set overrides Gain.
        { "preset.wav", 48000.0, 2, { "Gain=3" }, { { "Type", 11.0f }, { "Gain", 3.0f }, { "Distortion", 90.0f } }, true },
        // Longer than the tool's read chunk, at a block size that leaves a partial last block.
        { "long.wav", 48000.0, 2, { "Type=Sine Bend" }, { { "Type", 10.0f } }, false, 140000, 48 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto input = folder.getChildFile (c.file);
        // The result ends in .wav whatever the input was, so mono.aiff becomes out-mono.aiff.wav.
        // The output extension decides the container the tool writes.
        const auto output = folder.getChildFile (juce::String ("out-") + c.file + ".wav");
        const auto signal = makeSignal (c.channels, c.frames, c.rate);
        writeAudio (input, signal, c.rate, 24);

        juce::StringArray args;
        for (const auto& s : c.settings)
            args.addArray ({ "--set", s });
        if (c.withPreset)
        {
            // A second processor plays the part of the plug-in that saved the preset, so the tool
            // reads a file written by PresetManager itself and not a fixture made by hand.
            QuillwortTemplateAudioProcessor author;
            for (const auto& [id, value] : std::map<juce::String, float> { { "Type", 11.0f }, { "Gain", 20.0f }, { "Distortion", 90.0f } })
                author.parameters.getParameter (id)->setValueNotifyingHost (author.parameters.getParameter (id)->convertTo0to1 (value));
            const auto preset = folder.getChildFile ("Crunch.qw");
            author.presetManager.savePreset (preset);
            // The preset follows the --set options on the command line, yet the expected Gain is
            // the 3 from --set and not the 20 from the preset. The override therefore has to win
            // regardless of the order of the arguments.
            args.addArray ({ "--preset", preset.getFullPathName() });
        }
        // For long.wav, 140000 frames divide into 2916 blocks of 48 and a rest of 32.
        if (c.block > 0)
            args.addArray ({ "--block", juce::String (c.block) });
        args.addArray ({ input.getFullPathName(), output.getFullPathName() });

        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto rendered = readAudio (output);
        // Without --bits a WAV output is 32-bit float at the rate of the input.
        EXPECT_TRUE (rendered.isFloat);
        EXPECT_EQ (rendered.bits, 32);
        EXPECT_EQ (rendered.rate, c.rate);
        // Channel count and length are fatal checks because the loop below indexes the rendered
        // buffer with the sizes of the signal.
        ASSERT_EQ (rendered.buffer.getNumChannels(), c.channels);
        ASSERT_EQ (rendered.buffer.getNumSamples(), signal.getNumSamples());

        // The expected render starts from the file as read back and not from the signal in memory,
        // since writing at 24 bits has already rounded the samples the tool gets to see.
        const auto expected = expectedRender (readAudio (input).buffer, c.rate, c.values);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                ASSERT_EQ (rendered.buffer.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;
        // Two silent buffers would also be equal, so the render must contain something audible.
        EXPECT_GT (rendered.buffer.getMagnitude (0, 0, signal.getNumSamples()), 0.01f);
    }
}

TEST_F (RenderTool, ShowsProgressForLongFiles)
{
    const auto input = folder.getChildFile ("long.wav");
    // 96000 frames at 8000 Hz make twelve seconds of audio. The run leaves out --quiet, because
    // the progress text is what the test searches for.
    writeAudio (input, makeSignal (1, 8000 * 12, 8000.0), 8000.0, 16);
    const auto run = runTool ({ input.getFullPathName(), folder.getChildFile ("long-out.wav").getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("Rendering: 50 %")) << run.output;
    EXPECT_TRUE (run.output.contains ("Rendering: 100 %")) << run.output;
}

// Each row is a run of its own that must end with a non-zero code, name the problem in its output
// and leave no output file behind.
TEST_F (RenderTool, RefusesBadArgumentsWithAClearMessageAndNonZeroExit)
{
    const auto input = folder.getChildFile ("in.wav");
    writeAudio (input, makeSignal (2, 4000, 44100.0), 44100.0, 16);
    // Taken before the runs and compared after the last one, because two of the rows name the
    // input file as the output.
    const auto inputBytes = input.loadFileAsString();
    const auto surround = folder.getChildFile ("surround.wav");
    writeAudio (surround, makeSignal (2, 100, 44100.0), 44100.0, 16);
    {
        juce::AudioBuffer<float> three (3, 100);
        three.clear();
        writeAudio (surround, three, 44100.0, 16);
    }
    const auto text = folder.getChildFile ("notes.wav");
    // The name says WAV but the content is plain text, so the refusal has to come from trying to
    // read the file and not from its extension.
    text.replaceWithText ("not audio");
    const auto foreign = folder.getChildFile ("Other.qw");
    // This is well-formed XML with a foreign root element, so it parses, and the refusal must rest
    // on what the document contains.
    foreign.replaceWithText ("<?xml version=\"1.0\"?>\n<Somebody product=\"Else\"><Parameters/></Somebody>\n");

    const auto in = input.getFullPathName();
    const auto out = folder.getChildFile ("out.wav").getFullPathName();
    // The expected text comes from PresetManager, so the tool has to show the plug-in's own
    // message. "Other" is the preset's file name without its extension.
    const auto alert = quillwort::PresetManager::getAlertTitle() + ": " + quillwort::PresetManager::getAlertMessage ("Other");

    struct Case
    {
        juce::StringArray args;
        juce::StringArray mustContain;
    };
    // The range rows sit on or just past a limit where that matters: Type accepts 0 to 14, so 15
    // is the first number refused. "nan" may pass a number parser but lies in no range. The path
    // with "/./" names the input file in another spelling, so comparing the two arguments as text
    // would miss it. A depth is judged by container: float suits WAV but not FLAC.
    const Case cases[] = {
        { { "--set", "Gain=30", in, out }, { "Gain", "out of range", "from 0 to 24" } },
        { { "--set", "Dry/Wet=-1", in, out }, { "Dry/Wet", "from 0 to 100" } },
        { { "--set", "High Pass=250", in, out }, { "High Pass", "from 0 to 200" } },
        { { "--set", "Gain=loud", in, out }, { "\"loud\"", "Gain", "from 0 to 24" } },
        { { "--set", "Gain=nan", in, out }, { "\"nan\"", "Gain" } },
        { { "--set", "Type=Fuzz", in, out }, { "\"Fuzz\"", "Type", "\"Hard Clip\"", "0 to 14" } },
        { { "--set", "Type=15", in, out }, { "\"15\"", "Type", "0 to 14" } },
        { { "--set", "Drive=3", in, out }, { "unknown parameter \"Drive\"" } },
        { { "--set", "Gain", in, out }, { "NAME=VALUE" } },
        { { "--set" }, { "--set needs a value" } },
        { { "--loud", in, out }, { "unknown option --loud" } },
        { { in }, { "expected an input and an output file" } },
        { { folder.getChildFile ("missing.wav").getFullPathName(), out }, { "input file not found" } },
        { { in, in }, { "refusing to overwrite the input file" } },
        { { in, folder.getFullPathName() + "/./in.wav" }, { "refusing to overwrite the input file" } },
        { { text.getFullPathName(), out }, { "cannot read", "as audio", "WAV, AIFF, FLAC and Ogg Vorbis" } },
        { { "--bits", "20", in, out }, { "\"20\"", "WAV", "16, 24, 32 (integer) or float" } },
        { { "--bits", "float", in, folder.getChildFile ("out.flac").getFullPathName() }, { "\"float\"", "FLAC", "16 or 24" } },
        { { "--bits", "32", in, folder.getChildFile ("out.flac").getFullPathName() }, { "FLAC", "16 or 24" } },
        { { in, folder.getChildFile ("out.mp3").getFullPathName() }, { "out.mp3", "WAV (.wav) or FLAC (.flac)" } },
        { { in, folder.getChildFile ("out").getFullPathName() }, { "WAV (.wav) or FLAC (.flac)" } },
        { { surround.getFullPathName(), out }, { "3 channels", "mono and stereo" } },
        { { in, folder.getChildFile ("no/such/folder/out.wav").getFullPathName() }, { "output folder does not exist" } },
        { { "--preset", foreign.getFullPathName(), in, out }, { alert } },
        { { "--preset", folder.getChildFile ("none.qw").getFullPathName(), in, out }, { "preset file not found" } },
        { { "--block", "0", in, out }, { "block size" } },
    };

    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        SCOPED_TRACE (c.args.joinIntoString (" "));
        EXPECT_NE (run.exitCode, 0) << run.output;
        for (const auto& fragment : c.mustContain)
            EXPECT_TRUE (run.output.contains (fragment)) << "missing \"" << fragment << "\" in: " << run.output;
        // Nothing removes a leftover between the runs, so one stray file also fails the rows after
        // it; the first row reported is the one that made it.
        for (const auto* name : { "out.wav", "out.flac", "out.mp3", "out" })
            EXPECT_FALSE (folder.getChildFile (name).exists()) << "a failed run left " << name;
    }
    EXPECT_EQ (input.loadFileAsString(), inputBytes);
}

// Every input format gives the render of the same samples; every output kind holds the
// float render at its own resolution.
class RenderFormats : public RenderTool
{
protected:
    static constexpr double rate = 44100.0;
    // Built anew for each test, but the fixed seed in makeSignal makes it the same every time. Its
    // 20000 samples include one quiet stretch.
    const juce::AudioBuffer<float> signal = makeSignal (2, 20000, rate);
    const juce::StringArray settings { "--set", "Gain=18", "--set", "Type=Sine Foldback", "--set", "Dry/Wet=70" };

    // A failed run is recorded but does not stop the test, since a function that returns a value
    // cannot use the ASSERT macros. The caller then reads a missing file as an empty Audio and
    // fails on its size.
    juce::File render (const juce::File& input, const juce::String& outputName, const juce::StringArray& extra = {})
    {
        const auto output = folder.getChildFile (outputName);
        auto args = settings;
        args.addArray (extra);
        args.addArray ({ "--quiet", input.getFullPathName(), output.getFullPathName() });
        const auto run = runTool (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return output;
    }

    /** A FLAC file decoded by the reference decoder into a WAV file the test reads. */
    juce::File decodeFlac (const juce::File& flacFile)
    {
        // 16.flac becomes 16.decoded.wav and not 16.wav, which the output test has rendered under
        // that name and still needs for comparison.
        const auto wav = flacFile.withFileExtension (".decoded.wav");
        juce::String output;
        EXPECT_TRUE (runProgram ({ findProgram ("flac"), "--decode", "--silent", "--force", "-o", wav.getFullPathName(),
                                   flacFile.getFullPathName() },
                                 output))
            << output;
        return wav;
    }

    void SetUp() override
    {
        // This override hides the one in RenderTool, so the folder check runs only because it is
        // called here. A skip in SetUp also keeps the test body from running.
        RenderTool::SetUp();
        if (findProgram ("flac").isEmpty() || findProgram ("oggenc").isEmpty() || findProgram ("oggdec").isEmpty())
            GTEST_SKIP() << "flac, oggenc or oggdec not installed (scripts/deps-test.sh installs them)";
    }
};

// The shape is checked first, as the loops index both buffers with the expected sizes. Only the
// largest deviation is reported, which gives one failure line instead of thousands. A tolerance of
// 0 demands equal values.
void expectSameSamples (const Audio& actual, const Audio& expected, float tolerance)
{
    ASSERT_EQ (actual.buffer.getNumChannels(), expected.buffer.getNumChannels());
    ASSERT_EQ (actual.buffer.getNumSamples(), expected.buffer.getNumSamples());
    ASSERT_EQ (actual.rate, expected.rate);
    float worst = 0.0f;
    for (int ch = 0; ch < expected.buffer.getNumChannels(); ++ch)
        for (int i = 0; i < expected.buffer.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (actual.buffer.getSample (ch, i) - expected.buffer.getSample (ch, i)));
    EXPECT_LE (worst, tolerance);
}

TEST_F (RenderFormats, EveryInputFormatRendersLikeTheWavOfTheSameSamples)
{
    const auto wav = folder.getChildFile ("in.wav");
    writeAudio (wav, signal, rate, 24);
    const auto reference = readAudio (render (wav, "from-wav.wav"));
    ASSERT_GT (reference.buffer.getMagnitude (0, reference.buffer.getNumSamples()), 0.01f);

    const auto aiff = folder.getChildFile ("in.aiff");
    writeAudio (aiff, signal, rate, 24);
    const auto flac = folder.getChildFile ("in.flac");
    const auto ogg = folder.getChildFile ("in.ogg");
    juce::String output;
    // Both encoders start from the 24-bit WAV and not from the signal in memory, so the FLAC file
    // holds exactly the samples that the reference render was made from.
    ASSERT_TRUE (runProgram ({ findProgram ("flac"), "--silent", "--force", "-o", flac.getFullPathName(), wav.getFullPathName() }, output)) << output;
    ASSERT_TRUE (runProgram ({ findProgram ("oggenc"), "--quiet", "-q", "8", "-o", ogg.getFullPathName(), wav.getFullPathName() }, output)) << output;

    // Lossless inputs decode to the WAV's samples, so the renders agree bit for bit.
    for (const auto& input : { aiff, flac })
    {
        SCOPED_TRACE (input.getFileName().toStdString());
        expectSameSamples (readAudio (render (input, "from-" + input.getFileExtension().substring (1) + ".wav")), reference, 0.0f);
    }

    // Ogg Vorbis is lossy: the render is that of the decoded samples, which the reference
    // decoder gives at 16 bits, so the two differ by what a 16-bit step becomes through the curve.
    const auto decoded = folder.getChildFile ("ogg-decoded.wav");
    ASSERT_TRUE (runProgram ({ findProgram ("oggdec"), "--quiet", "-o", decoded.getFullPathName(), ogg.getFullPathName() }, output)) << output;
    const auto fromDecoded = readAudio (render (decoded, "from-ogg-decoded.wav"));
    const auto fromOgg = readAudio (render (ogg, "from-ogg.wav"));
    expectSameSamples (fromOgg, fromDecoded, 5.0e-3f); // measured: 1.4e-3
    // The comparison means something only if the Ogg file holds the signal.
    const auto decodedInput = readAudio (decoded);
    // The ratio of the two sums is the error energy relative to the signal energy, and the sample
    // count cancels out. The limit of 0.1 on its square root means an error 20 dB below the
    // signal.
    double difference = 0.0, level = 0.0;
    for (int ch = 0; ch < signal.getNumChannels(); ++ch)
        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            difference += std::pow (decodedInput.buffer.getSample (ch, i) - signal.getSample (ch, i), 2.0);
            level += std::pow (signal.getSample (ch, i), 2.0);
        }
    EXPECT_LT (std::sqrt (difference / level), 0.1) << "coding error relative to the signal, RMS";
    EXPECT_GT (fromOgg.buffer.getMagnitude (0, fromOgg.buffer.getNumSamples()), 0.01f);
}

TEST_F (RenderFormats, EveryOutputKindHoldsTheFloatRenderAtItsResolution)
{
    const auto input = folder.getChildFile ("in.wav");
    writeAudio (input, signal, rate, 24);
    const auto floatRender = readAudio (render (input, "float.wav"));
    ASSERT_TRUE (floatRender.isFloat);
    // An integer file cannot hold values beyond full scale while the float render can, so the
    // integer outputs are compared with this clipped copy. The float output is compared with the
    // untouched render.
    auto clipped = floatRender;
    for (int ch = 0; ch < clipped.buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clip (clipped.buffer.getWritePointer (ch), clipped.buffer.getReadPointer (ch), -1.0f, 1.0f,
                                           clipped.buffer.getNumSamples());

    struct Case
    {
        const char* name;
        const char* bits; // nullptr: the container's default
        int expectedBits;
        const char* sameAs; // a WAV of the same resolution that must match sample for sample
    };
    // The order of the rows matters: sameAs names a file that an earlier row, or the render above,
    // has already left in the folder, so 16.wav and 24.wav must come before the FLAC rows.
    const Case cases[] = {
        { "explicit-float.wav", "float", 32, "float.wav" },
        { "16.wav", "16", 16, nullptr },
        { "24.wav", "24", 24, nullptr },
        { "32.wav", "32", 32, nullptr },
        { "16.flac", "16", 16, "16.wav" },
        { "24.flac", "24", 24, "24.wav" },
        { "default.flac", nullptr, 24, "24.wav" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto file = render (input, c.name, c.bits != nullptr ? juce::StringArray { "--bits", c.bits } : juce::StringArray {});
        // From here on file is the decoded WAV, so the depth checked below is the one the
        // reference decoder found in the FLAC file.
        if (file.hasFileExtension ("flac"))
            file = decodeFlac (file);
        const auto audio = readAudio (file);
        EXPECT_EQ (audio.bits, c.expectedBits);
        const bool isFloat = c.bits != nullptr && std::string (c.bits) == "float";
        EXPECT_EQ (audio.isFloat, isFloat);
        // One step at N bits is 2 to the power 1 - N, so 16 bits allow about 0.0000305, and the
        // factor 1.0001 absorbs rounding in the comparison. At 32 bits the step is finer than the
        // spacing of floats near full scale, so loud samples have to match exactly.
        if (isFloat)
            expectSameSamples (audio, floatRender, 0.0f);
        else // within one step of the output's resolution of the render, clipped to full scale
            expectSameSamples (audio, clipped, std::pow (2.0f, 1.0f - static_cast<float> (c.expectedBits)) * 1.0001f);
        if (c.sameAs != nullptr)
            expectSameSamples (audio, readAudio (folder.getChildFile (c.sameAs)), 0.0f);
    }
}
