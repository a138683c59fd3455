/*
 * Exercises loading, saving and stepping through preset files on a real file system, together with
 * the path rules for states restored from another operating system. The fixture connects one
 * processor's manager to a list of alerts and a change counter, so a test can tell a success, a
 * silent refusal and a refusal with a warning apart. Presets for the tests are written by a second
 * processor with Gain as their signature, and several tests set Gain to 20 first so that an
 * untouched value shows. Change messages arrive when the queue is run, hence the resets before an
 * action and the deliveries after it.
 */
#include "StateTestSupport.h"

#include "state/PresetPath.h"

#include <csignal>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

    // The counter is declared after the processor and so destroyed before it; without this call
    // the manager would keep a pointer to a dead listener.
    ~Presets() override { manager.removeChangeListener (&changes); }

    /** Writes a preset through a second instance, with Gain as its signature. */
    juce::File writePreset (const juce::File& file, float gain)
    {
        // savePreset does not create folders: a missing one makes the save fail.
        file.getParentDirectory().createDirectory();
        QuillwortTemplateAudioProcessor writer;
        setValue (writer, kParameter_Gain, gain);
        writer.presetManager.savePreset (file);
        EXPECT_TRUE (file.existsAsFile());
        return file;
    }

    void resetChanges()
    {
        // Change messages are delivered later, so those still waiting must be run before the count
        // is cleared; otherwise they would be counted against the next action.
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
    // A folder may carry the preset extension too; it must be left out, while the hidden file
    // counts as a preset.
    folder.getChildFile ("Folder.qw").createDirectory();

    manager.loadPreset (current);

    EXPECT_EQ (namesOf (manager.getPresetList()).joinIntoString (","), ".Hidden.qw,Current.qw");
}

TEST_F (Presets, StepsInCaseSensitiveFileOrderAndWrapsWithinTheFolder)
{
    // Enough names that the file system's own order is unlikely to be sorted by chance.
    const auto factory = root.getChildFile ("Factory");
    // The position in this list becomes the Gain, so the expected text proves both name and
    // content: Crunch is entry 6 and appears as Crunch=6.
    const juce::StringArray names { "echo", "acid", "Zed", "Bright", "bass", "Delta", "Crunch" };
    for (int i = 0; i < names.size(); ++i)
        writePreset (factory.getChildFile (names[i] + ".qw"), (float) i);
    writePreset (root.getChildFile ("User/Between.qw"), 20.0f);

    manager.loadPreset (factory.getChildFile ("Bright.qw"));
    juce::StringArray forward, backward;
    // Seven files and eight steps, so the last step goes past the wrap and reaches Crunch a second
    // time. Three steps back from there cross the wrap the other way.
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
    // Another preset is still there to step to, yet the vanished one gives no position to step
    // from, so the default is loaded instead.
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
    // The variants below still contain Gain 5, so a value of 20 afterwards proves that nothing of
    // a refused file was applied.
    setValue (processor, kParameter_Gain, 20.0f);

    struct Case
    {
        const char* name;
        juce::String text;
    };
    // Each variant changes one thing in a good file. Product and root tag are compared with case,
    // so gallivant v2 is as foreign as Meander.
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

    // A parser that calls itself once per level would need 100000 nested calls here; it has to
    // give up before the stack runs out.
    const auto deep = juce::String::repeatedString ("<Parameters>", 100000);

    // Bytes and not a juce::String, because one case ends in the middle of a UTF-8 character and
    // has to reach the file unchanged.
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
    // This tree departs from the saved one in three ways: Gain is gone, Threshold is -20, and an
    // unknown id without a value is added, which must not hinder the rest.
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
    // replace returns the text unchanged when it finds no match, so the version written here must
    // follow the one that savePreset writes, or two cases become plain copies.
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
        // Set anew for each file: 5 then proves a load, and for the file without Gain the 20 has
        // to stay.
        setValue (processor, kParameter_Gain, 20.0f);
        resetChanges();

        manager.loadPreset (file);
        deliverMessages();

        EXPECT_EQ (value (processor, kParameter_Gain), c.gain);
        EXPECT_EQ (manager.getCurrentPresetPath(), file.getFullPathName());
        EXPECT_EQ (changes.count, 1);
        EXPECT_TRUE (alerts.isEmpty());
    }
    // Depends on the file without Gain being last in the list: its Threshold was applied although
    // its missing Gain left the old value alone.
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
    // The layout is fixed to the byte: CRLF line ends, two spaces per level, Attack as the first
    // parameter and whole numbers with a decimal.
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

namespace
{
/** Runs the save as an ordinary user: as root, folder permissions are not checked. The file
    system identity is the calling thread's own, and root may switch it back. */
struct WithoutAdministratorRights
{
    WithoutAdministratorRights()
    {
        // An ordinary user is already bound by folder permissions, so nothing is switched and
        // previousUser stays at -1, which tells the destructor to do nothing.
        if (geteuid() != 0)
            return;
        // Both calls return the identity that was in force before, also when they fail, so the
        // results can be kept for restoring but do not report an error. The save must run on this
        // same thread to be affected.
        previousGroup = setfsgid (65534);
        previousUser = setfsuid (65534);
    }

    ~WithoutAdministratorRights()
    {
        if (previousUser < 0)
            return;
        setfsuid ((uid_t) previousUser);
        setfsgid ((gid_t) previousGroup);
    }

    int previousUser = -1, previousGroup = -1;
};

/** Files may grow to a few bytes only: writes stop short, as on a disk that fills up. */
struct FileSizeLimit
{
    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        // By default this signal ends the process, so it has to be ignored before the limit takes
        // effect.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN); // the write fails instead
        // The hard limit is kept, because a process without privileges could not raise it again in
        // the destructor.
        const rlimit limit { bytes, previous.rlim_max };
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~FileSizeLimit()
    {
        // The limit goes first: both settings apply to the whole process, and with the old handler
        // back while the limit still held, a write on another thread could end it.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

// A snapshot of paths and contents, subfolders included, so that a changed, lost or left-over
// temporary file makes two listings differ. The sort removes the file system's own order.
juce::String listing (const juce::File& folder)
{
    juce::StringArray lines;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
        lines.add (file.getFullPathName() + " " + file.loadFileAsString());
    lines.sort (false);
    return lines.joinIntoString ("\n");
}
} // namespace

TEST_F (Presets, SaveThatCannotBeWrittenSaysSoAndDamagesNothing)
{
    const auto current = writePreset (root.getChildFile ("Current.qw"), 5.0f);
    manager.loadPreset (current);
    root.getChildFile ("NotAFolder").replaceWithText ("a file where a folder should be");
    for (const auto* folder : { "ReadOnly", "Full" })
    {
        const auto existing = root.getChildFile (folder).getChildFile ("Crunch.qw");
        existing.getParentDirectory().createDirectory();
        existing.replaceWithText ("an older preset of the same name");
    }
    // Made read-only after its old preset has been written; from here on, no file can be created
    // or replaced in it without root's rights.
    ASSERT_EQ (chmod (root.getChildFile ("ReadOnly").getFullPathName().toRawUTF8(), 0555), 0);

    struct Case
    {
        const char* target;
        // shared_ptr<void> remembers how to destroy what it was made from, so one type can hold
        // either guard, or null where the path itself is the obstacle.
        std::function<std::shared_ptr<void>()> restrict;
    };
    // A file of 64 bytes ends inside the opening root tag, as the XML declaration and the blank
    // line after it already take 42.
    const std::vector<Case> cases {
        { "Missing/Crunch.qw", [] { return nullptr; } },
        { "NotAFolder/Crunch.qw", [] { return nullptr; } },
        { "ReadOnly/Crunch.qw", [] { return std::make_shared<WithoutAdministratorRights>(); } },
        { "Full/Crunch.qw", [] { return std::make_shared<FileSizeLimit> (64); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        const auto target = root.getChildFile (c.target);
        const auto before = listing (root);
        alerts.clear();
        resetChanges();

        {
            // The guard lives for the save alone: the listing, the alerts and the next case need
            // normal rights and unlimited files.
            const auto restriction = c.restrict();
            manager.savePreset (target);
        }
        deliverMessages();

        EXPECT_EQ (alerts.joinIntoString ("\n"),
                   "Quillwort Gallivant v2 | The preset \"Crunch\" could not be saved as \"" + target.getFullPathName()
                       + "\". Please choose a folder you can write to, on a disk with free space.");
        EXPECT_EQ (listing (root), before); // no file changed, none left half-written
        EXPECT_EQ (manager.getCurrentPresetPath(), current.getFullPathName());
        EXPECT_EQ (changes.count, 0);
    }

    // The same saves succeed once nothing stands in their way, silently.
    chmod (root.getChildFile ("ReadOnly").getFullPathName().toRawUTF8(), 0755);
    alerts.clear();
    for (const auto* folder : { "ReadOnly", "Full" })
    {
        const auto target = root.getChildFile (folder).getChildFile ("Crunch.qw");
        manager.savePreset (target);
        EXPECT_EQ (manager.getCurrentPresetPath(), target.getFullPathName());
        EXPECT_TRUE (target.loadFileAsString().contains ("<Parameters>"));
    }
    EXPECT_TRUE (alerts.isEmpty());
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

    // Crunch was never loaded, only saved, yet it already has its place between Bass and Drums.
    manager.loadNextPreset();
    EXPECT_EQ (manager.getCurrentPresetName(), "Drums");
    manager.loadNextPreset();
    EXPECT_EQ (manager.getCurrentPresetName(), "Bass");
    manager.loadNextPreset();
    EXPECT_EQ (manager.getCurrentPresetName(), "Crunch");
    // Bass and Drums set Gain to 1 and 2 on the way, so the 7 comes from the saved file.
    EXPECT_EQ (value (processor, kParameter_Gain), 7.0f);
}

TEST_F (Presets, SteppingPassesOverFilesThatDoNotLoad)
{
    const auto folder = root.getChildFile ("Mixed");
    const auto good = writePreset (folder.getChildFile ("b good.qw"), 1.0f);
    writePreset (folder.getChildFile ("e good.qw"), 2.0f);
    writePreset (folder.getChildFile ("f good.qw"), 3.0f);
    const auto text = good.loadFileAsString();
    folder.getChildFile ("a not xml.qw").replaceWithText ("Gain = 12");
    folder.getChildFile ("c other.qw").replaceWithText (text.replace ("product=\"Gallivant v2\"", "product=\"Meander\""));
    folder.getChildFile ("d empty.qw").create();
    folder.getChildFile ("g no parameters.qw").replaceWithText (text.upToFirstOccurrenceOf ("<Parameters>", false, false) + "</Quillwort>");
    manager.loadPreset (good);

    // One step, told as the preset reached, its Gain and the alerts raised on the way; clearing
    // first keeps the alerts of separate steps apart.
    const auto click = [this] (void (PresetManager::*step)())
    {
        alerts.clear();
        (manager.*step)();
        return manager.getCurrentPresetName() + "=" + juce::String (value (processor, kParameter_Gain)) + "/"
               + alerts.joinIntoString ("|");
    };
    // Forward from b: c warns, d is skipped silently, e loads. From f, the step passes g and,
    // after the wrap, a, neither with a warning, and lands on b. Backwards from e, the step passes
    // d and c and warns once more.
    juce::StringArray forward, backward;
    for (int i = 0; i < 4; ++i)
        forward.add (click (&PresetManager::loadNextPreset));
    for (int i = 0; i < 3; ++i)
        backward.add (click (&PresetManager::loadPreviousPreset));

    // Every good preset in order, across the wrap; one box for the other product's file.
    const auto other = alertFor ("c other");
    EXPECT_EQ (forward.joinIntoString (","), "e good=2/" + other + ",f good=3/,b good=1/,e good=2/" + other);
    EXPECT_EQ (backward.joinIntoString (","), "b good=1/" + other + ",f good=3/,e good=2/");
}

TEST_F (Presets, SteppingInAFolderWhereNothingLoadsEndsTheClick)
{
    const auto folder = root.getChildFile ("Broken");
    const auto current = writePreset (folder.getChildFile ("Current.qw"), 5.0f);
    const auto text = current.loadFileAsString();
    manager.loadPreset (current);
    setValue (processor, kParameter_Gain, 20.0f);
    // The current preset is damaged since it was loaded; two files of other products.
    current.replaceWithText (text.substring (0, text.length() / 2));
    folder.getChildFile ("Other A.qw").replaceWithText (text.replace ("product=\"Gallivant v2\"", "product=\"Meander\""));
    folder.getChildFile ("Other B.qw").replaceWithText (text.replace ("<Quillwort ", "<Bramble ").replace ("</Quillwort>", "</Bramble>"));
    folder.getChildFile ("Empty.qw").create();

    // Sorted, the folder holds Current, Empty, Other A and Other B, none of which loads. The
    // search has to end after one round; waiting for a success would never return. Both foreign
    // files are met on the way, yet the click may raise a single alert.
    for (auto step : { &PresetManager::loadNextPreset, &PresetManager::loadPreviousPreset })
    {
        alerts.clear();
        resetChanges();
        (manager.*step)();
        deliverMessages();

        EXPECT_EQ (alerts.size(), 1) << alerts.joinIntoString ("\n");
        EXPECT_EQ (value (processor, kParameter_Gain), 20.0f);
        EXPECT_EQ (manager.getCurrentPresetPath(), current.getFullPathName());
        EXPECT_EQ (changes.count, 0);
    }
}

TEST (PresetPaths, AbsoluteOnlyByTheRulesOfTheirSystem)
{
    struct Case
    {
        const char* path;
        bool posix, windows;
    };
    // The rules are an argument and not taken from the running system, so both columns are checked
    // on one machine. A leading double slash counts for both: as a root path on POSIX and as a
    // network path on Windows.
    const Case cases[] = {
        { "/home/me/Presets/User/Crunch.qw", true, false },
        { "~/.local/share/Quillwort/Gallivant v2/Presets/Factory/Default.qw", true, false },
        { "C:\\Users\\me\\Presets\\Crunch.qw", false, true },
        { "c:/Program Files/Common Files/Quillwort/Gallivant v2/Presets/Factory/Default.qw", false, true },
        { "\\\\studio\\presets\\Crunch.qw", false, true },
        { "//studio/presets/Crunch.qw", true, true },
        { "C:Crunch.qw", false, false }, // relative to that drive's current folder
        { "\\Presets\\Crunch.qw", false, false }, // relative to the current drive
        { "Presets/Crunch.qw", false, false },
        { "Crunch.qw", false, false },
        { "~me/Crunch.qw", false, false },
        { "", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (isAbsolutePath (c.path, PathRules::posix), c.posix);
        EXPECT_EQ (isAbsolutePath (c.path, PathRules::windows), c.windows);
    }
}

TEST_F (Presets, RestoredPathFromAnotherSystemIsShownButNeverOpened)
{
    const auto installedDefault = writePreset (juce::File (kDefaultPresetPath), 9.0f);

    // Files that a path taken relative to the working folder would find.
    const auto work = root.getChildFile ("Working Folder");
    // The working folder belongs to the whole process, so it is put back at the end; tests that
    // run later would otherwise resolve relative paths here.
    const auto previousWorkingFolder = juce::File::getCurrentWorkingDirectory();
    work.createDirectory();
    work.setAsCurrentWorkingDirectory();
    const juce::StringArray restoredPaths {
        "C:\\Users\\me\\Documents\\Presets\\User\\Crunch.qw",
        "C:/Program Files/Common Files/Quillwort/Gallivant v2/Presets/Factory/Heavy.qw",
        "\\\\studio\\presets\\.Wide.qw",
        "Presets/Relative.qw",
        "Loose.qw",
    };
    // On this system a backslash is an ordinary character, so the first path becomes one long file
    // name. These files do exist, and opening one would show as Gain 1.
    for (const auto& path : restoredPaths)
        writePreset (work.getChildFile (path), 1.0f);
    // Neighbours of the two relative paths: they would fill the preset list or be stepped to, with
    // Gain 2, if the folder were taken from the working folder.
    writePreset (work.getChildFile ("Presets/Decoy.qw"), 2.0f);
    writePreset (work.getChildFile ("Decoy.qw"), 2.0f);

    // Same order as restoredPaths. Both kinds of slash separate names, and only the last extension
    // is removed, so .Wide.qw gives .Wide.
    const juce::StringArray names { "Crunch", "Heavy", ".Wide", "Relative", "Loose" };
    for (int i = 0; i < restoredPaths.size(); ++i)
    {
        SCOPED_TRACE (restoredPaths[i]);
        QuillwortTemplateAudioProcessor source;
        // The path enters the processor under test through a restored state, not through
        // loadPreset.
        source.presetManager.setCurrentPresetPath (restoredPaths[i]);
        const auto blob = stateOf (source);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        // Comes after the restore, which would overwrite Gain; the 9 found below then comes from
        // the default preset.
        setValue (processor, kParameter_Gain, 20.0f);

        EXPECT_EQ (manager.getCurrentPresetPath(), restoredPaths[i]);
        EXPECT_EQ (manager.getCurrentPresetName(), names[i]);
        EXPECT_TRUE (manager.getPresetList().isEmpty());

        // Not found here: stepping goes to the default preset.
        manager.loadNextPreset();
        EXPECT_EQ (manager.getCurrentPresetPath(), installedDefault.getFullPathName());
        EXPECT_EQ (value (processor, kParameter_Gain), 9.0f);
    }
    EXPECT_TRUE (alerts.isEmpty());
    previousWorkingFolder.setAsCurrentWorkingDirectory();
}
