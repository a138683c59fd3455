/*
 * Drives the whole processor as a host would: bus layouts, prepare, parameter changes and blocks
 * of audio. Most audio checks compare two runs sample for sample, one on the path under test and
 * one on a plain path that must give the same result, so both need identical input and settings.
 * The fixture holds a ready processor for the simple cases. render() builds a new one for each run
 * where block sizes, rates or layouts vary. Settings and layout come before prepareToPlay unless a
 * test is about a change made afterwards.
 */
#include "BusLayouts.h"
#include "engine/PluginProcessor.h"
#include "parameters/Constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace quillwort;

namespace
{
// `juce` is declared first so that it is set up before the processor and torn down after it.
struct Processor : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    QuillwortTemplateAudioProcessor processor;

    // Takes a value in real units, such as 24 for Gain, and converts it to the 0..1 that the
    // parameter expects.
    void setReal (const juce::String& id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void useLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        // A failed ASSERT leaves only this helper. The test is marked as failed but carries on
        // with the old layout.
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }

    static juce::AudioBuffer<float> sine (int channels, int samples, float amplitude = 0.5f)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        // The phase moves by 0.7 radians from one channel to the next, so swapped or mixed
        // channels change the result.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, amplitude * std::sin (0.05f * static_cast<float> (i) + 0.7f * static_cast<float> (c)));
        return buffer;
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }
};

// Compares exactly, without a tolerance. A NaN differs from itself, so a buffer holding one never
// matches. `b` must have at least the channels and samples that are read from `a`.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels)
{
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;
    return true;
}
} // namespace

TEST_F (Processor, AcceptsExactlyMonoToMonoMonoToStereoAndStereoToStereo)
{
    // Asks about every pairing of the 18 stem formats and the disabled bus, 19 * 19 = 361 in all.
    // The order counts in the comparison too; both lists follow the table.
    const auto accepted = layouts::acceptedPairs (layouts::stemFormatsAndDisabled(), [this] (const auto& in, const auto& out) {
        return processor.checkBusesLayoutSupported (layouts::mainBuses (in, out));
    });
    EXPECT_EQ (accepted, layouts::accepted);
}

TEST_F (Processor, ReportsIdentityTailLatencyAndOneProgram)
{
    EXPECT_EQ (processor.getName(), "Gallivant v2");
    EXPECT_EQ (processor.getTailLengthSeconds(), 300.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
}

TEST_F (Processor, ZeroLengthBlockWritesNothingButStillTakesThePendingReset)
{
    useLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    processor.prepareToPlay (48000.0, 64);
    // Set after prepareToPlay, so only the pending reset can bring the smoother straight to it. 24
    // dB gives a drive of 10 to the power 24 / 10, about 251.
    setReal (kParameter_Gain, 24.0f);

    juce::AudioBuffer<float> empty (2, 0);
    process (empty);
    // The snap happened on the empty block: the next block starts on the new target.
    EXPECT_EQ (processor.getSignalChain().getDriveSmoother().current, std::pow (10.0f, 2.4f));
    EXPECT_EQ (processor.getSignalChain().getDriveSmoother().state, -1);
}

TEST_F (Processor, DryWetZeroGivesTheTiltedDrySignal)
{
    useLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    // Both values are in place before prepareToPlay, so the first block already runs on them and
    // each sample can be checked against a fixed factor.
    setReal (kParameter_DryWet, 0.0f);
    setReal (kParameter_StereoTilt, 10.0f);
    processor.prepareToPlay (48000.0, 128);
    // Processing overwrites its buffer, so the untouched input is kept for the comparison.
    const auto input = sine (2, 128);
    auto buffer = input;
    process (buffer);

    // A tilt of 10 percent is t = 0.1, which scales the left side by 0.9 and the right by 1.1.
    const float t = 0.1f;
    for (int i = 0; i < 128; ++i)
    {
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), input.getSample (0, i) * (1.0f - t));
        EXPECT_FLOAT_EQ (buffer.getSample (1, i), input.getSample (1, i) * (1.0f + t));
    }
}

namespace
{
/** Tells whether the host was told that the program changed. */
struct HostDisplay final : juce::AudioProcessorListener
{
    int programChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        programChanges += details.programChanged ? 1 : 0;
    }
};
} // namespace

TEST_F (Processor, TheOneProgramCarriesTheCurrentPresetsNameAndTheHostHearsOfChanges)
{
    HostDisplay host;
    processor.addListener (&host);
    // createTempFile only picks an unused name; the folder itself is made on the next line.
    const auto folder = juce::File::createTempFile ("programs");
    ASSERT_TRUE (folder.createDirectory());
    const auto preset = folder.getChildFile ("Warm Fuzz.qw");
    processor.presetManager.savePreset (preset);
    // The test runs no message loop, so a waiting change message has to be delivered by hand
    // before its effects can be checked.
    processor.presetManager.dispatchPendingMessages();

    EXPECT_EQ (processor.getProgramName (0), "Warm Fuzz");
    EXPECT_GE (host.programChanges, 1);

    // Cleared so that the count below can only come from going back to the default preset.
    host.programChanges = 0;
    processor.presetManager.setCurrentPresetPath (kDefaultPresetPath);
    processor.presetManager.dispatchPendingMessages();
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_GE (host.programChanges, 1);

    // `host` lives on this function's stack while the processor belongs to the fixture, so it must
    // be taken off before it goes out of scope.
    processor.removeListener (&host);
    folder.deleteRecursively();
}

namespace
{
/** What a host can hand a parameter, and through which call. */
enum class Door
{
    wrapperSetValue,       // a plug-in wrapper applying a host change: setValue, then the listeners
    setValueNotifyingHost, // the editor or any thread
};

void send (juce::RangedAudioParameter& parameter, Door door, float normalised)
{
    if (door == Door::wrapperSetValue)
    {
        // setValue alone does not tell the listeners, so the second call is needed. It hands them
        // the value as sent, unclamped and possibly NaN, so listeners must cope with that
        // themselves.
        static_cast<juce::AudioProcessorParameter&> (parameter).setValue (normalised);
        parameter.sendValueChangedMessageToListeners (normalised);
    }
    else
    {
        parameter.setValueNotifyingHost (normalised);
    }
}

// Also serves as the "unchanged" mark in the table below, which has to be tested with isnan
// because NaN never equals itself.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
} // namespace

TEST_F (Processor, NonFiniteParameterValuesAreIgnoredAndOutOfRangeOnesClampedThroughEveryDoor)
{
    // `hit` receives the bad value and `clean` only what it should amount to: nothing when the
    // value is ignored, or the range end when it is clamped. If their outputs agree in every
    // sample, the bad value left no trace in the audio path either.
    struct Bad
    {
        float normalised;
        float expected; // normalised value afterwards; NaN: unchanged
    };
    const Bad bads[] = { { kNaN, kNaN }, { kInf, kNaN }, { -kInf, kNaN }, { 1.5f, 1.0f }, { -0.5f, 0.0f } };
    constexpr int block = 256;
    const auto input = sine (2, block * 6);

    for (const auto& entry : kParameterCatalogue)
        for (auto door : { Door::wrapperSetValue, Door::setValueNotifyingHost })
            for (const auto& bad : bads)
            {
                const std::string what = std::string (entry.identifier) + " door " + std::to_string (static_cast<int> (door)) + " value "
                                         + std::to_string (bad.normalised);
                // A value away from both ends, so that clamping and ignoring are told apart.
                QuillwortTemplateAudioProcessor hit, clean;
                for (auto* p : { &hit, &clean })
                {
                    p->prepareToPlay (48000.0, block);
                    p->parameters.getParameter (entry.identifier)->setValueNotifyingHost (0.4f);
                }
                auto& parameter = *hit.parameters.getParameter (entry.identifier);
                // Read back instead of assumed to be 0.4, since a stepped parameter can settle on
                // a nearby step.
                const float before = parameter.getValue();

                juce::AudioBuffer<float> hitOut (input), cleanOut (input);
                juce::MidiBuffer midi;
                // Three blocks run before the value arrives, so it meets a processor in motion;
                // the three from b == 3 on give its effects time to show.
                for (int b = 0; b < 6; ++b)
                {
                    if (b == 3)
                    {
                        send (parameter, door, bad.normalised);
                        const float expected = std::isnan (bad.expected) ? before : bad.expected;
                        EXPECT_EQ (parameter.getValue(), expected) << what;
                        EXPECT_TRUE (std::isfinite (hit.parameters.getRawParameterValue (entry.identifier)->load())) << what;
                        // For 1.5 this sends a proper 1.0 at the same block boundary, so any
                        // smoothing starts at the same sample in both.
                        if (! std::isnan (bad.expected))
                            clean.parameters.getParameter (entry.identifier)->setValueNotifyingHost (bad.expected);
                    }
                    // Blocks are processed in place, so each processor needs its own copy of the
                    // input.
                    juce::AudioBuffer<float> h (2, block), c (2, block);
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        h.copyFrom (ch, 0, input, ch, b * block, block);
                        c.copyFrom (ch, 0, input, ch, b * block, block);
                    }
                    hit.processBlock (h, midi);
                    clean.processBlock (c, midi);
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        hitOut.copyFrom (ch, b * block, h, ch, 0, block);
                        cleanOut.copyFrom (ch, b * block, c, ch, 0, block);
                    }
                }
                EXPECT_TRUE (sameSamples (hitOut, cleanOut, 2)) << what;
            }
}

TEST_F (Processor, TypedTextThatNamesNoFiniteNumberLeavesTheParameterWhereItIs)
{
    for (const auto& entry : kParameterCatalogue)
    {
        auto& parameter = *processor.parameters.getParameter (entry.identifier);
        parameter.setValueNotifyingHost (0.3f);
        const float before = parameter.getValue();
        // Covers spelled-out non-numbers as well as digits too large for a double: "1e999"
        // overflows to infinity.
        for (const char* text : { "nan", "NaN", "inf", "-inf", "Infinity", "1e999", "-1e999", "1e99999999999" })
        {
            // Text without a usable number has to return the current position, so a caller that
            // applies the result changes nothing.
            const float normalised = parameter.getValueForText (text);
            EXPECT_EQ (normalised, before) << entry.identifier << " \"" << text << "\"";
            parameter.setValueNotifyingHost (normalised);
            EXPECT_EQ (parameter.getValue(), before) << entry.identifier << " \"" << text << "\"";
        }
        // Finite text reads as before: a bare number in the real unit, clamped.
        if (! entry.isChoice)
        {
            EXPECT_EQ (parameter.getValueForText ("1e30"), 1.0f) << entry.identifier;
        }
        // Asked to format NaN, the parameter shows the text of its current value.
        EXPECT_EQ (parameter.getText (kNaN, 64), parameter.getText (before, 64)) << entry.identifier;
    }
}

TEST_F (Processor, UnusableSampleRatesAndBlockSizesGiveSilenceUntilAValidPrepare)
{
    constexpr int block = 128;
    setReal (kParameter_Gain, 17.0f);
    setReal (kParameter_Type, 5.0f);
    const auto input = sine (2, block);

    // The reference never sees a bad prepare. It takes the same normalised values and renders the
    // block that the recovered processor must reproduce.
    QuillwortTemplateAudioProcessor fresh;
    fresh.parameters.getParameter (kParameter_Gain)->setValueNotifyingHost (processor.parameters.getParameter (kParameter_Gain)->getValue());
    fresh.parameters.getParameter (kParameter_Type)->setValueNotifyingHost (processor.parameters.getParameter (kParameter_Type)->getValue());
    fresh.prepareToPlay (48000.0, block);
    juce::AudioBuffer<float> expected (input);
    juce::MidiBuffer midi;
    fresh.processBlock (expected, midi);

    // Each row has one usable number beside a bad one, so it shows which of them was refused.
    // 1.0e300 is finite and positive, so checking only for those would let it through.
    struct Call
    {
        double rate;
        int size;
    } calls[] = { { 0.0, block },   { -48000.0, block }, { std::nan (""), block }, { std::numeric_limits<double>::infinity(), block },
                  { 1.0e300, block }, { 48000.0, 0 },      { 48000.0, -64 } };
    for (const auto& call : calls)
    {
        processor.prepareToPlay (call.rate, call.size);
        // A fresh copy for each call, because the previous one has been overwritten with silence.
        auto buffer = input;
        process (buffer);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (buffer.getSample (c, i), 0.0f) << call.rate << " Hz, " << call.size << " samples";
        EXPECT_EQ (processor.parameters.getRawParameterValue (kParameter_Gain)->load(), 17.0f);
    }

    // An exact match with the reference shows that none of the refused calls left state behind and
    // that the parameters outlived them.
    processor.prepareToPlay (48000.0, block);
    auto buffer = input;
    process (buffer);
    EXPECT_TRUE (sameSamples (buffer, expected, 2));
}

namespace
{
using Settings = std::vector<std::pair<juce::String, float>>;

// `prepared` and `hostBlock` are separate so that a host can hand over more than it announced.
// With 64 and 0, a run of 1000 samples arrives as a single block of 1000.
struct Run
{
    juce::AudioChannelSet in, out;
    double rate;
    int prepared;      // the block size announced in prepareToPlay
    int hostBlock;     // the size of the blocks the host hands over; 0: everything in one call
    Settings settings; // real values, set before prepareToPlay
};

// A fresh processor renders `total` samples of a programme with loud and near-silent stretches
// (the gate opens and closes) and noise. The second channel of mono-to-stereo holds junk, as a
// host may leave it there.
juce::AudioBuffer<float> render (const Run& run, int total)
{
    QuillwortTemplateAudioProcessor processor;
    // Applied in order, so when an id occurs twice the later value wins.
    for (const auto& [id, value] : run.settings)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE (processor.setBusesLayout (layouts::mainBuses (run.in, run.out)));
    processor.prepareToPlay (run.rate, run.prepared);

    // Sized by the output, because processing is in place: mono to stereo needs two channels
    // though only one carries input.
    juce::AudioBuffer<float> buffer (run.out.size(), total);
    // The fixed seed gives each call the same noise. Without it two renders could not be compared
    // sample for sample.
    juce::Random noise (3);
    for (int i = 0; i < total; ++i)
    {
        const auto t = static_cast<double> (i) / run.rate;
        const float level = (i / 1500) % 4 == 3 ? 0.0005f : 0.7f;
        for (int c = 0; c < run.out.size(); ++c)
        {
            // 220 Hz in the first channel and 3300 Hz in the second, so the channels cannot be
            // mistaken for each other.
            const auto tone = std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 3080.0 * c) * t);
            const float x = level * (0.8f * static_cast<float> (tone) + 0.2f * (2.0f * noise.nextFloat() - 1.0f));
            // Channels beyond the input are filled seven times as loud, so that reading them by
            // mistake would show clearly.
            buffer.setSample (c, i, c < run.in.size() ? x : 7.0f * x);
        }
    }

    juce::MidiBuffer midi;
    const int step = run.hostBlock > 0 ? run.hostBlock : total;
    for (int start = 0; start < total; start += step)
    {
        // This buffer refers to the samples of `buffer` without copying them, so the output lands
        // there directly. The last part may be shorter: 1000 samples in blocks of 64 end with 40.
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, std::min (step, total - start));
        processor.processBlock (part, midi);
    }
    return buffer;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// Already contains a StereoTilt, so a test that wants another has to append it after this one.
const Settings busy { { kParameter_Type, 9.0f },       { kParameter_Gain, 18.0f },    { kParameter_Spectrum, 4000.0f },
                      { kParameter_StereoTilt, 10.0f }, { kParameter_HighPass, 80.0f }, { kParameter_DryWet, 60.0f } };
} // namespace

TEST_F (Processor, BlocksLongerThanAnnouncedGiveWhatShorterOrUnslicedBlocksGive)
{
    // A host may hand over more samples than it announced: the processor works through them in
    // slices of the announced size, which must change no sample against the host slicing them
    // itself or announcing the whole length.
    using Set = juce::AudioChannelSet;
    const struct Case
    {
        const char* what;
        Set in, out;
        double rate;
        int prepared, total;
        Settings settings;
    } cases[] = {
        { "high pass only, five blocks and a bit", Set::stereo(), Set::stereo(), 44100.0, 64, 64 * 5 + 17, { { kParameter_HighPass, 100.0f } } },
        { "every stage busy", Set::stereo(), Set::stereo(), 48000.0, 64, 1000, busy },
        { "mono to stereo", Set::mono(), Set::stereo(), 48000.0, 100, 1000, busy },
        { "mono", Set::mono(), Set::mono(), 96000.0, 32, 777, busy },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The reference announces the full length and gets it in one call, so no slicing is
        // needed.
        const auto unsliced = render ({ c.in, c.out, c.rate, c.total, 0, c.settings }, c.total);
        // Announces `prepared` but hands over everything at once: 337 samples against 64 make five
        // full slices and one of 17.
        const auto longBlock = render ({ c.in, c.out, c.rate, c.prepared, 0, c.settings }, c.total);
        // Here the host cuts the blocks itself, so no call exceeds what was announced.
        const auto hostSliced = render ({ c.in, c.out, c.rate, c.prepared, c.prepared, c.settings }, c.total);
        EXPECT_TRUE (sameSamples (longBlock, unsliced, c.out.size()));
        EXPECT_TRUE (sameSamples (hostSliced, unsliced, c.out.size()));
        EXPECT_TRUE (allFinite (unsliced));
        // Silent outputs would also match each other, so the run must have produced a signal.
        EXPECT_GT (unsliced.getMagnitude (0, 0, c.total), 0.01f);
    }
}

TEST_F (Processor, MonoInputFeedsBothSidesAndTiltActsOnlyOnStereoOutput)
{
    using Set = juce::AudioChannelSet;
    enum class Expect { equalSides, differentSides, sameAsUntilted };
    const struct Case
    {
        const char* what;
        Set out;
        float tilt;
        Expect expect;
    } cases[] = {
        // Equal sides also show that the junk in the second channel was not used.
        { "mono to stereo, centred", Set::stereo(), 0.0f, Expect::equalSides },
        { "mono to stereo, tilted left", Set::stereo(), -12.0f, Expect::differentSides },
        { "mono to stereo, tilted right", Set::stereo(), 20.0f, Expect::differentSides },
        { "mono to mono, tilted", Set::mono(), 20.0f, Expect::sameAsUntilted },
    };
    // Four full blocks and a short one of 100 samples.
    constexpr int total = 4 * 256 + 100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto settings = busy;
        // Comes after the tilt of 10 already in `busy` and overrides it, as render() applies the
        // settings in order.
        settings.push_back ({ kParameter_StereoTilt, c.tilt });
        const auto output = render ({ Set::mono(), c.out, 48000.0, 256, 256, settings }, total);
        EXPECT_GT (output.getMagnitude (0, 0, total), 0.01f);
        switch (c.expect)
        {
            case Expect::equalSides:
            case Expect::differentSides:
            {
                bool equal = true;
                // One differing sample is enough to make the sides count as different.
                for (int i = 0; i < total; ++i)
                    equal = equal && output.getSample (0, i) == output.getSample (1, i);
                EXPECT_EQ (equal, c.expect == Expect::equalSides);
                break;
            }
            case Expect::sameAsUntilted:
            {
                // Changes the tilt appended above, which must still be the last entry. All else
                // stays the same, so matching output means that tilt does nothing on a mono
                // output.
                settings.back().second = 0.0f;
                EXPECT_TRUE (sameSamples (output, render ({ Set::mono(), c.out, 48000.0, 256, 256, settings }, total), 1));
                break;
            }
        }
    }
}
