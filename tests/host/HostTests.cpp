// Loads the built VST3 and LV2 bundles through JUCE's own plug-in hosting, as
// a DAW does, and checks what a host is shown and what it gets back.
#include "HostFixture.h"
#include "WrapperExpectations.h"
#include "plugin/BusLayouts.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
struct CatalogueEntry
{
    const char* identifier;
    const char* name;
    const char* vst3DefaultText;
    const char* lv2DefaultText; // JUCE's LV2 host prints the raw value; LV2 carries no value texts
};

const CatalogueEntry catalogue[] = {
    { "Threshold", "Threshold", "- 60.0 dB", "-60" },
    { "Attack", "Attack", "1.0 ms", "1" },
    { "Release", "Release", "50 ms", "50" },
    { "Type", "Type", "Exponential", "Exponential" },
    { "Gain", "Gain", "+ 9.0 dB", "9" },
    { "Spectrum", "Spectrum", "20.00 kHz", "20000" },
    { "StereoTilt", "Stereo Tilt", "0.0 %", "0" },
    { "Distortion", "Distortion", "50.0 %", "50" },
    { "HighPass", "High Pass", "0.0 %", "0" },
    { "DryWet", "Dry/Wet", "100.0 %", "100" },
};

// The VST3 wrapper's parameter IDs: h = 31 h + c over the identifier in 32 bits, top bit cleared.
std::uint32_t vst3ParameterId (const char* identifier)
{
    std::uint32_t h = 0;
    for (const char* c = identifier; *c != 0; ++c)
        h = 31u * h + static_cast<unsigned char> (*c);
    return h & 0x7fffffffu;
}

juce::String hostedId (juce::AudioProcessorParameter* parameter)
{
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
    return hosted != nullptr ? hosted->getParameterID() : juce::String();
}

juce::AudioProcessorParameter* findById (const juce::Array<juce::AudioProcessorParameter*>& parameters, const juce::String& id)
{
    for (auto* parameter : parameters)
        if (hostedId (parameter) == id)
            return parameter;
    return nullptr;
}
} // namespace

TEST_P (HostedPlugin, IsFoundWithTheProductsIdentity)
{
    const auto& d = description();
    EXPECT_EQ (d.name, "Gallivant v2");
    EXPECT_EQ (d.manufacturerName, "Quillwort");
    EXPECT_EQ (d.pluginFormatName, format().getName());
    EXPECT_FALSE (d.isInstrument);
    // A cross-build cannot run the helper that writes moduleinfo.json, so its bundle has none.
    const bool hasModuleInfo = isVst3()
                               && juce::File (d.fileOrIdentifier).getChildFile ("Contents/Resources/moduleinfo.json").existsAsFile();
    const int scannedChannels = hasModuleInfo ? gallivant::wrapperExpectations.vst3ScannedChannels : 2;
    EXPECT_EQ (d.numInputChannels, scannedChannels);
    EXPECT_EQ (d.numOutputChannels, scannedChannels);

    if (isVst3())
    {
        EXPECT_EQ (d.version, "2.0.4");
        EXPECT_EQ (d.category, "Fx|Distortion");
    }
    else
    {
        EXPECT_EQ (d.fileOrIdentifier, lv2PluginUri);
        // JUCE's LV2 host reads no version (host.lv2info checks the bundle's 2.0.4),
        // and JUCE's LV2 wrapper declares the plain lv2:Plugin class, whose label this is.
        EXPECT_EQ (d.version, "");
        EXPECT_EQ (d.category, "Plugin");
    }

    auto instance = create();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Gallivant v2");
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
}

TEST (Vst3ParameterId, FollowsTheHashRule)
{
    EXPECT_EQ (vst3ParameterId ("Threshold"), 458490955u);
}

TEST_P (HostedPlugin, ListsTheCatalogueAndABypassWithNamesIdsAndDefaultTexts)
{
    auto instance = create();
    ASSERT_NE (instance, nullptr);
    const auto parameters = instance->getParameters();
    // LV2 has each parameter twice: as the wrapper's patch property and as a control port.
    ASSERT_EQ (parameters.size(), isVst3() ? 11 : 21);

    // VST3 lists the catalogue in order, then the wrapper's switch "byps". JUCE's LV2 host
    // puts the lv2:enabled port first and sorts the rest by URI, so there the order is its own.
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, parameters[isVst3() ? 10 : 0]);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_EQ (bypass->getNumSteps(), 2);
    EXPECT_EQ (bypass->getCurrentValueAsText(), "Off");
    EXPECT_EQ (hostedId (bypass), isVst3() ? juce::String (0x62797073) : juce::String ("sym:enabled"));

    for (int i = 0; i < 10; ++i)
    {
        const auto& expected = catalogue[i];
        SCOPED_TRACE (expected.identifier);
        std::vector<juce::String> ids { isVst3() ? juce::String (vst3ParameterId (expected.identifier))
                                                 : "des:" + lv2PluginUri + ":" + expected.identifier };
        if (! isVst3())
            ids.push_back (juce::String ("sym:") + expected.identifier);
        for (const auto& id : ids)
        {
            auto* parameter = isVst3() ? parameters[i] : findById (parameters, id);
            ASSERT_NE (parameter, nullptr) << id;
            EXPECT_EQ (hostedId (parameter), id);
            EXPECT_EQ (parameter->getName (100), expected.name);
            EXPECT_EQ (parameter->getCurrentValueAsText(), isVst3() ? expected.vst3DefaultText : expected.lv2DefaultText);
            EXPECT_TRUE (parameter->isAutomatable());
        }
    }
}

TEST_P (HostedPlugin, AcceptsMonoToMonoMonoToStereoAndStereoToStereoOnly)
{
    auto instance = create();
    ASSERT_NE (instance, nullptr);
    const auto accepted = quillwort::layouts::acceptedPairs (quillwort::layouts::aaxStemFormats(), [&instance] (const auto& in, const auto& out) {
        return instance->checkBusesLayoutSupported (quillwort::layouts::mainBuses (in, out));
    });
    // LV2 ports are fixed at build time: only the full stereo pair exists. The VST3 host
    // takes a disabled bus as one switched off, so those are left to the processor's tests.
    const std::vector<quillwort::layouts::Pair> lv2 { { "Stereo", "Stereo" } };
    EXPECT_EQ (accepted, isVst3() ? quillwort::layouts::accepted : lv2);
}

TEST_P (HostedPlugin, ReportsItsTailNoLatencyAndItsPrograms)
{
    auto instance = create();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, blockSize);

    EXPECT_EQ (instance->getLatencySamples(), 0);
    if (isVst3())
    {
        EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), 300.0);
        // The single program gets no program-change parameter, so a host offers no program list.
        EXPECT_EQ (instance->getNumPrograms(), 0);
    }
    else
    {
        // JUCE's LV2 host asks for no tail; JUCE's LV2 wrapper publishes the one program as a preset,
        // named for the current preset.
        EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
        EXPECT_EQ (instance->getNumPrograms(), 1);
        EXPECT_EQ (instance->getProgramName (0), "Default");
    }
    instance->releaseResources();
}

TEST_P (HostedPlugin, ProcessesBlocksInEveryAcceptedLayoutWithFiniteOutput)
{
    using Set = juce::AudioChannelSet;
    const std::pair<Set, Set> layouts[] = { { Set::mono(), Set::mono() }, { Set::mono(), Set::stereo() }, { Set::stereo(), Set::stereo() } };

    for (const auto& [in, out] : layouts)
    {
        SCOPED_TRACE (in.getDescription() + " -> " + out.getDescription());
        auto instance = create();
        ASSERT_NE (instance, nullptr);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        if (! instance->checkBusesLayoutSupported (layout))
            continue; // refusals are checked above

        ASSERT_TRUE (instance->setBusesLayout (layout));
        instance->prepareToPlay (sampleRate, blockSize);

        const int channels = std::max (in.size(), out.size());
        double energy = 0.0, difference = 0.0;
        bool finite = true, sidesEqual = true;
        juce::MidiBuffer midi;
        for (int block = 0; block < 8; ++block)
        {
            auto buffer = sineBlock (channels, in.size(), block);
            const auto input = buffer;
            instance->processBlock (buffer, midi);
            for (int c = 0; c < out.size(); ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float y = buffer.getSample (c, i);
                    finite = finite && std::isfinite (y);
                    energy += static_cast<double> (y) * y;
                    difference += std::abs (y - input.getSample (std::min (c, in.size() - 1), i));
                    sidesEqual = sidesEqual && (c == 0 || y == buffer.getSample (0, i));
                }
        }
        instance->releaseResources();

        EXPECT_TRUE (finite);
        EXPECT_GT (energy, 1.0) << "silent output";
        EXPECT_GT (difference, 1.0) << "the signal passed unchanged";
        if (in == Set::mono() && out == Set::stereo())
            EXPECT_TRUE (sidesEqual) << "mono to stereo with no tilt must give equal sides";
    }
}

TEST_P (HostedPlugin, StateWrittenByOneInstanceRestoresInAnother)
{
    auto writer = create();
    ASSERT_NE (writer, nullptr);
    // LV2's ports, the enabled port and the parameters' control ports, are the host's
    // to keep (JUCE's LV2 host resets the enabled port when it prepares).
    const auto pluginsOwn = [this] (juce::Array<juce::AudioProcessorParameter*> parameters) {
        if (! isVst3())
            parameters.removeIf ([] (auto* parameter) { return hostedId (parameter).startsWith ("sym:"); });
        return parameters;
    };
    auto written = pluginsOwn (writer->getParameters());
    // Every parameter away from its default, on a step where it has steps; the bypass switched.
    for (int i = 0; i < written.size(); ++i)
    {
        auto* parameter = written[i];
        float value = (parameter->getValue() < 0.5f ? 0.7f : 0.3f) + 0.01f * static_cast<float> (i);
        if (const int steps = parameter->getNumSteps(); steps < 100)
            value = std::round (value * static_cast<float> (steps - 1)) / static_cast<float> (steps - 1);
        parameter->setValueNotifyingHost (value);
    }
    runOneBlock (*writer); // an LV2 plug-in hears of changes in its next run
    juce::MemoryBlock state;
    writer->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto reader = create();
    ASSERT_NE (reader, nullptr);
    auto read = pluginsOwn (reader->getParameters());
    ASSERT_EQ (read.size(), written.size());
    for (int i = 0; i < read.size(); ++i)
        ASSERT_NE (read[i]->getValue(), written[i]->getValue()) << read[i]->getName (100) << " would pass unrestored";

    reader->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    runOneBlock (*reader);

    for (int i = 0; i < read.size(); ++i)
    {
        SCOPED_TRACE (read[i]->getName (100));
        EXPECT_NEAR (read[i]->getValue(), written[i]->getValue(), 1.0e-5f);
        EXPECT_EQ (read[i]->getCurrentValueAsText(), written[i]->getCurrentValueAsText());
    }
}

// The control ports are for hosts that keep no patch properties (Audacity runs a
// new instance with its ports' values when it applies an effect): a port a host
// sets moves the parameter, and a state restored afterwards is not undone by
// ports the host kept from before. What the processor holds is read back
// through a state restored in a fresh instance (JUCE's LV2 host learns of a
// parameter the plug-in changes, not of one it was sent).
class Lv2ControlPorts : public HostedPlugin
{
protected:
    juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& instance, const juce::String& id)
    {
        auto* found = findById (instance.getParameters(), id);
        EXPECT_NE (found, nullptr) << id;
        return found;
    }

    static void process (juce::AudioPluginInstance& instance)
    {
        auto buffer = sineBlock (2, 2, 0);
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
    }

    /** The processor's Gain (as text) and Type (as the curve's index), as a fresh instance given its state shows them.
        (JUCE's LV2 host names Type's choices wrongly: the wrapper writes their values normalised.) */
    std::pair<juce::String, int> heldBy (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        auto reader = create();
        if (reader == nullptr)
            return {};
        reader->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        runOneBlock (*reader);
        return { parameter (*reader, "des:" + lv2PluginUri + ":Gain")->getCurrentValueAsText(),
                 juce::roundToInt (parameter (*reader, "des:" + lv2PluginUri + ":Type")->getValue() * 14.0f) };
    }
};

TEST_P (Lv2ControlPorts, SetTheParametersAndLeaveARestoredStateAlone)
{
    auto instance = create();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, blockSize);
    auto* gainPort = parameter (*instance, "sym:Gain");
    auto* typePort = parameter (*instance, "sym:Type");
    ASSERT_TRUE (gainPort != nullptr && typePort != nullptr);

    gainPort->setValueNotifyingHost (0.75f);        // 18 dB
    typePort->setValueNotifyingHost (5.0f / 14.0f); // the sixth curve
    process (*instance);
    EXPECT_EQ (heldBy (*instance), std::make_pair (juce::String ("18"), 5));

    // A port moved once more moves the parameter again; one at its end gives the end.
    gainPort->setValueNotifyingHost (1.0f);
    process (*instance);
    EXPECT_EQ (heldBy (*instance).first, "24");

    // The parameter set through its patch property while the port stays at 24, as a host
    // that shows both does when the editor or an automation lane moves it: the state holds
    // 6 dB and the port 24, and restoring it in a fresh instance keeps the 6.
    parameter (*instance, "des:" + lv2PluginUri + ":Gain")->setValueNotifyingHost (0.25f);
    process (*instance);
    EXPECT_EQ (heldBy (*instance).first, "6");
}

INSTANTIATE_TEST_SUITE_P (Lv2, Lv2ControlPorts, ::testing::Values (PluginFormat::lv2),
                          [] (const auto&) { return std::string ("LV2"); });

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (PluginFormat::vst3, PluginFormat::lv2),
                          [] (const auto& info) { return std::string (info.param == PluginFormat::vst3 ? "VST3" : "LV2"); });
