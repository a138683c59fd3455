/*
 * Joins the host to the signal chain, the parameters and the preset state. The constructor adds
 * the parameters and keeps a pointer to each raw value; processBlock reads through these pointers
 * once per block and hands the audio to the chain in pieces no longer than it was prepared for.
 * prepareToPlay has to prepare the chain before sound can pass, and until then blocks come out
 * silent. Saving and restoring go through the preset manager, whose change messages also refresh
 * the program name in the host.
 */
#include "engine/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "parameters/Constants.h"
#include "parameters/Parameters.h"
#include "state/StateBlob.h"

#include <algorithm>
#include <utility>

QuillwortTemplateAudioProcessor::QuillwortTemplateAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr),
      presetManager (parameters)
{
    // The parameters must exist before the lookup below: getRawParameterValue gives null for an
    // unknown identifier, and readRows loads through each pointer without a check.
    quillwort::addParameters (parameters);

    for (int i = 0; i < quillwort::kNumParameters; ++i)
        raw.values[i] = parameters.getRawParameterValue (quillwort::kParameterCatalogue[i].identifier);

    presetManager.addChangeListener (&programNameNotifier);
}

QuillwortTemplateAudioProcessor::~QuillwortTemplateAudioProcessor()
{
    destructionLock.emplace();
    // The notifier is declared after the preset manager and so destroyed before it; without this
    // call the manager would be left holding a dead listener.
    presetManager.removeChangeListener (&programNameNotifier);
}

void QuillwortTemplateAudioProcessor::ProgramNameNotifier::changeListenerCallback (juce::ChangeBroadcaster*)
{
    processor.updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

const juce::String QuillwortTemplateAudioProcessor::getName() const { return quillwort::kProductName; }

void QuillwortTemplateAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    chain.prepare (sampleRate, maximumBlockSize);
}

void QuillwortTemplateAudioProcessor::releaseResources() {}

namespace
{
/** One load and one store per catalogue row, unrolled: this runs once per block. */
template <size_t... Row>
quillwort::ChainParameters readRows (std::atomic<float>* const* values, std::index_sequence<Row...>) noexcept
{
    // The fold stores each row's value through its member pointer. Relaxed loads order nothing
    // between rows, so two parameters changed together may take effect in different blocks.
    quillwort::ChainParameters p;
    ((p.*quillwort::kParameterCatalogue[Row].slot = values[Row]->load (std::memory_order_relaxed)), ...);
    return p;
}
} // namespace

quillwort::ChainParameters QuillwortTemplateAudioProcessor::readParameters() const noexcept
{
    return readRows (raw.values, std::make_index_sequence<quillwort::kNumParameters> {});
}

void QuillwortTemplateAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) GALLIVANT_NONBLOCKING
{
    const int inputs = getTotalNumInputChannels();
    const int outputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    const int n = buffer.getNumSamples();

    if (outputs < 1 || inputs < 1)
        return;

    if (! chain.isPrepared())
    {
        buffer.clear();
        return;
    }

    // With mono in and stereo out, the second channel may hold stale data from the host.
    for (int channel = inputs; channel < outputs; ++channel)
        buffer.clear (channel, 0, n);

    // One snapshot serves all the slices, so a value that changes during this call waits for the
    // next block.
    const auto p = readParameters();
    float* channels[2] = { buffer.getWritePointer (0), outputs > 1 ? buffer.getWritePointer (1) : nullptr };

    // Hosts sometimes send more than they announced: work through it in prepared-size slices.
    const int slice = chain.getMaximumBlockSize();
    int done = 0;
    // With slices of 512, a block of 1200 runs as 512, 512 and 176. Testing at the end lets an
    // empty block reach the chain once, with a count of 0.
    do
    {
        const int count = std::min (slice, n - done);
        float* sliceChannels[2] = { channels[0] + done, channels[1] != nullptr ? channels[1] + done : nullptr };
        chain.process (sliceChannels, std::min (inputs, 2), std::min (outputs, 2), count, p);
        done += count;
    } while (done < n);
}

double QuillwortTemplateAudioProcessor::getTailLengthSeconds() const { return 300.0; }
bool QuillwortTemplateAudioProcessor::acceptsMidi() const { return false; }
bool QuillwortTemplateAudioProcessor::producesMidi() const { return false; }
bool QuillwortTemplateAudioProcessor::isMidiEffect() const { return false; }
void QuillwortTemplateAudioProcessor::reset() { chain.requestReset(); }

juce::AudioProcessorEditor* QuillwortTemplateAudioProcessor::createEditor()
{
    return new QuillwortTemplateAudioProcessorEditor (*this);
}

bool QuillwortTemplateAudioProcessor::hasEditor() const { return true; }
int QuillwortTemplateAudioProcessor::getNumPrograms() { return 1; }
int QuillwortTemplateAudioProcessor::getCurrentProgram() { return 0; }
void QuillwortTemplateAudioProcessor::setCurrentProgram (int) {}
// Hosts list the one program; it carries the current preset's name ("Default" when fresh).
const juce::String QuillwortTemplateAudioProcessor::getProgramName (int) { return presetManager.getCurrentPresetName(); }
void QuillwortTemplateAudioProcessor::changeProgramName (int, const juce::String&) {}

void QuillwortTemplateAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    quillwort::writeStateBlob (presetManager, destData);
}

void QuillwortTemplateAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    quillwort::readStateBlob (presetManager, data, sizeInBytes);
}

bool QuillwortTemplateAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    // Stereo in with mono out is refused, and so is any main layout beyond two channels, which is
    // why processBlock gets by with two channel pointers.
    return (in == mono && out == mono) || (in == mono && out == stereo) || (in == stereo && out == stereo);
}
