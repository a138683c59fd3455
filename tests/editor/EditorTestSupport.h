#pragma once

// Shared pieces of the editor tests: a private HOME, a recording host, a
// message pump, pixels, and a mouse that goes through a real window's peer.

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "support/TemporaryHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace editortest
{
using testsupport::TemporaryHome;

/** Where the editor's scale is kept in a (temporary) home. */
inline juce::File settingsFileIn (const TemporaryHome& home)
{
    return home.getFolder().getChildFile ("Quillwort/Gallivant v2/Gallivant v2.settings");
}

/** The host's side of gestures and parameter changes. */
struct HostRecorder : juce::AudioProcessorListener
{
    explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    juce::AudioProcessor& processor;
    std::map<int, int> begins, ends, changes;
};

/** Runs the message loop's pending work for a while. */
void pumpMessages (int milliseconds = 50);

/** Runs the message loop until the condition holds or the time is up; returns the condition. */
bool pumpUntil (std::function<bool()> condition, int milliseconds = 5000);

/** A processor with its editor, created as the host would. */
struct EditorFixture
{
    EditorFixture();
    ~EditorFixture();

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.parameters.getParameter (id); }
    void setNormalised (const juce::String& id, float value) { parameter (id).setValueNotifyingHost (value); }

    Quillwort_Editor& body() { return editor->getEditorBody(); }
    juce::Component* componentAt (juce::Point<int> bodyPosition) { return body().getComponentAt (bodyPosition); }

    /** Closes the editor and opens a new one, as a host does. */
    void reopen();

    /** The whole editor rendered at its current size. */
    juce::Image render();

    QuillwortTemplateAudioProcessor processor;
    std::unique_ptr<QuillwortTemplateAudioProcessorEditor> editor;
};

/** Delivers mouse events through the editor's peer, as the windowing system does,
    so hit testing, transforms, click counting and modifiers are JUCE's own. */
class Mouse
{
public:
    explicit Mouse (QuillwortTemplateAudioProcessorEditor& editor);
    ~Mouse();

    void down (juce::Point<float> bodyPosition, juce::ModifierKeys keys = {});
    void drag (juce::Point<float> bodyPosition, juce::ModifierKeys keys = {});
    void up (juce::Point<float> bodyPosition, juce::ModifierKeys keys = {});
    void click (juce::Point<float> bodyPosition, juce::ModifierKeys keys = {});

    /** Lets enough time pass that the next press is not part of a double-click. */
    void pause() { now += 2000; }

private:
    void send (juce::Point<float> bodyPosition, juce::ModifierKeys mods);

    QuillwortTemplateAudioProcessorEditor& editor;
    juce::ComponentPeer* peer = nullptr;
    juce::int64 now = juce::Time::currentTimeMillis();
};

bool isNear (juce::Colour a, juce::Colour b, int tolerance = 2);

/** Pixels of a box that are near a colour. */
int countNear (const juce::Image& image, juce::Rectangle<int> box, juce::Colour colour, int tolerance = 8);
} // namespace editortest
