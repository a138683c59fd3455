/*
 * Lets state tests set parameters in real units, read them back, and build or take apart saved
 * states without a host. The blob helpers mirror each other: one wraps text in an eight-byte
 * header and a trailing zero, the other strips exactly those nine bytes. Change messages arrive
 * asynchronously, so tests deliver them explicitly before looking at a listener.
 */
#pragma once

#include "support/MessageLoopStep.h"
#include "support/TemporaryHome.h"

#include "engine/PluginProcessor.h"
#include "parameters/Constants.h"

#include <gtest/gtest.h>


namespace statetest
{
using testsupport::TemporaryFolder;
using testsupport::TemporaryHome;

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

} // namespace statetest

namespace statetest
{
/** Delivers every message posted so far (change messages arrive this way). */
inline void deliverMessages()
{
    // The loop normally ends when the queue is empty. The one-second limit stops it if handlers
    // keep posting new messages.
    const auto deadline = juce::Time::getMillisecondCounter() + 1000;
    while (juce::dispatchNextMessageOnSystemQueue (true) && juce::Time::getMillisecondCounter() < deadline)
    {
    }
}

inline juce::RangedAudioParameter& parameter (QuillwortTemplateAudioProcessor& p, const juce::String& id)
{
    // The id must name an existing parameter: the lookup gives a null pointer for an unknown one,
    // and it is dereferenced here.
    return *p.parameters.getParameter (id);
}

inline void setValue (QuillwortTemplateAudioProcessor& p, const juce::String& id, float value)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}

inline float value (QuillwortTemplateAudioProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

/** The ten raw values, in catalogue order. */
inline std::vector<float> values (QuillwortTemplateAudioProcessor& p)
{
    std::vector<float> result;
    for (const auto& id : quillwort::getParameterIds())
        result.push_back (value (p, id));
    return result;
}

inline juce::MemoryBlock stateOf (QuillwortTemplateAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

/** A blob in the host's layout around any text. */
inline juce::MemoryBlock blobFromText (const juce::String& text)
{
    juce::MemoryBlock blob;
    {
        // The inner scope matters: the stream trims the block to the bytes written when it is
        // destroyed, which has to happen before the block is returned.
        juce::MemoryOutputStream out (blob, false);
        // Integers are written low byte first, so this one lands as 56 43 32 21.
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
    }
    return blob;
}

// Needs at least nine bytes, since the length is the size minus nine. The stored count is not
// consulted.
inline juce::String textOf (const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}
} // namespace statetest
