/*
 * Pins down how settings reach the disk and come back. A manager reads one user file under the
 * home folder, falls back to an all-users file, and answers from its own copy afterwards, writing
 * the user file when a value changes. The tests therefore compare two views: what a manager
 * answers, and the text in the files or the answer of a newly made manager. The order of creation
 * matters, because a manager that has read its file does not see later changes by others.
 */
#include "StateTestSupport.h"

#include "state/PreferenceManager.h"

using namespace statetest;
using namespace quillwort;

namespace
{
struct Preferences : ::testing::Test
{
    juce::File userFile() const { return home.getFolder().getChildFile ("Quillwort/Gallivant v2/Gallivant v2.settings"); }

    // Instances made here share nothing but the files. The all-users path points into a temporary
    // folder, so settings installed on the machine cannot change a result.
    std::unique_ptr<PreferenceManager> makeManager() const
    {
        return std::make_unique<PreferenceManager> (allUsers.folder.getChildFile ("Gallivant v2.settings"));
    }

    juce::ScopedJuceInitialiser_GUI gui;
    TemporaryHome home;
    TemporaryFolder allUsers;
};
} // namespace

TEST_F (Preferences, FilesLieWhereTheFrameworkPutsThemForTheseOptions)
{
    EXPECT_EQ (PreferenceManager::getDefaultAllUsersFile().getFullPathName(), "/var/Quillwort/Gallivant v2/Gallivant v2.settings");
    EXPECT_EQ (PreferenceManager::getStorageOptions().getDefaultFile(), userFile());
}

TEST_F (Preferences, WithoutAFileReadsTheDefaultAndTheFirstChangeCreatesIt)
{
    auto preferences = makeManager();
    EXPECT_EQ (preferences->getPreference ("EditorScale", 1.0), 1.0);
    EXPECT_FALSE (userFile().getParentDirectory().exists());

    preferences->setPreference ("EditorScale", 1.4);

    // The manager is still alive here, so the change must have been written at once and not at
    // destruction.
    const auto xml = juce::parseXML (userFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    ASSERT_EQ (xml->getNumChildElements(), 1);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "VALUE");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("name"), "EditorScale");
    EXPECT_EQ (xml->getChildElement (0)->getDoubleAttribute ("val"), 1.4);
    EXPECT_EQ (preferences->getPreference ("EditorScale", 1.0), 1.4);
}

TEST_F (Preferences, LaterInstancesSeeTheChangeAndEarlierOnesKeepTheirCopy)
{
    auto early = makeManager();
    EXPECT_EQ (early->getPreference ("EditorScale", 1.0), 1.0);

    makeManager()->setPreference ("EditorScale", 1.6);

    EXPECT_EQ (makeManager()->getPreference ("EditorScale", 1.0), 1.6);
    EXPECT_EQ (early->getPreference ("EditorScale", 1.0), 1.0);

    // The last instance to write wins, with its whole copy.
    early->setPreference ("EditorScale", 0.8);
    EXPECT_EQ (makeManager()->getPreference ("EditorScale", 1.0), 0.8);
}

TEST_F (Preferences, DamagedFileIsReadAsDefaultsAndNeverOverwritten)
{
    // Not XML, right content without its closing tag, a wrong root tag, and an empty file. The
    // second holds 1.6 in plain sight, so reading it leniently would show.
    const juce::StringArray damaged { "EditorScale=1.6", "<PROPERTIES><VALUE name=\"EditorScale\" val=\"1.6\"/>", "<OTHER/>", "" };

    for (const auto& text : damaged)
    {
        SCOPED_TRACE (text);
        userFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (userFile().replaceWithText (text));
        // A sound all-users file with 1.4 lies beside it: the expected 1.0 proves that a damaged
        // user file turns off this fallback too.
        allUsers.folder.getChildFile ("Gallivant v2.settings")
            .replaceWithText ("<PROPERTIES><VALUE name=\"EditorScale\" val=\"1.4\"/></PROPERTIES>");
        {
            auto preferences = makeManager();
            EXPECT_EQ (preferences->getPreference ("EditorScale", 1.0), 1.0);
            // The change is dropped even in memory, so the next read gives 1.0 again, and the
            // destructor must not write over the user's file either.
            preferences->setPreference ("EditorScale", 2.0);
            EXPECT_EQ (preferences->getPreference ("EditorScale", 1.0), 1.0);
        }
        EXPECT_EQ (userFile().loadFileAsString(), text);
    }
}

TEST_F (Preferences, SettingAnEqualValueWritesNothing)
{
    auto preferences = makeManager();
    preferences->setPreference ("EditorScale", 1.4);
    ASSERT_TRUE (userFile().existsAsFile());

    // A mark the instance does not know about survives only if the file is not rewritten.
    const auto marked = userFile().loadFileAsString().replace ("</PROPERTIES>", "<!-- mark --></PROPERTIES>");
    userFile().replaceWithText (marked);

    preferences->setPreference ("EditorScale", 1.4);
    EXPECT_EQ (userFile().loadFileAsString(), marked);

    // The counter-check: a different value rewrites the file, and the mark goes with it.
    preferences->setPreference ("EditorScale", 1.6);
    EXPECT_FALSE (userFile().loadFileAsString().contains ("mark"));
    EXPECT_EQ (makeManager()->getPreference ("EditorScale", 1.0), 1.6);
}

TEST_F (Preferences, UnwritableFolderKeepsTheValueAndWritesItAtDestruction)
{
    // A file where the settings folder should be: no permission bits needed (tests may run as root).
    const auto blocker = home.getFolder().getChildFile ("Quillwort");
    ASSERT_TRUE (blocker.replaceWithText ("in the way"));
    {
        auto preferences = makeManager();
        preferences->setPreference ("EditorScale", 1.8);
        EXPECT_FALSE (userFile().exists());
        EXPECT_EQ (preferences->getPreference ("EditorScale", 1.0), 1.8);

        // The pending change is written when the instance goes away.
        blocker.deleteFile();
    }
    EXPECT_EQ (makeManager()->getPreference ("EditorScale", 1.0), 1.8);
}

TEST_F (Preferences, AllUsersFileFillsInWhatTheUserFileLacksAndIsNeverWritten)
{
    const auto allUsersFile = allUsers.folder.getChildFile ("Gallivant v2.settings");
    // EditorScale will be overridden by the user while Other will not, which shows that the
    // fallback works value by value.
    const juce::String allUsersText = "<PROPERTIES><VALUE name=\"EditorScale\" val=\"1.4\"/><VALUE name=\"Other\" val=\"3\"/></PROPERTIES>";
    allUsersFile.replaceWithText (allUsersText);
    {
        auto preferences = makeManager();
        EXPECT_EQ (preferences->getPreference ("EditorScale", 1.0), 1.4);
        EXPECT_EQ (preferences->getPreference ("Missing", 0.5), 0.5);

        preferences->setPreference ("EditorScale", 2.0);
        EXPECT_EQ (preferences->getPreference ("EditorScale", 1.0), 2.0);
        EXPECT_EQ (preferences->getPreference ("Other", 0.0), 3.0);
    }
    EXPECT_EQ (allUsersFile.loadFileAsString(), allUsersText);
    // Copying Other into the user file would freeze it at 3, and a later change to the all-users
    // file would no longer be seen.
    EXPECT_FALSE (juce::parseXML (userFile())->toString().contains ("Other"));
}
