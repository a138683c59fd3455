// The AAX description cannot be produced here (the AAX SDK is not available),
// so these tests walk what JUCE's AAX wrapper would register: every pair of
// the stem formats it tries, through the same bus calls, and the settings it
// hands to the SDK.

#include "BusLayouts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace quillwort;
using juce::AudioChannelSet;
using Layout = juce::AudioProcessor::BusesLayout;

using layouts::aaxStemFormats;
using layouts::Pair;

std::string stemName (const AudioChannelSet& set)
{
    for (const auto& stem : aaxStemFormats())
        if (stem.set == set)
            return stem.name;
    return "(" + set.getDescription().toStdString() + ")";
}

Layout defaultLayout (const juce::AudioProcessor& p)
{
    Layout layout;
    for (bool isInput : { true, false })
        for (int i = 0; i < p.getBusCount (isInput); ++i)
            (isInput ? layout.inputBuses : layout.outputBuses).add (p.getBus (isInput, i)->getDefaultLayout());
    return layout;
}

// fullBusesLayoutFromMainLayout of the wrapper, for a processor with one main
// input and one main output bus.
std::optional<Layout> registeredLayout (const juce::AudioProcessor& p, const AudioChannelSet& in, const AudioChannelSet& out)
{
    auto layout = defaultLayout (p);
    if (! p.getBus (true, 0)->isLayoutSupported (in, &layout))
        return std::nullopt;
    if (! p.getBus (false, 0)->isLayoutSupported (out, &layout))
        return std::nullopt;
    if (layout.getMainInputChannelSet() != in)
        return std::nullopt;
    if (! p.checkBusesLayoutSupported (layout))
        return std::nullopt;
    return layout;
}

class AaxDescription : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI init;
    std::unique_ptr<juce::AudioProcessor> processor { createPluginFilter() };
};

TEST_F (AaxDescription, ProcessorHasOneMainBusEachWaySupportingItsDefault)
{
    ASSERT_NE (processor, nullptr);
    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_TRUE (processor->checkBusesLayoutSupported (defaultLayout (*processor)));
}

TEST_F (AaxDescription, WrapperRegistersExactlyMonoMonoMonoStereoStereoStereo)
{
    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);

    std::vector<Pair> registered;
    for (const auto& in : aaxStemFormats())
    {
        for (const auto& out : aaxStemFormats())
        {
            if (auto layout = registeredLayout (*processor, in.set, out.set))
            {
                // createDescriptor takes the stem formats from the final layout
                registered.emplace_back (stemName (layout->getMainInputChannelSet()), stemName (layout->getMainOutputChannelSet()));
                EXPECT_EQ (registered.back(), Pair (in.name, out.name)) << "the layout drifted while being set up";
            }
        }
    }
    EXPECT_EQ (registered, layouts::accepted);
}

constexpr int fourCC (const char (&code)[5])
{
    return (code[0] << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
}

// The values the wrapper passes to the AAX SDK, as the build defines them.
TEST (AaxSettings, WrapperIsGivenTheProductsValues)
{
    const juce::String category (JUCE_STRINGIFY (JucePlugin_AAXCategory));
    // Either the number itself or the SDK's name for the effect category bit.
    EXPECT_TRUE (category.getIntValue() == 0x2000 || category == "AAX_ePlugInCategory_Effect") << category;

    EXPECT_EQ (JucePlugin_AAXManufacturerCode, fourCC ("QWLT"));
    EXPECT_EQ (JucePlugin_AAXProductId, fourCC ("gal2"));
    EXPECT_EQ (JucePlugin_AAXDisableBypass, 0);
    EXPECT_EQ (JucePlugin_AAXDisableMultiMono, 0);
   #ifdef JucePlugin_AAXDisableAudioSuite
    EXPECT_EQ (JucePlugin_AAXDisableAudioSuite, 0);
   #endif
   #ifdef JucePlugin_AAXPageTableFile
    ADD_FAILURE() << "no page table file is expected";
   #endif

    // A reverse-domain identifier under the maker's own web domain.
    const juce::URL website (JucePlugin_ManufacturerWebsite);
    juce::StringArray domain;
    domain.addTokens (website.getDomain(), ".", "");
    domain.removeEmptyStrings();
    std::reverse (domain.begin(), domain.end());
    const juce::String identifier (JUCE_STRINGIFY (JucePlugin_AAXIdentifier));
    ASSERT_GE (domain.size(), 2);
    EXPECT_TRUE (identifier.startsWith (domain.joinIntoString (".") + ".")) << identifier << " vs " << website.getDomain();
    EXPECT_GT (identifier.length(), domain.joinIntoString (".").length() + 1);
}

} // namespace
