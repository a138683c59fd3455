/*
 * Drives the processor as a host would: choose a bus layout, prepare, set parameters, process
 * blocks, then compare samples. Many tests run two paths that should agree, such as one long block
 * against several short ones, or an instance given bad values against one that never saw them, and
 * demand exactly equal output. That works only if both paths start from the same state, hence the
 * repeated prepare and reset calls. Others check what the host is told: supported layouts, fixed
 * properties, the program name and parameter text.
 */
#include "engine/PluginProcessor.h"
#include "parameters/Constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace quillwort;

namespace
{
struct Processor : ::testing::Test
{
    // Declared before the processor, so JUCE is initialised before the processor is built and shut
    // down after it is gone.
    juce::ScopedJuceInitialiser_GUI juce;
    QuillwortTemplateAudioProcessor processor;

    void setReal (const juce::String& id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // ASSERT_TRUE returns from the enclosing function, which must therefore be void. A failure
    // ends this helper, not the test that called it.
    void useLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }

    static juce::AudioBuffer<float> sine (int channels, int samples, float amplitude = 0.5f)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        // The second channel is shifted by 0.7 radians, so swapped or duplicated channels give
        // different samples.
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

// Compares exactly, without tolerance, over the length of a; b must be at least as long. A NaN in
// either buffer makes the result false, because it is unequal even to itself.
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
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    } cases[] = {
        { Set::mono(), Set::mono(), true },           { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true },       { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false }, { Set::stereo(), Set::createLCR(), false },
        { Set::disabled(), Set::stereo(), false },    { Set::createLCR(), Set::stereo(), false },
    };
    // Asks whether a layout is supported without applying it, so the processor keeps its current
    // layout and the cases do not influence each other.
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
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
    // Set after prepareToPlay on purpose: the new target has to be picked up by the reset still
    // pending when the empty block arrives.
    setReal (kParameter_Gain, 24.0f);

    juce::AudioBuffer<float> empty (2, 0);
    process (empty);
    // The snap happened on the empty block: the next block starts on the new target.
    EXPECT_EQ (processor.getSignalChain().getDriveSmoother().current, std::pow (10.0f, 2.4f));
    EXPECT_EQ (processor.getSignalChain().getDriveSmoother().state, -1);
}

TEST_F (Processor, MonoOutputIgnoresTiltAndMonoToStereoDuplicatesTheInput)
{
    // Mono to mono: Stereo Tilt has no effect.
    useLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono());
    processor.prepareToPlay (48000.0, 256);
    auto centre = sine (1, 256);
    process (centre);

    setReal (kParameter_StereoTilt, 20.0f);
    // Clears what the first run left behind, so that both runs start alike and the tilt is the one
    // difference between them.
    processor.reset();
    auto tilted = sine (1, 256);
    process (tilted);
    EXPECT_TRUE (sameSamples (centre, tilted, 1));

    // Mono to stereo: identical sides at tilt 0, different sides otherwise.
    useLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    for (float tilt : { 0.0f, 20.0f })
    {
        setReal (kParameter_StereoTilt, tilt);
        // Preparing again inside the loop gives each tilt the same starting point and lets the new
        // value apply from the first sample.
        processor.prepareToPlay (48000.0, 256);
        auto buffer = sine (2, 256);
        buffer.clear (1, 0, 256); // what a host hands over in the unused second channel
        // One large stray sample in the second channel. If it were read as input, the two sides
        // would differ at tilt 0.
        buffer.setSample (1, 3, 123.0f);
        process (buffer);
        bool identical = true;
        for (int i = 0; i < 256; ++i)
            identical = identical && buffer.getSample (0, i) == buffer.getSample (1, i);
        EXPECT_EQ (identical, tilt == 0.0f) << "tilt " << tilt;
        // Two silent channels would also be identical, so the output has to contain a signal.
        EXPECT_NE (buffer.getMagnitude (0, 0, 256), 0.0f);
    }
}

TEST_F (Processor, BlockLongerThanAnnouncedIsProcessedInPreparedSlices)
{
    useLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    setReal (kParameter_HighPass, 100.0f);

    const int prepared = 64;
    // Gives 337 samples: five full slices of 64 and a remainder of 17, so the short last slice is
    // covered too.
    const int total = 64 * 5 + 17;

    processor.prepareToPlay (44100.0, prepared);
    auto whole = sine (2, total);
    process (whole);

    // Preparing a second time discards the filter and smoothing state of the first run; without it
    // the two results could not match exactly.
    processor.prepareToPlay (44100.0, prepared);
    auto sliced = sine (2, total);
    for (int start = 0; start < total; start += prepared)
    {
        const int count = std::min (prepared, total - start);
        // Refers to the memory of the larger buffer from the given start, without copying, so the
        // processed slices build up the full result in place.
        juce::AudioBuffer<float> part (sliced.getArrayOfWritePointers(), 2, start, count);
        process (part);
    }

    EXPECT_TRUE (sameSamples (whole, sliced, 2));
    // Equal infinities would pass the comparison above, so finiteness is checked separately.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            ASSERT_TRUE (std::isfinite (whole.getSample (c, i)));
}

TEST_F (Processor, DryWetZeroGivesTheTiltedDrySignal)
{
    useLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    setReal (kParameter_DryWet, 0.0f);
    setReal (kParameter_StereoTilt, 10.0f);
    processor.prepareToPlay (48000.0, 128);
    const auto input = sine (2, 128);
    auto buffer = input;
    process (buffer);

    // A tilt of 10 becomes 0.1: the left side is scaled by 0.9 and the right by 1.1, so a sample
    // of 0.5 turns into 0.45 or 0.55.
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
    // Yields an unused name in the temporary folder and creates nothing; the next line makes the
    // directory.
    const auto folder = juce::File::createTempFile ("programs");
    ASSERT_TRUE (folder.createDirectory());
    const auto preset = folder.getChildFile ("Warm Fuzz.qw");
    processor.presetManager.savePreset (preset);
    // Delivers the pending change at once instead of waiting for the message loop, so the name and
    // the host's counter can be checked right away.
    processor.presetManager.dispatchPendingMessages();

    EXPECT_EQ (processor.getProgramName (0), "Warm Fuzz");
    EXPECT_GE (host.programChanges, 1);

    // Starts counting afresh, so the next check cannot be satisfied by the notification from
    // saving.
    host.programChanges = 0;
    processor.presetManager.setCurrentPresetPath (kDefaultPresetPath);
    processor.presetManager.dispatchPendingMessages();
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_GE (host.programChanges, 1);

    // The listener is a local object and the processor outlives it, so it has to be removed before
    // the test returns.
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
        // setValue by itself informs nobody, so the listeners are called separately. They receive
        // the raw number, which means that a NaN reaches them too; the other route combines both
        // steps in one call.
        static_cast<juce::AudioProcessorParameter&> (parameter).setValue (normalised);
        parameter.sendValueChangedMessageToListeners (normalised);
    }
    else
    {
        parameter.setValueNotifyingHost (normalised);
    }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
} // namespace

TEST_F (Processor, NonFiniteParameterValuesAreIgnoredAndOutOfRangeOnesClampedThroughEveryDoor)
{
    struct Bad
    {
        float normalised;
        float expected; // normalised value afterwards; NaN: unchanged
    };
    // Three non-finite inputs must leave the value as it was, marked by NaN in the second column.
    // Then 1.5 is clamped to 1 and -0.5 to 0.
    const Bad bads[] = { { kNaN, kNaN }, { kInf, kNaN }, { -kInf, kNaN }, { 1.5f, 1.0f }, { -0.5f, 0.0f } };
    constexpr int block = 256;
    const auto input = sine (2, block * 6);

    // Tries each parameter with both doors and all five values, ten combinations per parameter. A
    // new pair of processors for each one keeps a bad value from affecting later cases.
    for (const auto& spec : kParameterCatalogue)
        for (auto door : { Door::wrapperSetValue, Door::setValueNotifyingHost })
            for (const auto& bad : bads)
            {
                const std::string what = std::string (spec.identifier) + " door " + std::to_string (static_cast<int> (door)) + " value "
                                         + std::to_string (bad.normalised);
                // A value away from both ends, so that clamping and ignoring are told apart.
                QuillwortTemplateAudioProcessor hit, clean;
                for (auto* p : { &hit, &clean })
                {
                    p->prepareToPlay (48000.0, block);
                    p->parameters.getParameter (spec.identifier)->setValueNotifyingHost (0.4f);
                }
                auto& parameter = *hit.parameters.getParameter (spec.identifier);
                // Read back rather than assumed to be 0.4, since a parameter with discrete steps
                // may settle on a nearby value.
                const float before = parameter.getValue();

                juce::AudioBuffer<float> hitOut (input), cleanOut (input);
                juce::MidiBuffer midi;
                for (int b = 0; b < 6; ++b)
                {
                    // Three blocks run before the bad value and three after it, so it strikes
                    // while smoothers and filters already hold state.
                    if (b == 3)
                    {
                        send (parameter, door, bad.normalised);
                        const float expected = std::isnan (bad.expected) ? before : bad.expected;
                        EXPECT_EQ (parameter.getValue(), expected) << what;
                        EXPECT_TRUE (std::isfinite (hit.parameters.getRawParameterValue (spec.identifier)->load())) << what;
                        // The clean instance gets the clamped value by the normal route at the
                        // same block. For ignored values it gets nothing, so its output shows what
                        // the other one should sound like.
                        if (! std::isnan (bad.expected))
                            clean.parameters.getParameter (spec.identifier)->setValueNotifyingHost (bad.expected);
                    }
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
                // Looking at the parameter is not enough: equal samples across all six blocks show
                // that the bad value did not reach the audio path either.
                EXPECT_TRUE (sameSamples (hitOut, cleanOut, 2)) << what;
            }
}

TEST_F (Processor, TypedTextThatNamesNoFiniteNumberLeavesTheParameterWhereItIs)
{
    for (const auto& spec : kParameterCatalogue)
    {
        auto& parameter = *processor.parameters.getParameter (spec.identifier);
        parameter.setValueNotifyingHost (0.3f);
        const float before = parameter.getValue();
        // The last three texts look like ordinary numbers but exceed what a float can hold, so
        // they belong with the spelled-out infinities.
        for (const char* text : { "nan", "NaN", "inf", "-inf", "Infinity", "1e999", "-1e999", "1e99999999999" })
        {
            const float normalised = parameter.getValueForText (text);
            EXPECT_EQ (normalised, before) << spec.identifier << " \"" << text << "\"";
            // Sends the parsed value back, as an editor would after text entry, to show that the
            // full round trip leaves the parameter alone.
            parameter.setValueNotifyingHost (normalised);
            EXPECT_EQ (parameter.getValue(), before) << spec.identifier << " \"" << text << "\"";
        }
        // Finite text reads as before: a bare number in the real unit, clamped.
        if (! spec.isChoice)
        {
            EXPECT_EQ (parameter.getValueForText ("1e30"), 1.0f) << spec.identifier;
        }
        // Asking for the text of NaN must give the text of the current value, so a display never
        // shows "nan".
        EXPECT_EQ (parameter.getText (kNaN, 64), parameter.getText (before, 64)) << spec.identifier;
    }
}

TEST_F (Processor, UnusableSampleRatesAndBlockSizesGiveSilenceUntilAValidPrepare)
{
    constexpr int block = 128;
    setReal (kParameter_Gain, 17.0f);
    setReal (kParameter_Type, 5.0f);
    const auto input = sine (2, block);

    QuillwortTemplateAudioProcessor fresh;
    // Copies the normalised value directly, which avoids a second conversion from real units and
    // keeps both instances exactly equal.
    fresh.parameters.getParameter (kParameter_Gain)->setValueNotifyingHost (processor.parameters.getParameter (kParameter_Gain)->getValue());
    fresh.parameters.getParameter (kParameter_Type)->setValueNotifyingHost (processor.parameters.getParameter (kParameter_Type)->getValue());
    fresh.prepareToPlay (48000.0, block);
    juce::AudioBuffer<float> expected (input);
    juce::MidiBuffer midi;
    fresh.processBlock (expected, midi);

    struct Call
    {
        double rate;
        int size;
    } calls[] = { { 0.0, block },   { -48000.0, block }, { std::nan (""), block }, { std::numeric_limits<double>::infinity(), block },
                  { 1.0e300, block }, { 48000.0, 0 },      { 48000.0, -64 } };
    // The calls run one after another on the same processor, so each bad prepare also follows the
    // effects of those before it.
    for (const auto& call : calls)
    {
        processor.prepareToPlay (call.rate, call.size);
        // Starts from a sine, so zeros in the output mean that the block was actively cleared
        // rather than left untouched.
        auto buffer = input;
        process (buffer);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (buffer.getSample (c, i), 0.0f) << call.rate << " Hz, " << call.size << " samples";
        EXPECT_EQ (processor.parameters.getRawParameterValue (kParameter_Gain)->load(), 17.0f);
    }

    processor.prepareToPlay (48000.0, block);
    auto buffer = input;
    process (buffer);
    // Matches an instance that never saw a bad call, so nothing from the refused ones may linger
    // after a valid prepare.
    EXPECT_TRUE (sameSamples (buffer, expected, 2));
}
