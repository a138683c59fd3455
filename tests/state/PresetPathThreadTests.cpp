/*
 * Restores state on one thread while two others read it, and checks that no reader sees a
 * half-written value. A host thread alternates between two prepared states, a saver thread
 * serialises the same processor and parses the result, and the test's own thread reads path and
 * name while it attaches listeners and delivers messages. The host thread raises an atomic flag
 * when it finishes, which ends the other two loops. Results are judged after both threads have
 * been joined.
 */
#include "StateTestSupport.h"

#include <atomic>
#include <thread>

using namespace statetest;
using namespace quillwort;

namespace
{
/** Reads the preset name whenever the manager announces a change, as the preset bar does. */
struct NameReader : juce::ChangeListener
{
    explicit NameReader (PresetManager& m) : manager (m) { manager.addChangeListener (this); }
    ~NameReader() override { manager.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { names.add (manager.getCurrentPresetName()); }

    PresetManager& manager;
    juce::StringArray names;
};

juce::MemoryBlock stateNaming (const juce::String& path, float gain)
{
    QuillwortTemplateAudioProcessor source;
    setValue (source, kParameter_Gain, gain);
    source.presetManager.setCurrentPresetPath (path);
    return stateOf (source);
}
} // namespace

TEST (PresetPathThreads, HostThreadRestoresWhileTheMessageThreadReadsWithoutTornValues)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TemporaryHome home;

    // Long paths, so that a torn copy could not pass for one of them.
    const auto pathA = "/presets/" + juce::String::repeatedString ("Alpha", 200) + "/First.qw";
    const auto pathB = "/presets/" + juce::String::repeatedString ("Bravo", 300) + "/Second.qw";
    const juce::MemoryBlock blobs[] = { stateNaming (pathA, 3.0f), stateNaming (pathB, 21.0f) };

    QuillwortTemplateAudioProcessor processor;
    // Declared after the processor, so it is destroyed first and can still unregister from a
    // living manager.
    NameReader reader (processor.presetManager);
    // The default path counts as valid because both readers may run before the first restore has
    // happened.
    const juce::StringArray validPaths { kDefaultPresetPath, pathA, pathB };
    const juce::StringArray validNames { "Default", "First", "Second" };

    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        // The count is even, so the last pass has i = 1999 and restores blobs[1]: path B with gain
        // 21, as the final expectations require.
        for (int i = 0; i < 2000; ++i)
        {
            const auto& blob = blobs[i % 2];
            processor.setStateInformation (blob.getData(), (int) blob.getSize());
        }
        done = true;
    });

    std::atomic<int> badSnapshots { 0 };
    std::thread saver ([&]
    {
        while (! done)
        {
            juce::MemoryBlock blob;
            processor.getStateInformation (blob);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
            if (xml == nullptr || ! validPaths.contains (xml->getStringAttribute ("presetPath")))
                ++badSnapshots;
        }
    });

    int reads = 0, torn = 0;
    while (! done)
    {
        // Editors open and close meanwhile, each with its preset bar listening.
        ChangeCounter editor;
        processor.presetManager.addChangeListener (&editor);
        for (int i = 0; i < 100; ++i, ++reads)
            if (! validPaths.contains (processor.presetManager.getCurrentPresetPath())
                || ! validNames.contains (processor.presetManager.getCurrentPresetName()))
                ++torn;
        deliverMessages();
        processor.presetManager.removeChangeListener (&editor);
    }
    host.join();
    saver.join();
    // A change posted by the last restore may still be queued; delivering it here lets the reader
    // record its name before the list is checked.
    deliverMessages();

    EXPECT_GT (reads, 0);
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (badSnapshots, 0);
    for (const auto& name : reader.names)
        EXPECT_TRUE (validNames.contains (name)) << name;
    EXPECT_FALSE (reader.names.isEmpty());
    // The last restore wins.
    EXPECT_EQ (processor.presetManager.getCurrentPresetPath(), pathB);
    EXPECT_EQ (value (processor, kParameter_Gain), 21.0f);
}
