/*
 * Checks the committed preset files against the generator, the processor's defaults and the curve
 * names, then measures how loud each one plays. The tests list the bank through one sorted helper
 * and load presets into processors made for that one purpose, so no parameter value carries over
 * from preset to preset. For the level check, pink noise and a sine sweep are pushed block by
 * block through a freshly loaded preset, and the peak comes back in decibels.
 */
#include "StateTestSupport.h"

#include "FactoryBank.h"

#include <cmath>

using namespace statetest;
using namespace quillwort;

namespace
{
const juce::File committedBank (GALLIVANT_FACTORY_PRESETS);

juce::Array<juce::File> committedPresets()
{
    auto files = committedBank.findChildFiles (juce::File::findFiles, false, kPresetExtension);
    files.sort();
    return files;
}

struct FactoryPresets : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    TemporaryHome home;
};

// The fixed seed gives the same noise in each run, so the level limits cannot fail by chance. The
// result is scaled to a peak of 0.5, which matches the amplitude of the sweep.
std::vector<float> pinkNoise (int samples)
{
    // Paul Kellet's filter over seeded white noise.
    juce::Random random (1234);
    std::vector<float> out ((size_t) samples);
    double b[7] {};
    for (auto& s : out)
    {
        const double white = random.nextDouble() * 2.0 - 1.0;
        b[0] = 0.99886 * b[0] + white * 0.0555179;
        b[1] = 0.99332 * b[1] + white * 0.0750759;
        b[2] = 0.96900 * b[2] + white * 0.1538520;
        b[3] = 0.86650 * b[3] + white * 0.3104856;
        b[4] = 0.55000 * b[4] + white * 0.5329522;
        b[5] = -0.7616 * b[5] - white * 0.0168980;
        s = (float) (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362);
        // Set after the sum has used it, so b[6] adds the white sample of the step before; moving
        // this line up would change the filter.
        b[6] = white * 0.115926;
    }
    float peak = 0.0f;
    for (auto s : out)
        peak = std::max (peak, std::abs (s));
    for (auto& s : out)
        s *= 0.5f / peak;
    return out;
}

std::vector<float> sineSweep (int samples, double sampleRate)
{
    // Exponential, 20 Hz to 20 kHz.
    const double f0 = 20.0, f1 = 20000.0, duration = samples / sampleRate, k = std::log (f1 / f0);
    std::vector<float> out ((size_t) samples);
    for (int i = 0; i < samples; ++i)
    {
        const double t = i / sampleRate;
        // The phase is the integral of the frequency f0 * exp (k * t / duration). With three
        // seconds, k is ln 1000, about 6.91, and the pitch at 1.5 s is 20 * sqrt (1000), about 632
        // Hz.
        out[(size_t) i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * f0 * duration / k * (std::exp (t / duration * k) - 1.0)));
    }
    return out;
}

/** Peak of the stereo output in dBFS, or NaN when any sample is not finite. */
double peakThrough (const juce::File& preset, const std::vector<float>& input)
{
    constexpr int blockSize = 512;
    QuillwortTemplateAudioProcessor processor;
    processor.presetManager.loadPreset (preset);
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        const auto n = (int) std::min<size_t> (blockSize, input.size() - start);
        // The last block may be shorter: 96000 samples make 187 blocks of 512 and one of 256. The
        // final argument keeps the allocated memory when the buffer shrinks.
        buffer.setSize (2, n, false, false, true);
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, input.data() + start, n);
        processor.processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < n; ++i)
            {
                const auto s = buffer.getSample (channel, i);
                // Must come before the maximum: std::max (peak, NaN) returns peak, so a NaN sample
                // would otherwise go unnoticed.
                if (! std::isfinite (s))
                    return std::nan ("");
                peak = std::max (peak, std::abs (s));
            }
    }
    // The floor turns silence into -240 dBFS instead of minus infinity, so a silent preset fails
    // the lower limit with a readable number.
    return 20.0 * std::log10 (std::max (peak, 1.0e-12f));
}
} // namespace

TEST_F (FactoryPresets, CommittedBankIsWhatTheGeneratorWrites)
{
    TemporaryFolder generated;
    const auto written = writeFactoryBank (generated.folder);
    const auto committed = committedPresets();

    ASSERT_EQ (written.size(), (int) getFactoryBank().size() + 1);
    // The loop below visits only the written files, so the equal counts are what exposes a
    // committed file that the generator no longer writes.
    ASSERT_EQ (committed.size(), written.size());
    for (const auto& file : written)
    {
        SCOPED_TRACE (file.getFileName());
        const auto twin = committedBank.getChildFile (file.getFileName());
        ASSERT_TRUE (twin.existsAsFile());
        EXPECT_TRUE (twin.hasIdenticalContentTo (file)) << "regenerate with gallivant-presetgen";
    }
}

TEST_F (FactoryPresets, DefaultHoldsTheCatalogueDefaults)
{
    QuillwortTemplateAudioProcessor fresh, loaded;
    setValue (loaded, kParameter_Gain, 20.0f);
    setValue (loaded, kParameter_Type, 9.0f);
    loaded.presetManager.loadPreset (committedBank.getChildFile ("Default.qw"));

    EXPECT_EQ (values (loaded), values (fresh));
    EXPECT_EQ (loaded.presetManager.getCurrentPresetName(), "Default");
}

TEST_F (FactoryPresets, EachUsesTheCurveItIsNamedForAndTheBankCoversGateAndTilt)
{
    const auto typeNames = getTypeNames();
    bool gated = false, tilted = false;

    for (const auto& file : committedPresets())
    {
        SCOPED_TRACE (file.getFileName());
        QuillwortTemplateAudioProcessor processor;
        juce::StringArray alerts;
        processor.presetManager.onAlert = [&] (const juce::String&, const juce::String& message) { alerts.add (message); };
        processor.presetManager.loadPreset (file);

        // loadPreset is checked by its effects: a foreign file raises an alert, while an
        // unreadable one fails silently and shows only in the unchanged path.
        EXPECT_TRUE (alerts.isEmpty());
        EXPECT_EQ (processor.presetManager.getCurrentPresetPath(), file.getFullPathName());
        if (file.getFileNameWithoutExtension() != "Default")
        {
            EXPECT_TRUE (file.getFileNameWithoutExtension().contains (typeNames[(int) value (processor, kParameter_Type)]));
        }

        gated = gated || value (processor, kParameter_Threshold) > -60.0f;
        tilted = tilted || value (processor, kParameter_StereoTilt) != 0.0f;
    }

    EXPECT_TRUE (gated);
    EXPECT_TRUE (tilted);
}

TEST_F (FactoryPresets, PinkNoiseAndSweepComeOutFiniteBetweenMinus40AndPlus6dBFS)
{
    const auto noise = pinkNoise (2 * 48000);
    const auto sweep = sineSweep (3 * 48000, 48000.0);

    for (const auto& file : committedPresets())
    {
        SCOPED_TRACE (file.getFileName());
        for (const auto* input : { &noise, &sweep })
        {
            const auto peak = peakThrough (file, *input);
            EXPECT_TRUE (std::isfinite (peak));
            EXPECT_GE (peak, -40.0);
            EXPECT_LE (peak, 6.0);
            std::printf ("%-28s %-6s peak %6.1f dBFS\n", file.getFileNameWithoutExtension().toRawUTF8(),
                         input == &noise ? "pink" : "sweep", peak);
        }
    }
}
