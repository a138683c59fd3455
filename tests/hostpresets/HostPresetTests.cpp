// The factory presets as hosts recall them from their own preset menus: the LV2
// presets through lilv, the VST3 preset files through the probe host. A recall
// must give exactly the parameters and the sound of loading the same .qw file
// through the preset bar, and name the installed preset, so the editor shows it.

#include "Lv2Host.h"

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "parameters/Constants.h"
#include "support/MessageLoopStep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace hostpresets;
using namespace quillwort;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int numBlocks = 40;

// Starts JUCE's message system before the first test and ends it after the last, not among the
// static destructors; the editor and the message loop below need it.
struct JuceEnvironment : ::testing::Environment
{
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

const juce::String pluginUri = GALLIVANT_LV2_URI;
const juce::String stateKey = pluginUri + ":StateString";

// Also called while GoogleTest builds its list of tests, before SetUp has run, and so uses the
// standard library alone. A directory is read in no fixed order; sorting keeps the tests' order
// the same on each run.
std::vector<std::string> factoryPresetNames()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator (GALLIVANT_FACTORY_PRESETS))
        if (entry.path().extension() == ".qw")
            names.push_back (entry.path().stem().string());
    std::sort (names.begin(), names.end());
    return names;
}

// GoogleTest accepts letters, digits and underscores in a test's name and wants each one unique:
// "Name 2-b" becomes "Name2b", so two presets must differ in more than the characters dropped.
std::string testName (const ::testing::TestParamInfo<std::string>& info)
{
    return juce::String (info.param).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString();
}

struct Stereo
{
    std::vector<float> left, right;
};

/** Loud and quiet stretches, so that the gated presets open and close. */
Stereo testSignal()
{
    // i / 1500 counts stretches of 31.25 ms, of which the third in each three is quiet: frames
    // 3000 to 4499 and 7500 to 8999. The 3520 Hz tone is outside the level, so the left side still
    // peaks near 0.05 there while the right falls to 0.0024. The sides differ, so swapped channels
    // show up, and each call gives the same samples, which the comparisons rely on.
    Stereo s;
    for (int i = 0; i < numBlocks * blockSize; ++i)
    {
        const double t = i / sampleRate;
        const double level = (i / 1500) % 3 == 2 ? 0.003 : 0.7;
        s.left.push_back (static_cast<float> (level * std::sin (2.0 * M_PI * 110.0 * t) + 0.05 * std::sin (2.0 * M_PI * 3520.0 * t)));
        s.right.push_back (static_cast<float> (0.8 * level * std::sin (2.0 * M_PI * 165.0 * t + 0.3)));
    }
    return s;
}

void failOnWarning (const juce::String&, const juce::String& message)
{
    ADD_FAILURE() << "warning box: " << message;
}

/** When the preset arrives: before the host prepares the plug-in (VST3 hosts apply a
    preset before activating), or at the start of a block of a running instance. */
struct Recall
{
    bool beforePrepare;
    int beforeBlock;
};

/** The preset bar's load, in a processor run as the host runs it. */
Stereo renderWithPresetBar (const juce::File& preset, Recall recall)
{
    QuillwortTemplateAudioProcessor processor;
    processor.presetManager.onAlert = failOnWarning;
    if (recall.beforePrepare)
        processor.presetManager.loadPreset (preset);
    // prepareToPlay does not store the rate and block size itself; getSampleRate and getBlockSize
    // answer from what is set here, so this call comes first.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    auto out = testSignal();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < numBlocks; ++block)
    {
        // The load comes before the block is processed, so that block is the first to be heard
        // with the new preset, at the same frame as in the hosts' recalls.
        if (! recall.beforePrepare && block == recall.beforeBlock)
            processor.presetManager.loadPreset (preset);
        const auto offset = static_cast<size_t> (block * blockSize);
        buffer.copyFrom (0, 0, out.left.data() + offset, blockSize);
        buffer.copyFrom (1, 0, out.right.data() + offset, blockSize);
        processor.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), blockSize, out.left.begin() + static_cast<long> (offset));
        std::copy_n (buffer.getReadPointer (1), blockSize, out.right.begin() + static_cast<long> (offset));
    }
    processor.releaseResources();
    return out;
}

size_t firstDifference (const Stereo& a, const Stereo& b)
{
    // Exact comparison without a tolerance, since a recall must give the same samples. b needs at
    // least as many frames as a, as a's length bounds the loop. The result is the first differing
    // frame, npos for equal signals, and 0 when b only continues past a's end.
    for (size_t i = 0; i < a.left.size(); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            return i;
    return a.left.size() == b.left.size() ? std::string::npos : 0;
}

std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& blob)
{
    // Null for a blob that lacks JUCE's own header, an empty one included, so callers check it
    // before use.
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
}

class HostPreset : public ::testing::TestWithParam<std::string>
{
protected:
    juce::String name() const { return GetParam(); }
    juce::File qw() const { return juce::File (GALLIVANT_FACTORY_PRESETS).getChildFile (name() + ".qw"); }

    /** A host's state holds the preset bar's parameters and names the installed preset. */
    void expectStateOfPreset (const juce::MemoryBlock& blob, const juce::String& installedFolder)
    {
        // The reference reads the .qw from the source folder, not from the installed one. The path
        // is therefore checked against a built string, installedFolder + "/Factory/Name.qw" for a
        // preset called Name, and only the Parameters elements are compared with each other.
        QuillwortTemplateAudioProcessor reference;
        reference.presetManager.onAlert = failOnWarning;
        reference.presetManager.loadPreset (qw());
        const auto expected = reference.presetManager.getStateXml();
        const auto recalled = stateXml (blob);
        ASSERT_NE (recalled, nullptr) << "no state blob";
        EXPECT_EQ (recalled->getStringAttribute ("presetPath"), installedFolder + "/Factory/" + qw().getFileName());
        ASSERT_NE (recalled->getChildByName ("Parameters"), nullptr);
        EXPECT_TRUE (recalled->getChildByName ("Parameters")->isEquivalentTo (expected->getChildByName ("Parameters"), false))
            << recalled->toString() << "\nexpected\n" << expected->toString();
    }

    /** The editor, open while the host restores the state, shows the preset's name. */
    void expectEditorNames (const juce::MemoryBlock& blob)
    {
        QuillwortTemplateAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto* ours = dynamic_cast<QuillwortTemplateAudioProcessorEditor*> (editor.get());
        ASSERT_NE (ours, nullptr);
        auto& shown = ours->getEditorBody().getPresetController().getPresetNameButton().displayText;
        // Starting from "Default" shows that a name seen later came with the restored state. shown
        // is a reference, so the loop below reads the button's current text.
        ASSERT_EQ (shown, "Default");

        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        // The button's text can change in a message delivered later, so messages are dispatched by
        // hand for up to 5 s. The call returns at once when none is waiting; the 1 ms sleep then
        // keeps the loop from spinning. On a timeout the comparison below fails with the old name.
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (shown != name() && juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        EXPECT_EQ (shown, name());
    }
};

// --- LV2 --------------------------------------------------------------------

class Lv2Preset : public HostPreset
{
protected:
    Lv2Host host { { GALLIVANT_LV2_BUNDLE, GALLIVANT_LV2_PRESET_BUNDLE } };
    const LilvPlugin* plugin = host.findPlugin (pluginUri.toStdString());
};

TEST (Lv2PresetList, EveryFactoryPresetIsListedBesideTheWrappersDefault)
{
    Lv2Host host { { GALLIVANT_LV2_BUNDLE, GALLIVANT_LV2_PRESET_BUNDLE } };
    const auto* plugin = host.findPlugin (pluginUri.toStdString());
    ASSERT_NE (plugin, nullptr);

    // A multiset keeps repeats, so a preset listed twice fails the comparison as surely as a
    // missing one.
    std::multiset<std::string> labels;
    for (const auto& [uri, label] : host.listPresets (*plugin))
        labels.insert (label);
    // JUCE's wrapper publishes its one program, named for the preset a fresh instance has.
    std::multiset<std::string> expected { "Default" };
    for (const auto& name : factoryPresetNames())
        expected.insert (name);
    EXPECT_EQ (labels, expected);
}

TEST_P (Lv2Preset, RecallsThePresetBarsSoundParametersAndName)
{
    ASSERT_NE (plugin, nullptr);
    // The URI's last part is the name in lower case with blanks as hyphens: "Warm Pad" would give
    // "warm-pad".
    const auto presetUri = pluginUri + "/presets/" + name().toLowerCase().replaceCharacters (" ", "-");
    ASSERT_EQ (host.listPresets (*plugin).count (presetUri.toStdString()), 1u) << presetUri;

    // A fresh instance, and one that has been playing when the preset is chosen.
    for (const int recallBlock : { 0, 9 })
    {
        SCOPED_TRACE ("recalled before block " + std::to_string (recallBlock));
        Lv2Host instanceHost { { GALLIVANT_LV2_BUNDLE, GALLIVANT_LV2_PRESET_BUNDLE } };
        ASSERT_TRUE (instanceHost.instantiate (*instanceHost.findPlugin (pluginUri.toStdString()), sampleRate,
                                               HostOffer::boundedBlocks (blockSize)));
        auto played = testSignal();
        for (int block = 0; block < numBlocks; ++block)
        {
            if (block == recallBlock)
            {
                ASSERT_TRUE (instanceHost.restorePreset (presetUri.toStdString()));
            }
            const auto offset = static_cast<size_t> (block * blockSize);
            instanceHost.run (played.left.data() + offset, played.right.data() + offset, blockSize);
        }

        // JUCE's LV2 wrapper prepares the processor when it is instantiated.
        const auto expected = renderWithPresetBar (qw(), { false, recallBlock });
        const auto difference = firstDifference (played, expected);
        EXPECT_EQ (difference, std::string::npos) << "the sound differs from frame " << difference;
        // If both renderings left the signal alone they would agree as well, so the result must
        // also differ from the input.
        EXPECT_NE (firstDifference (played, testSignal()), std::string::npos) << "the signal passed unchanged";

        juce::MemoryBlock blob;
        ASSERT_TRUE (blob.fromBase64Encoding (instanceHost.savedState (stateKey.toStdString())));
        expectStateOfPreset (blob, kLinuxProductPresetPath);
        if (recallBlock == 0)
            expectEditorNames (blob);
    }
}

INSTANTIATE_TEST_SUITE_P (Factory, Lv2Preset, ::testing::ValuesIn (factoryPresetNames()),
                          testName);

// --- VST3 -------------------------------------------------------------------

std::vector<char> readFile (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return { static_cast<const char*> (block.getData()), static_cast<const char*> (block.getData()) + block.getSize() };
}

/** The component state chunk of a .vstpreset, found through its chunk list. */
juce::MemoryBlock componentChunk (const std::vector<char>& file)
{
    // Little-endian, lowest byte first: the bytes 2C 01 give 0x2C + 0x01 * 256 = 300. The cast to
    // unsigned char stops a byte from 0x80 up from being sign-extended over the higher ones. at
    // throws past the end of the file, which fails the test instead of reading on.
    const auto readInt = [&] (size_t at, int bytes) {
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<uint64_t> (static_cast<unsigned char> (file.at (at + static_cast<size_t> (i)))) << (8 * i);
        return value;
    };
    // The header is 4 bytes of "VST3", a 4-byte version, the class ID as 32 characters and, at 40,
    // the list's offset. The list starts with a 4-byte tag and a 4-byte count; each entry has 20
    // bytes: tag, 8-byte offset, 8-byte size. So the second entry is at list + 28.
    const auto list = readInt (40, 8);
    for (uint64_t i = 0, count = readInt (list + 4, 4); i < count; ++i)
    {
        const auto entry = list + 8 + i * 20;
        if (std::string (&file.at (entry), 4) == "Comp")
            return { &file.at (readInt (entry + 4, 8)), readInt (entry + 12, 8) };
    }
    // Without a "Comp" entry the block is empty, which the state check reports as no state blob.
    return {};
}

class Vst3Preset : public HostPreset
{
protected:
    juce::File presetFile (const char* folder) const { return juce::File (folder).getChildFile (name() + ".vstpreset"); }
    juce::TemporaryFile input { ".f32" }, output { ".f32" }, state { ".state" };
};

TEST_P (Vst3Preset, FilesAreForThisPluginAndNameTheInstalledPreset)
{
    const std::pair<const char*, juce::String> platforms[] { { GALLIVANT_VST3_PRESETS_LINUX, kLinuxProductPresetPath },
                                                             { GALLIVANT_VST3_PRESETS_WINDOWS, kWindowsProductPresetPath } };
    for (const auto& [folder, installed] : platforms)
    {
        SCOPED_TRACE (folder);
        const auto file = readFile (presetFile (folder));
        // The header, with the list's offset at its end, takes 48 bytes; a file that cannot be
        // read comes back empty and stops here.
        ASSERT_GT (file.size(), 48u);
        EXPECT_EQ (std::string (file.data(), 4), "VST3");
        // The audio component's class: ABCDEF01 9182FAEB, then "QWLT" and "gal2".
        EXPECT_EQ (std::string (file.data() + 8, 32), "ABCDEF019182FAEB51574C5467616C32");
        expectStateOfPreset (componentChunk (file), installed);
    }
}

TEST_P (Vst3Preset, RecallsThePresetBarsSoundParametersAndName)
{
    const auto signal = testSignal();
    {
        // The inner scope closes the stream, so all samples are written out before the probe opens
        // the file. Left and right alternate.
        juce::FileOutputStream out (input.getFile());
        for (size_t i = 0; i < signal.left.size(); ++i)
            out.writeFloat (signal.left[i]), out.writeFloat (signal.right[i]);
    }

    // Before the host activates the plug-in, and from its preset menu while it plays.
    for (const auto recall : { Recall { true, 0 }, Recall { false, 9 } })
    {
        SCOPED_TRACE (recall.beforePrepare ? "recalled before activation" : "recalled before block 9");
        juce::StringArray command { GALLIVANT_PROBE, GALLIVANT_VST3_BUNDLE,
                                    "--preset-in", presetFile (GALLIVANT_VST3_PRESETS_LINUX).getFullPathName(),
                                    "--in", input.getFile().getFullPathName(), "--out", output.getFile().getFullPathName(),
                                    "--rate", juce::String (sampleRate), "--block", juce::String (blockSize),
                                    "--state-out", state.getFile().getFullPathName() };
        if (! recall.beforePrepare)
            command.addArray ({ "--preset-at", juce::String (recall.beforeBlock) });
        juce::ChildProcess probe;
        ASSERT_TRUE (probe.start (command));
        // Reads until the probe closes its output, and so waits for it; the exit code is
        // meaningful only once it has ended.
        const auto said = probe.readAllProcessOutput();
        ASSERT_EQ (probe.getExitCode(), 0u) << said;

        const auto expected = renderWithPresetBar (qw(), recall);
        juce::MemoryBlock rendered;
        output.getFile().loadFileAsData (rendered);
        // Two channels of 4-byte floats: 10240 * 2 * 4 = 81920 bytes. The loop below takes its
        // length from expected, so a shorter file must stop here.
        ASSERT_EQ (rendered.getSize(), expected.left.size() * 2 * sizeof (float));
        Stereo played;
        const auto* samples = static_cast<const float*> (rendered.getData());
        for (size_t i = 0; i < expected.left.size(); ++i)
            played.left.push_back (samples[2 * i]), played.right.push_back (samples[2 * i + 1]);
        const auto difference = firstDifference (played, expected);
        EXPECT_EQ (difference, std::string::npos) << "the sound differs from frame " << difference;
        EXPECT_NE (firstDifference (played, testSignal()), std::string::npos) << "the signal passed unchanged";

        juce::MemoryBlock blob;
        state.getFile().loadFileAsData (blob);
        expectStateOfPreset (blob, kLinuxProductPresetPath);
        expectEditorNames (blob);
    }
}

INSTANTIATE_TEST_SUITE_P (Factory, Vst3Preset, ::testing::ValuesIn (factoryPresetNames()),
                          testName);
} // namespace

// --- LV2 control ports in a saved state ---------------------------------------

// A state records which control-port values its parameters already follow, so
// that a port a host kept at another value does not undo the state when it is
// restored, while a port moved since does apply. That record, missing (a state
// from before the ports), damaged or of another type, counts as none: the
// ports are then taken as they stand.
TEST (Lv2ControlPortValues, ARecordedPortValueDecidesAndADamagedRecordCountsAsNone)
{
    auto signal = testSignal();
    const auto instance = [] (Lv2Host& host) {
        return host.instantiate (*host.findPlugin (pluginUri.toStdString()), sampleRate, HostOffer::boundedBlocks (blockSize));
    };
    // A port's value reaches the plug-in when a block runs, so each change of a port or state
    // below is followed by one. The sound itself is not compared here.
    const auto play = [&signal] (Lv2Host& host) { host.run (signal.left.data(), signal.right.data(), blockSize); };

    // A state saved with Gain at 6 dB through its port; then, as a host could keep it, the
    // port at 24 while the plug-in's own state and the record say 6.
    Lv2Host writer { { GALLIVANT_LV2_BUNDLE } };
    ASSERT_TRUE (instance (writer));
    writer.setControl ("Gain", 6.0f);
    play (writer);
    auto saved = writer.stateAsTurtle();
    // The saved state is edited as text, so the match includes the writer's tabs and line breaks;
    // another layout fails the assertion below, with the text shown.
    const std::string port = "lv2:symbol \"Gain\" ;\n\t\tpset:value 6.0";
    const auto portAt = saved.find (port);
    ASSERT_NE (portAt, std::string::npos) << saved;
    saved.replace (portAt, port.size(), "lv2:symbol \"Gain\" ;\n\t\tpset:value 24.0");
    const std::string key = "<" + pluginUri.toStdString() + ":ControlPortValues>";
    // Looked up after the port's edit, which changes the text's length: an offset found earlier
    // could be off by one character, as 24.0 is one longer than 6.0.
    const auto recordAt = saved.find (key);
    const auto recordEnd = saved.find ("\t\t] ;\n", recordAt);
    ASSERT_TRUE (recordAt != std::string::npos && recordEnd != std::string::npos) << saved;
    // The 5 characters from recordEnd on are two tabs, the bracket, a blank and the semicolon:
    // record is the whole property, and its line break stays in saved.
    const auto record = saved.substr (recordAt, recordEnd + 5 - recordAt);
    const auto withRecord = [&] (const std::string& replacement) {
        auto state = saved;
        state.replace (recordAt, record.size(), replacement);
        return state;
    };
    const auto edited = [&] (const std::string& from, const std::string& to) {
        auto changed = record;
        for (auto at = changed.find (from); at != std::string::npos; at = changed.find (from, at + to.size()))
            changed.replace (at, from.size(), to);
        return changed;
    };
    // The record has one value to a line, in the order of the ports; taking out this one leaves
    // the nine of the last case below.
    const auto firstElement = record.find ("\"-60.0\"^^xsd:float");
    ASSERT_NE (firstElement, std::string::npos) << record;
    auto shortRecord = record;
    shortRecord.erase (firstElement, record.find ('\n', firstElement) + 1 - firstElement);

    // In each case the port says 24 and the plug-in's own state 6. With the record at 6 the port
    // counts as moved, and 24 wins. Without a usable record nothing shows that it moved, so the
    // state's 6 stays.
    const struct
    {
        const char* name;
        std::string state;
        double gain;
    } cases[] = {
        { "the record as saved: the port moved since applies", saved, 24.0 },
        { "no record", withRecord (""), 6.0 },
        { "a text instead", withRecord (key + " \"6 6 6\" ;\n"), 6.0 },
        { "integers", withRecord (edited ("Float", "Int")), 6.0 },
        { "nine values", withRecord (shortRecord), 6.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Lv2Host reader { { GALLIVANT_LV2_BUNDLE } };
        ASSERT_TRUE (instance (reader));
        play (reader);
        ASSERT_TRUE (reader.restoreState (c.state));
        play (reader);
        juce::MemoryBlock blob;
        ASSERT_TRUE (blob.fromBase64Encoding (reader.savedState (stateKey.toStdString())));
        const auto xml = stateXml (blob);
        // A std::function, because the lambda calls itself. It searches depth first and returns
        // the first element with the id Gain, wherever it is nested.
        const std::function<const juce::XmlElement*(const juce::XmlElement&)> findGain = [&] (const juce::XmlElement& e) {
            if (e.getStringAttribute ("id") == "Gain")
                return &e;
            for (const auto* child : e.getChildIterator())
                if (const auto* found = findGain (*child))
                    return found;
            return static_cast<const juce::XmlElement*> (nullptr);
        };
        const auto* gain = xml != nullptr ? findGain (*xml) : nullptr;
        ASSERT_NE (gain, nullptr);
        EXPECT_DOUBLE_EQ (gain->getDoubleAttribute ("value"), c.gain);
    }
}
