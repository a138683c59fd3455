/*
 * Sets up the host-side tests, which load the built plug-in through JUCE's own VST3 and LV2
 * hosting classes. Before any test runs, main copies the LV2 bundle into a temporary home, since
 * an LV2 plug-in is looked up by URI, while a VST3 one is opened by its path. SetUp then scans for
 * the format under test and keeps the description found, from which create makes instances. The
 * remaining helpers supply test audio and run one prepare, process and release cycle.
 */
#include "HostFixture.h"
#include "support/TemporaryHome.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

namespace
{
/** The built bundle, or an installed one named by the environment (the release tests). */
juce::String bundlePath (const char* variable, const char* built)
{
    const char* installed = std::getenv (variable);
    return installed != nullptr && *installed != 0 ? juce::String (installed) : juce::String (built);
}

/** HOME is a fresh temporary folder with the built LV2 bundle installed in ~/.lv2,
    the only user folder JUCE's LV2 host searches. The real home is never touched. */
class PrivateHome
{
public:
    bool install()
    {
        home.emplace();
        const juce::File bundle (bundlePath ("GALLIVANT_HOST_LV2_BUNDLE", GALLIVANT_LV2_BUNDLE));
        if (! bundle.isDirectory())
            return fail (bundle.getFullPathName() + " is not built");
        const auto lv2 = home->getFolder().getChildFile (".lv2");
        if (! bundle.copyDirectoryTo (lv2.getChildFile (bundle.getFileName())))
            return fail ("cannot copy " + bundle.getFullPathName() + " into " + lv2.getFullPathName());
        return true;
    }

private:
    static bool fail (const juce::String& why)
    {
        std::cerr << "host tests: " << why << std::endl;
        return false;
    }

    // Empty until install is called, so merely listing the tests creates no folder.
    std::optional<testsupport::TemporaryHome> home;
};
} // namespace

void HostedPlugin::SetUp()
{
    juce::String identifier;
    if (isVst3())
    {
        pluginFormat = std::make_unique<juce::VST3PluginFormat>();
        identifier = bundlePath ("GALLIVANT_HOST_VST3_BUNDLE", GALLIVANT_VST3_BUNDLE);
    }
    else
    {
        pluginFormat = std::make_unique<juce::LV2PluginFormat>();
        identifier = lv2PluginUri;
    }

    ASSERT_TRUE (pluginFormat->fileMightContainThisPluginType (identifier));
    pluginFormat->findAllTypesForFile (types, identifier);
    // Exactly one type is required because description() hands out the first entry without
    // checking.
    ASSERT_EQ (types.size(), 1) << "scanning " << identifier;
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::create()
{
    juce::String error;
    auto instance = pluginFormat->createInstanceFromDescription (description(), sampleRate, blockSize, error);
    // A failed expectation does not stop the test, so callers can receive null and must check
    // before use.
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

juce::AudioBuffer<float> HostedPlugin::sineBlock (int channels, int inputs, int blockIndex)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    buffer.clear();
    for (int c = 0; c < inputs; ++c)
        for (int i = 0; i < blockSize; ++i)
        {
            // Time runs on across blocks: block 1 starts at 512 / 48000 s, so consecutive blocks
            // join without a phase jump. Adding c shifts each channel by one radian, which makes
            // swapped or duplicated channels show.
            const double t = (blockIndex * blockSize + i) / sampleRate;
            buffer.setSample (c, i, static_cast<float> (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t + c)));
        }
    return buffer;
}

void HostedPlugin::runOneBlock (juce::AudioPluginInstance& instance)
{
    instance.prepareToPlay (sampleRate, blockSize);
    auto buffer = sineBlock (2, 2, 0);
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
    instance.releaseResources();
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Declared before the JUCE initialiser, so the temporary home is in place when JUCE starts and
    // outlives its shutdown.
    PrivateHome home;
    if (! GTEST_FLAG_GET (list_tests) && ! home.install())
        return 1;
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
