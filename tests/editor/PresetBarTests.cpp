/*
 * Exercises the preset bar from button press to parameter value and shown name. In the fixture,
 * hooks take the place of the file dialog, the reveal action and the alert, so a test reads the
 * recorded request and then plays the user by calling the stored answer with a file, or with an
 * empty one to cancel. Parameter values change during that call, but the shown name follows a
 * change message, so messages must be pumped before it is checked. The tests outside the fixture
 * run the real file chooser instead.
 */
#include "EditorTestSupport.h"

#include "parameters/Constants.h"

#include <thread>

using namespace editortest;
using namespace quillwort;

namespace
{
struct PresetBar : testing::Test
{
    PresetBar()
    {
        // The hooks go in after the members exist, because the controller is reached through f. A
        // request is only recorded, so the press returns at once with no window open.
        controller().dialogHook = [this] (const PresetController::DialogRequest& request,
                                          std::function<void (const juce::File&)> answer) {
            requests.push_back (request);
            // Only the newest answer is kept; a later dialog replaces it.
            lastAnswer = std::move (answer);
        };
        controller().revealHook = [this] (const juce::File& file) { revealed.push_back (file); };
        // The first argument is ignored, since the tests look at the message alone.
        f.processor.presetManager.onAlert = [this] (const juce::String&, const juce::String& message) {
            alerts.push_back (message);
        };
    }

    PresetController& controller() { return f.body().getPresetController(); }
    juce::String shownName() { return controller().getPresetNameButton().displayText; }
    juce::File presetFolder() const { return juce::File (kProductPresetPath); }

    // Saves a preset whose gain serves as its fingerprint, so a later load can be recognised by
    // value. Saving also makes the file the current preset, and pumping lets the shown name catch
    // up before the caller goes on.
    juce::File writePreset (const juce::String& relativePath, float gain)
    {
        const auto file = presetFolder().getChildFile (relativePath);
        // Saving into a missing folder fails, so it is created first.
        file.getParentDirectory().createDirectory();
        f.setNormalised (kParameter_Gain, gain);
        f.processor.presetManager.savePreset (file);
        pumpMessages();
        return file;
    }

    // Declared first so that it is in place before the processor and editor in f are built, and
    // outlives them.
    TemporaryHome home;
    EditorFixture f;
    Mouse mouse { *f.editor };
    std::vector<PresetController::DialogRequest> requests;
    std::function<void (const juce::File&)> lastAnswer;
    std::vector<juce::File> revealed;
    std::vector<juce::String> alerts;

    // Points inside the bar's buttons, in the same coordinates the mouse helper takes.
    const juce::Point<float> name { 265.0f, 25.0f }, previous { 429.0f, 26.0f }, next { 454.0f, 26.0f },
        load { 479.0f, 26.0f }, save { 506.0f, 26.0f };
};
} // namespace

TEST_F (PresetBar, ShowsTheDefaultPresetAndProposesSavingItInTheUserFolder)
{
    EXPECT_EQ (shownName(), "Default");

    mouse.click (save);
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].title, "Save Preset");
    // The default preset belongs to the factory set, so the proposal moves it to the User folder
    // and keeps the file name.
    EXPECT_EQ (requests[0].initialFile, presetFolder().getChildFile ("User/Default.qw"));
    EXPECT_EQ (requests[0].pattern, "*.qw");
    EXPECT_EQ (requests[0].flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles);
    // saveMode is 2 and canSelectFiles is 4; the literal sum catches an extra flag.
    EXPECT_EQ (requests[0].flags, 6);

    // Cancelling changes nothing; choosing a file saves it and the name follows the change message.
    lastAnswer (juce::File());
    pumpMessages();
    EXPECT_EQ (shownName(), "Default");
    // Proposing a file in User must not create the folder.
    EXPECT_FALSE (presetFolder().getChildFile ("User").exists());

    const auto chosen = presetFolder().getChildFile ("User/Crunchy.qw");
    chosen.getParentDirectory().createDirectory();
    lastAnswer (chosen);
    // The file is there as soon as the answer returns; only the name waits for the message.
    EXPECT_TRUE (chosen.existsAsFile());
    pumpMessages();
    EXPECT_EQ (shownName(), "Crunchy");
    EXPECT_TRUE (alerts.empty());

    // A user preset proposes itself.
    mouse.pause();
    mouse.click (save);
    EXPECT_EQ (requests.back().initialFile, chosen);
}

TEST_F (PresetBar, SaveThatFailsSaysSoAndKeepsTheShownName)
{
    // The User folder does not exist yet.
    mouse.click (save);
    // The proposed file is answered back as it is, while its parent folder is still missing, which
    // makes the write fail.
    const auto proposed = requests.back().initialFile;
    lastAnswer (proposed);
    pumpMessages();

    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_TRUE (alerts[0].contains ("could not be saved as \"" + proposed.getFullPathName() + "\"")) << alerts[0];
    EXPECT_FALSE (proposed.exists());
    // A failed save must not make the proposed file the current preset.
    EXPECT_EQ (shownName(), "Default");
}

TEST_F (PresetBar, PresetNamedByAnotherSystemsPath)
{
    // Gives the default preset a file for the step at the end to load.
    writePreset ("Factory/Default.qw", 0.5f);
    f.processor.presetManager.setCurrentPresetPath ("C:\\Users\\me\\Presets\\User\\Heavy Bass.qw");
    pumpMessages();
    // The name is cut at backslashes too, on whatever system the test runs, and loses its
    // extension.
    EXPECT_EQ (shownName(), "Heavy Bass");

    // Save proposes the same name here; the dialogs start at the preset folder; nothing to reveal.
    mouse.click (save);
    EXPECT_EQ (requests.back().initialFile, presetFolder().getChildFile ("User/Heavy Bass.qw"));
    mouse.pause();
    mouse.click (name);
    // A plain click normally starts at the current preset; this one does not exist here, so the
    // preset folder is used.
    EXPECT_EQ (requests.back().initialFile, presetFolder());
    mouse.pause();
    mouse.click (name, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE (revealed.empty());

    // Stepping finds no such preset here and goes to the default one.
    mouse.pause();
    mouse.click (next);
    pumpMessages();
    EXPECT_EQ (shownName(), "Default");
    EXPECT_FLOAT_EQ (f.parameter (kParameter_Gain).getValue(), 0.5f);
}

TEST_F (PresetBar, FactoryToUserProposalOnEitherSeparator)
{
    // Works on the path text, so none of these files need to exist.
    EXPECT_EQ (PresetController::proposeSaveFile ("/home/a/Presets/Factory/Heavy.qw"),
               juce::File ("/home/a/Presets/User/Heavy.qw"));
    EXPECT_EQ (PresetController::proposeSaveFile ("/home/a/Presets/User/Heavy.qw"),
               juce::File ("/home/a/Presets/User/Heavy.qw"));
    // Only a whole folder segment is replaced.
    EXPECT_EQ (PresetController::proposeSaveFile ("/home/a/MyFactory/Heavy.qw"), juce::File ("/home/a/MyFactory/Heavy.qw"));
}

TEST_F (PresetBar, NamePressesRevealOrOpenTheLoadDialog)
{
    const auto current = juce::File (f.processor.presetManager.getCurrentPresetPath());
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);

    // Outside macOS, JUCE treats Ctrl as the Command modifier.
    mouse.click (name, ctrl);
    EXPECT_EQ (revealed, std::vector<juce::File> { current });
    EXPECT_TRUE (requests.empty());

    mouse.pause();
    mouse.click (name, ctrl.withFlags (juce::ModifierKeys::altModifier)); // Command wins over Alt
    EXPECT_EQ (revealed.size(), 2u);
    EXPECT_TRUE (requests.empty());

    mouse.pause();
    mouse.click (name, alt);
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].title, "Load Preset");
    EXPECT_EQ (requests[0].initialFile, presetFolder());
    // openMode is 1 and canSelectFiles is 4.
    EXPECT_EQ (requests[0].flags, 5);

    mouse.pause();
    mouse.click (name);
    ASSERT_EQ (requests.size(), 2u);
    // Without modifiers the dialog opens at the current preset; with Alt, or from the load button,
    // it opens at the preset folder.
    EXPECT_EQ (requests[1].initialFile, current);

    mouse.pause();
    mouse.click (load);
    ASSERT_EQ (requests.size(), 3u);
    EXPECT_EQ (requests[2].initialFile, presetFolder());
    EXPECT_EQ (requests[2].pattern, "*.qw");
}

TEST_F (PresetBar, LoadingAndSteppingFollowTheManager)
{
    // The three files differ only in folder position and gain, and C, saved last, is the current
    // one.
    const auto a = writePreset ("User/A.qw", 0.1f);
    const auto b = writePreset ("User/B.qw", 0.2f);
    writePreset ("User/C.qw", 0.3f);
    EXPECT_EQ (shownName(), "C");

    mouse.click (load);
    lastAnswer (a);
    // The gain is checked before pumping: loading takes effect inside the answer, unlike the name.
    EXPECT_FLOAT_EQ (f.parameter (kParameter_Gain).getValue(), 0.1f);
    pumpMessages();
    EXPECT_EQ (shownName(), "A");

    // Starting at A, stepping wraps at both ends: next from C gives A, and previous from A gives
    // C.
    const std::pair<juce::Point<float>, const char*> steps[] = { { next, "B" }, { next, "C" }, { next, "A" },
                                                                 { previous, "C" }, { previous, "B" } };

    for (const auto& [button, expected] : steps)
    {
        mouse.pause();
        mouse.click (button);
        pumpMessages();
        EXPECT_EQ (shownName(), expected);
    }

    // The last step ended on B, so its gain of 0.2 shows that stepping loads the preset and does
    // not merely rename it.
    EXPECT_FLOAT_EQ (f.parameter (kParameter_Gain).getValue(), 0.2f);
    EXPECT_EQ (juce::File (f.processor.presetManager.getCurrentPresetPath()), b);
}

TEST_F (PresetBar, HostRestoringAStateUpdatesTheName)
{
    const auto a = writePreset ("User/Restored.qw", 0.4f);
    juce::MemoryBlock state;
    // Taken while Restored is current, so the state carries that preset's path.
    f.processor.getStateInformation (state);

    // A second processor supplies an untouched state; restoring it moves the name away from
    // Restored, so that its return below means something.
    QuillwortTemplateAudioProcessor fresh;
    juce::MemoryBlock freshState;
    fresh.getStateInformation (freshState);
    f.processor.setStateInformation (freshState.getData(), static_cast<int> (freshState.getSize()));
    pumpMessages();
    EXPECT_EQ (shownName(), "Default");

    // Hosts restore on their own threads.
    std::thread ([&] { f.processor.setStateInformation (state.getData(), static_cast<int> (state.getSize())); }).join();
    pumpMessages();
    EXPECT_EQ (shownName(), "Restored");
    EXPECT_EQ (juce::File (f.processor.presetManager.getCurrentPresetPath()), a);
}

// Uses no fixture, because its dialog hook would catch the request before a real chooser was made.
TEST (PresetBarDialogs, OneOwnedChooserReplacedByTheNextDialog)
{
    TemporaryHome home;
    EditorFixture f;
    auto& controller = f.body().getPresetController();

    EXPECT_FALSE (controller.hasOpenDialog());
    controller.openLoadPresetDialog (false);
    EXPECT_TRUE (controller.hasOpenDialog());
    // Opened while the first dialog is still up, so this covers the replacement.
    controller.openLoadPresetDialog (true);
    EXPECT_TRUE (controller.hasOpenDialog());

    // Closing the editor abandons the dialog without calling back into the dead controller.
    f.reopen();
    // Leaves time for a late callback from the abandoned dialog to arrive.
    pumpMessages (200);
    // The controller is fetched again because the earlier reference belonged to the closed editor.
    EXPECT_FALSE (f.body().getPresetController().hasOpenDialog());
}

TEST_F (PresetBar, NameTurnsGreyOnlyWhileTheButtonIsHeld)
{
    const juce::Rectangle<int> box { 150, 15, 230, 20 };
    const juce::Colour white { 0xffdcdcdc }, grey { 0xff808080 };

    mouse.down (name);
    // The image has to be made between press and release to catch the held colour.
    const auto held = f.render();
    mouse.up (name);
    const auto released = f.render();

    EXPECT_GT (countNear (held, box, grey), 5);
    EXPECT_EQ (countNear (held, box, white), 0);
    EXPECT_GT (countNear (released, box, white), 5); // its anti-aliased edges pass through grey

    // The press had already asked for the dialog.
    EXPECT_EQ (requests.size(), 1u);
}

namespace
{
// Searches the windows on the desktop depth first and returns the first component of type T, or
// null. The dialog is created inside JUCE, so a test has no other handle to it.
template <typename T>
T* findOnDesktop()
{
    // A std::function, because the lambda calls itself and needs a name with a known type.
    std::function<T* (juce::Component&)> search = [&] (juce::Component& c) -> T* {
        if (auto* found = dynamic_cast<T*> (&c))
            return found;
        for (auto* child : c.getChildren())
            if (auto* found = search (*child))
                return found;
        return nullptr;
    };

    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* found = search (*desktop.getComponent (i)))
            return found;
    return nullptr;
}

// Depth-first search below the parent for an exact match of the button's text; null if there is
// none.
juce::TextButton* buttonLabelled (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = buttonLabelled (*child, text))
            return found;
    }
    return nullptr;
}
} // namespace

// With no dialog program installed, JUCE shows its own dialog window, which a
// test can drive: the controller's real chooser and callbacks run end to end.
TEST (PresetBarDialogs, FrameworkDialogLoadsTheChosenFileOrNothingOnCancel)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a native dialog program is installed";

    TemporaryHome home;
    EditorFixture f;
    auto& controller = f.body().getPresetController();
    const auto file = juce::File (kProductPresetPath).getChildFile ("User/Chosen.qw");
    file.getParentDirectory().createDirectory();
    // The file gets 0.3 and the live value then moves to 0.9, so the gain tells whether the file
    // was loaded.
    f.setNormalised (kParameter_Gain, 0.3f);
    f.processor.presetManager.savePreset (file);
    f.setNormalised (kParameter_Gain, 0.9f);
    // Saving made Chosen the current preset; this puts the name back to Default, so that loading
    // has something to change.
    f.processor.presetManager.setCurrentPresetPath (kDefaultPresetPath);
    pumpMessages();

    // Cancel comes first, while the starting state is still intact; after Open the gain would
    // already be 0.3.
    const struct
    {
        const char* button;
        float gain;
        const char* name;
    } steps[] = { { "Cancel", 0.9f, "Default" }, { "Open", 0.3f, "Chosen" } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.button);
        controller.openLoadPresetDialog (false);
        // The dialog appears asynchronously, so messages are pumped until its browser exists.
        ASSERT_TRUE (pumpUntil ([] { return findOnDesktop<juce::FileBrowserComponent>() != nullptr; }));
        auto* browser = findOnDesktop<juce::FileBrowserComponent>();
        EXPECT_EQ (browser->getRoot(), juce::File (kProductPresetPath));
        browser->setRoot (file.getParentDirectory());
        browser->setFileName (file.getFileName());

        auto* box = findOnDesktop<juce::FileChooserDialogBox>();
        ASSERT_NE (box, nullptr);
        auto* button = buttonLabelled (*box, step.button);
        ASSERT_NE (button, nullptr);
        // triggerClick only posts the click, so the result is waited for below.
        button->triggerClick();
        EXPECT_TRUE (pumpUntil ([] { return findOnDesktop<juce::FileChooserDialogBox>() == nullptr; }));
        // On Cancel the expected name is shown already and the next wait ends at once; this fixed
        // wait gives an unwanted load time to show itself.
        pumpMessages (200);
        pumpUntil ([&] { return controller.getPresetNameButton().displayText == step.name; });

        EXPECT_FLOAT_EQ (f.parameter (kParameter_Gain).getValue(), step.gain);
        EXPECT_EQ (controller.getPresetNameButton().displayText, step.name);
    }
}
