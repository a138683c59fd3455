#include "StateTestSupport.h"

using namespace statetest;
using namespace quillwort;

namespace
{
struct Presets : ::testing::Test
{
    Presets()
    {
        manager.onAlert = [this] (const juce::String& title, const juce::String& message)
        { alerts.add (title + " | " + message); };
        manager.addChangeListener (&changes);
    }

    ~Presets() override { manager.removeChangeListener (&changes); }

    /** Writes a preset through a second instance, with Gain as its signature. */
    juce::File writePreset (const juce::File& file, float gain)
    {
        file.getParentDirectory().createDirectory();
        QuillwortTemplateAudioProcessor writer;
        setValue (writer, kParameter_Gain, gain);
        writer.presetManager.savePreset (file);
        EXPECT_TRUE (file.existsAsFile());
        return file;
    }

    void resetChanges()
    {
        deliverMessages();
        changes.count = 0;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    TemporaryHome home;
    TemporaryFolder temporary;
    juce::File root = temporary.folder;
    QuillwortTemplateAudioProcessor processor;
    PresetManager& manager = processor.presetManager;
    ChangeCounter changes;
    juce::StringArray alerts;
};

juce::StringArray namesOf (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

const juce::String alertFor (const juce::String& name)
{
    return "Quillwort Gallivant v2 | Unable to read data from preset \"" + name
           + "\": incompatible format. Please remove this file from the preset folder.";
}
} // namespace

TEST_F (Presets, ListsThePresetFilesOfTheOneFolderEvenWithSemicolonsInItsPath)
{
    // Folders named like the parts of "A;B" must not be listed in its place.
    const auto folder = root.getChildFile ("A;B");
    writePreset (root.getChildFile ("A/a.qw"), 1.0f);
    writePreset (root.getChildFile ("B/b.qw"), 2.0f);
    const auto current = writePreset (folder.getChildFile ("Current.qw"), 3.0f);
    writePreset (folder.getChildFile (".Hidden.qw"), 4.0f);
    writePreset (folder.getChildFile ("sub/Nested.qw"), 5.0f);
    folder.getChildFile ("notes.txt").replaceWithText ("not a preset");
    folder.getChildFile ("Folder.qw").createDirectory();

    manager.loadPreset (current);

    EXPECT_EQ (namesOf (manager.getPresetList()).joinIntoString (","), ".Hidden.qw,Current.qw");
}

TEST_F (Presets, StepsInCaseSensitiveFileOrderAndWrapsWithinTheFolder)
{
    // Enough names that the file system's own order is unlikely to be sorted by chance.
    const auto factory = root.getChildFile ("Factory");
    const juce::StringArray names { "echo", "acid", "Zed", "Bright", "bass", "Delta", "Crunch" };
    for (int i = 0; i < names.size(); ++i)
        writePreset (factory.getChildFile (names[i] + ".qw"), (float) i);
    writePreset (root.getChildFile ("User/Between.qw"), 20.0f);

    manager.loadPreset (factory.getChildFile ("Bright.qw"));
    juce::StringArray forward, backward;
    for (int i = 0; i < 8; ++i)
    {
        manager.loadNextPreset();
        forward.add (manager.getCurrentPresetName() + "=" + juce::String (value (processor, kParameter_Gain)));
    }
    for (int i = 0; i < 3; ++i)
    {
        manager.loadPreviousPreset();
        backward.add (manager.getCurrentPresetName());
    }

    // Capitals sort before lower case; the User folder is never entered.
    EXPECT_EQ (forward.joinIntoString (","), "Crunch=6,Delta=5,Zed=2,acid=1,bass=4,echo=0,Bright=3,Crunch=6");
    EXPECT_EQ (backward.joinIntoString (","), "Bright,echo,bass");
}

TEST_F (Presets, SinglePresetStepsBackToItself)
{
    const auto only = writePreset (root.getChildFile ("Only.qw"), 5.0f);
    manager.loadPreset (only);

    for (auto step : { &PresetManager::loadNextPreset, &PresetManager::loadPreviousPreset })
    {
        setValue (processor, kParameter_Gain, 20.0f);
        (manager.*step)();
        EXPECT_EQ (value (processor, kParameter_Gain), 5.0f);
        EXPECT_EQ (manager.getCurrentPresetPath(), only.getFullPathName());
    }
}

TEST_F (Presets, SteppingFromAPresetNotInItsFolderLoadsTheDefault)
{
    // A fresh instance with nothing installed: the default is missing and nothing happens.
    setValue (processor, kParameter_Gain, 20.0f);
    resetChanges();
    manager.loadNextPreset();
    manager.loadPreviousPreset();
    deliverMessages();
    EXPECT_EQ (value (processor, kParameter_Gain), 20.0f);
    EXPECT_EQ (manager.getCurrentPresetPath(), kDefaultPresetPath);
    EXPECT_EQ (changes.count, 0);
    EXPECT_TRUE (alerts.isEmpty());

    // With the default installed, a current preset that has gone leads back to it.
    const auto installedDefault = writePreset (juce::File (kDefaultPresetPath), 9.0f);
    writePreset (root.getChildFile ("Gone.qw"), 1.0f);
    manager.loadPreset (root.getChildFile ("Gone.qw"));
    root.getChildFile ("Gone.qw").deleteFile();
    writePreset (root.getChildFile ("Other.qw"), 2.0f);

    manager.loadNextPreset();

    EXPECT_EQ (manager.getCurrentPresetPath(), installedDefault.getFullPathName());
    EXPECT_EQ (manager.getCurrentPresetName(), "Default");
    EXPECT_EQ (value (processor, kParameter_Gain), 9.0f);
}

TEST_F (Presets, FilesOfAnotherProductWarnAndChangeNothing)
{
    const auto good = writePreset (root.getChildFile ("Good.qw"), 5.0f);
    const auto text = good.loadFileAsString();
    manager.loadPreset (good);
    setValue (processor, kParameter_Gain, 20.0f);

    struct Case
    {
        const char* name;
        juce::String text;
    };
    const std::vector<Case> cases {
        { "Other Product", text.replace ("product=\"Gallivant v2\"", "product=\"Meander\"") },
        { "No Product", text.replace ("product=\"Gallivant v2\"", "") },
        { "Product In Other Case", text.replace ("product=\"Gallivant v2\"", "product=\"gallivant v2\"") },
        { "Other Maker", text.replace ("<Quillwort ", "<Bramble ").replace ("</Quillwort>", "</Bramble>") },
        { "Maker In Other Case", text.replace ("<Quillwort ", "<quillwort ").replace ("</Quillwort>", "</quillwort>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = root.getChildFile (juce::String (c.name) + ".qw");
        file.replaceWithText (c.text);
        alerts.clear();
        resetChanges();

        manager.loadPreset (file);
        deliverMessages();

        EXPECT_EQ (alerts.joinIntoString ("\n"), alertFor (c.name));
        EXPECT_EQ (value (processor, kParameter_Gain), 20.0f);
        EXPECT_EQ (manager.getCurrentPresetPath(), good.getFullPathName());
        EXPECT_EQ (changes.count, 0);
    }
}

TEST_F (Presets, UnreadableFilesChangeNothingSilently)
{
    const auto good = writePreset (root.getChildFile ("Good.qw"), 5.0f);
    const auto text = good.loadFileAsString();
    manager.loadPreset (good);
    setValue (processor, kParameter_Gain, 20.0f);

    const auto deep = juce::String::repeatedString ("<Parameters>", 100000);

    const auto bytes = text.toStdString();
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases {
        { "no Parameters child", (text.upToFirstOccurrenceOf ("<Parameters>", false, false) + "</Quillwort>").toStdString() },
        { "not XML", "Gain = 12" },
        { "empty", {} },
        { "cut short", bytes.substr (0, bytes.size() / 2) },
        // A lead byte that promises more than is there, then the end of the text.
        { "not UTF-8", bytes.substr (0, bytes.find ("<PARAM")) + "\xe3" },
        { "very deep nesting", text.replace ("<Parameters>", deep).toStdString() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = root.getChildFile ("Broken.qw");
        file.replaceWithData (c.bytes.data(), c.bytes.size());
        resetChanges();

        manager.loadPreset (file);
        manager.loadPreset (root.getChildFile ("Missing.qw"));
        deliverMessages();

        EXPECT_TRUE (alerts.isEmpty());
        EXPECT_EQ (value (processor, kParameter_Gain), 20.0f);
        EXPECT_EQ (manager.getCurrentPresetPath(), good.getFullPathName());
        EXPECT_EQ (changes.count, 0);
    }
}

TEST_F (Presets, LoadsWhateverCarriesTheProductAndItsParameters)
{
    const auto text = writePreset (root.getChildFile ("Source.qw"), 5.0f).loadFileAsString();
    auto withoutGain = juce::parseXML (text);
    auto* tree = withoutGain->getChildByName ("Parameters");
    tree->removeChildElement (tree->getChildByAttribute ("id", "Gain"), true);
    tree->getChildByAttribute ("id", "Threshold")->setAttribute ("value", -20.0);
    tree->createNewChildElement ("PARAM")->setAttribute ("id", "Retired");

    struct Case
    {
        const char* fileName;
        juce::String text;
        float gain;
    };
    const std::vector<Case> cases {
        { "Older.qw", text.replace ("version=\"2.0.4\"", "version=\"1.9.0\""), 5.0f },
        { "Unversioned.qw", text.replace ("version=\"2.0.4\"", ""), 5.0f },
        { "Other Extension.xml", text, 5.0f },
        { "One Line.qw", juce::parseXML (text)->toString (juce::XmlElement::TextFormat().singleLine()), 5.0f },
        // Gain is missing: it keeps the value it had, as do parameters of a state restore.
        { "Without Gain.qw", withoutGain->toString(), 20.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto file = root.getChildFile (c.fileName);
        file.replaceWithText (c.text);
        setValue (processor, kParameter_Gain, 20.0f);
        resetChanges();

        manager.loadPreset (file);
        deliverMessages();

        EXPECT_EQ (value (processor, kParameter_Gain), c.gain);
        EXPECT_EQ (manager.getCurrentPresetPath(), file.getFullPathName());
        EXPECT_EQ (changes.count, 1);
        EXPECT_TRUE (alerts.isEmpty());
    }
    EXPECT_EQ (value (processor, kParameter_Threshold), -20.0f);
}

TEST_F (Presets, SaveWritesTheDocumentAndMakesItCurrent)
{
    setValue (processor, kParameter_Type, 5.0f);
    setValue (processor, kParameter_Gain, 14.0f);
    const auto file = root.getChildFile ("User/Crunch.qw");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("an older preset of the same name");
    resetChanges();

    manager.savePreset (file);
    deliverMessages();

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                  "<Quillwort product=\"Gallivant v2\" version=\"2.0.4\">\r\n"
                                  "  <Parameters>\r\n"
                                  "    <PARAM id=\"Attack\" value=\"1.0\"/>\r\n"))
        << text;
    EXPECT_TRUE (text.contains ("\r\n    <PARAM id=\"Type\" value=\"5.0\"/>\r\n  </Parameters>\r\n</Quillwort>\r\n"));
    EXPECT_EQ (manager.getCurrentPresetName(), "Crunch");
    EXPECT_EQ (manager.getCurrentPresetPath(), file.getFullPathName());
    EXPECT_EQ (changes.count, 1);

    QuillwortTemplateAudioProcessor other;
    other.presetManager.loadPreset (file);
    EXPECT_EQ (values (other), values (processor));
}

TEST_F (Presets, SaveThatCannotBeWrittenChangesNothing)
{
    const auto current = writePreset (root.getChildFile ("Current.qw"), 5.0f);
    manager.loadPreset (current);
    root.getChildFile ("NotAFolder").replaceWithText ("a file where a folder should be");
    resetChanges();

    const juce::File targets[] = { root.getChildFile ("NotAFolder/Crunch.qw"), root.getChildFile ("Missing/Crunch.qw") };
    for (const auto& target : targets)
        manager.savePreset (target);
    deliverMessages();

    for (const auto& target : targets)
        EXPECT_FALSE (target.exists()) << target.getFullPathName();
    EXPECT_EQ (manager.getCurrentPresetPath(), current.getFullPathName());
    EXPECT_EQ (changes.count, 0);
}

TEST_F (Presets, SavingThenSteppingStaysInTheSavedFolder)
{
    writePreset (root.getChildFile ("Factory/Default.qw"), 9.0f);
    const auto user = root.getChildFile ("User");
    writePreset (user.getChildFile ("Bass.qw"), 1.0f);
    writePreset (user.getChildFile ("Drums.qw"), 2.0f);

    setValue (processor, kParameter_Gain, 7.0f);
    manager.savePreset (user.getChildFile ("Crunch.qw"));
    EXPECT_EQ (manager.getCurrentPresetName(), "Crunch");

    manager.loadNextPreset();
    EXPECT_EQ (manager.getCurrentPresetName(), "Drums");
    manager.loadNextPreset();
    EXPECT_EQ (manager.getCurrentPresetName(), "Bass");
    manager.loadNextPreset();
    EXPECT_EQ (manager.getCurrentPresetName(), "Crunch");
    EXPECT_EQ (value (processor, kParameter_Gain), 7.0f);
}
