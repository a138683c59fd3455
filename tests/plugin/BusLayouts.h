#pragma once

// The main-bus channel sets the plug-in is asked about and the pairs it accepts: one
// table for the processor, the AAX registration walk and the hosted formats.

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <utility>
#include <vector>

namespace quillwort::layouts
{
struct NamedSet
{
    std::string name;
    juce::AudioChannelSet set;
};

/** The AAX wrapper's stem formats, in the order it tries them. */
inline std::vector<NamedSet> aaxStemFormats()
{
    using juce::AudioChannelSet;
    return {
        { "Mono", AudioChannelSet::mono() },
        { "Stereo", AudioChannelSet::stereo() },
        { "LCR", AudioChannelSet::createLCR() },
        { "LCRS", AudioChannelSet::createLCRS() },
        { "Quad", AudioChannelSet::quadraphonic() },
        { "5.0", AudioChannelSet::create5point0() },
        { "5.1", AudioChannelSet::create5point1() },
        { "6.0", AudioChannelSet::create6point0() },
        { "6.1", AudioChannelSet::create6point1() },
        { "7.0 SDDS", AudioChannelSet::create7point0SDDS() },
        { "7.1 SDDS", AudioChannelSet::create7point1SDDS() },
        { "7.0 DTS", AudioChannelSet::create7point0() },
        { "7.1 DTS", AudioChannelSet::create7point1() },
        { "7.0.2", AudioChannelSet::create7point0point2() },
        { "7.1.2", AudioChannelSet::create7point1point2() },
        { "Ambisonic 1", AudioChannelSet::ambisonic (1) },
        { "Ambisonic 2", AudioChannelSet::ambisonic (2) },
        { "Ambisonic 3", AudioChannelSet::ambisonic (3) },
    };
}

/** The stem formats and a disabled bus: what the processor itself may be asked about. */
inline std::vector<NamedSet> stemFormatsAndDisabled()
{
    auto sets = aaxStemFormats();
    sets.push_back ({ "Disabled", juce::AudioChannelSet::disabled() });
    return sets;
}

using Pair = std::pair<std::string, std::string>;

/** Input and output pairs the plug-in accepts, in the stem formats' order. */
inline const std::vector<Pair> accepted { { "Mono", "Mono" }, { "Mono", "Stereo" }, { "Stereo", "Stereo" } };

/** The pairs of `sets` that `accepts (in, out)` takes, in table order. */
template <typename Predicate>
std::vector<Pair> acceptedPairs (const std::vector<NamedSet>& sets, Predicate&& accepts)
{
    std::vector<Pair> result;
    for (const auto& in : sets)
        for (const auto& out : sets)
            if (accepts (in.set, out.set))
                result.emplace_back (in.name, out.name);
    return result;
}

inline juce::AudioProcessor::BusesLayout mainBuses (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace quillwort::layouts
