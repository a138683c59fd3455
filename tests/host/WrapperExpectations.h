#pragma once

// What JUCE's plug-in wrappers show a host changes between JUCE releases; the
// plug-in's own settings do not. The build passes the JUCE it used as
// GALLIVANT_JUCE_VERSION (the value of juce_core's JUCE_VERSION), and every
// check that depends on the wrapper's release reads its row of this table.
// Plain C++ only: the realtime host reads it without JUCE.

#ifndef GALLIVANT_JUCE_VERSION
 #error "GALLIVANT_JUCE_VERSION (the JUCE_VERSION of the build) must be defined"
#endif

namespace gallivant
{
struct WrapperExpectations
{
    int juceVersion;
    const char* juceRelease;

    // The VST3 factory: "Audio Module Class", "Component Controller Class" and,
    // from 7.0.6, "Plugin Compatibility Class", in that order.
    int vst3ClassCount;
    const char* vst3SdkVersion;

    // Channels in the description a JUCE host's scan gives: from 7.0.6 JUCE's
    // host reads the bundle's moduleinfo.json, which lists no buses, and
    // leaves the counts at 0 until an instance is made. A bundle without that
    // file is scanned as before: 2.
    int vst3ScannedChannels;

    // What the realtime sanitizer reports while the VST3 wrapper's process()
    // runs with parameter changes, beside the processor's callback lock that
    // every release takes around processBlock: one "call in function" a line
    // (see tests/rtsan-host), or nullptr where no Linux build was measured.
    const char* vst3ProcessReports;

    // The same for the CLAP's process() and parameter flush (tests/clap): the
    // module's wrapper takes no callback lock, so everything it reports is
    // listed; nullptr where no Linux build was measured.
    const char* clapProcessReports;
};

// A parameter change from the host reaches JUCE's parameter listeners inside
// process(): AudioProcessorParameter locks its listener list, and the
// AudioProcessorValueTreeState adapter takes a lock of its own. Neither is the
// product's code; both are uncontended unless the message thread notifies the
// same parameter at that moment.
#define GALLIVANT_PARAMETER_NOTIFICATION_REPORTS                                              \
    "pthread_mutex_lock in juce::AudioProcessorParameter::sendValueChangedMessageToListeners\n" \
    "pthread_mutex_lock in juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged\n" \
    "pthread_mutex_unlock in juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged\n"

// The CLAP wrapper sets the parameter and notifies its listeners itself (the
// unlock inlined into its event handler), and on its first block builds a
// "FIXME" note in a string stream, which allocates once.
#define GALLIVANT_CLAP_WRAPPER_REPORTS                                \
    "pthread_mutex_unlock in ClapJuceWrapper::process_clap_event\n" \
    "malloc in ClapJuceWrapper::process\n"                           \
    "free in ClapJuceWrapper::process"

inline constexpr WrapperExpectations wrapperExpectationsTable[] = {
    // Debian's package. Its channel mapper copies the bus map (a std::vector) on every call.
    { 0x070005, "7.0.5", 2, "VST 3.7.2", 2,
      GALLIVANT_PARAMETER_NOTIFICATION_REPORTS
      "pthread_mutex_unlock in juce::JuceVST3Component::process\n"
      "malloc in juce::JuceVST3Component::processAudio<float>\n"
      "free in juce::JuceVST3Component::processAudio<float>",
      GALLIVANT_PARAMETER_NOTIFICATION_REPORTS GALLIVANT_CLAP_WRAPPER_REPORTS },
    // The Windows deliverable's release; its realtime behaviour is not measured (the host is Linux only).
    { 0x070009, "7.0.9", 3, "VST 3.7.8", 0, nullptr, nullptr },
    // The listener list of the value tree state's adapter grows its iterator stack on first use.
    { 0x07000b, "7.0.11", 3, "VST 3.7.8", 0,
      GALLIVANT_PARAMETER_NOTIFICATION_REPORTS
      "pthread_mutex_unlock in juce::setValueAndNotifyIfChanged\n"
      "malloc in juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged",
      GALLIVANT_PARAMETER_NOTIFICATION_REPORTS
      "malloc in juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged\n"
      GALLIVANT_CLAP_WRAPPER_REPORTS },
};

#undef GALLIVANT_PARAMETER_NOTIFICATION_REPORTS
#undef GALLIVANT_CLAP_WRAPPER_REPORTS

constexpr int wrapperExpectationsIndex (int juceVersion)
{
    for (int i = 0; i < static_cast<int> (sizeof (wrapperExpectationsTable) / sizeof (wrapperExpectationsTable[0])); ++i)
        if (wrapperExpectationsTable[i].juceVersion == juceVersion)
            return i;
    return -1;
}

static_assert (wrapperExpectationsIndex (GALLIVANT_JUCE_VERSION) >= 0,
               "this JUCE release has no row in wrapperExpectationsTable: check what its wrappers show and add one");

inline constexpr const WrapperExpectations& wrapperExpectations = wrapperExpectationsTable[wrapperExpectationsIndex (GALLIVANT_JUCE_VERSION)];
} // namespace gallivant
