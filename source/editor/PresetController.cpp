/*
 * Runs the preset bar: it places the name and the icon buttons on the parent component and turns
 * presses into calls on the preset manager. Stepping through presets goes there directly, while
 * loading and saving first pass through a file dialog, whose answer comes back later through a
 * callback. The displayed name is refreshed when the manager broadcasts a change, not by the press
 * that caused it.
 */
#include "editor/PresetController.h"

#include "editor/Accessibility.h"
#include "editor/Palette.h"
#include "parameters/Constants.h"
#include "state/PresetPath.h"

namespace quillwort
{
PresetController::PresetController (juce::Component& parent, PresetManager& manager, int width)
    : parentComponent (parent), presetManager (manager)
{
    presetNameButton.setColour (buttonColourId, Colours::white);
    presetNameButton.setColour (buttonDownColourId, Colours::grey);

    // For a width of 530 the name spans 150 to 380, which leaves 150 units free on both sides.
    presetNameButton.setBounds (150, 15, width - 300, 20);
    presetNameButton.displayText = presetManager.getCurrentPresetName();
    presetNameButton.repaint();
    parentComponent.addAndMakeVisible (presetNameButton);

    // The name's own action hangs on the mouse listener below; a screen reader's press, or
    // Return with one running, does what a plain click does.
    presetNameButton.setDescription ("Current preset. Press to open a preset file.");
    presetNameButton.onNonMousePress = [this] { openLoadPresetDialog (true); };
    const auto keys = accessibility::isScreenReaderRunning();
    presetNameButton.setKeysOperable (keys);

    const struct
    {
        // A reference, so the loop below sets up the member buttons themselves.
        Quillwort_ShapeButton& button;
        int x, shape;
        juce::String title;
    } icons[] = { { previousButton, width - 111, 2, "Previous preset" },
                  { nextButton, width - 86, 3, "Next preset" },
                  { loadButton, width - 61, 5, juce::CharPointer_UTF8 ("Open preset\xe2\x80\xa6") },
                  { saveButton, width - 34, 4, juce::CharPointer_UTF8 ("Save preset\xe2\x80\xa6") } };

    for (const auto& icon : icons)
    {
        icon.button.setBounds (icon.x, 16, 20, 20);
        icon.button.setShape (icon.shape);
        icon.button.setTitle (icon.title);
        icon.button.setKeysOperable (keys);
        icon.button.setColour (buttonColourId, Colours::white);
        icon.button.setColour (buttonDownColourId, Colours::grey);
        icon.button.addListener (this);
        parentComponent.addAndMakeVisible (icon.button);
    }

    presetManager.addChangeListener (this);
    // Mouse presses on the name arrive in mouseDown, which can see the modifier keys, and not in
    // buttonClicked. The false leaves out events of nested child components.
    presetNameButton.addMouseListener (this, false);

    // Both callbacks are built once and capture this. A cancelled dialog yields an empty file,
    // which the two handlers ignore.
    loadCallback = [this] (const juce::FileChooser& chooser) { loadChosenFile (chooser.getResult()); };
    saveCallback = [this] (const juce::FileChooser& chooser) { saveChosenFile (chooser.getResult()); };
}

PresetController::~PresetController()
{
    // The manager is only referenced here and may live on, so it must not keep a pointer to this
    // listener. Dropping the chooser ends an open dialog before the callbacks it would use are
    // destroyed.
    presetManager.removeChangeListener (this);
    presetNameButton.removeMouseListener (this);
    fileChooser.reset();

    for (auto* button : { &previousButton, &nextButton, &loadButton, &saveButton })
        button->removeListener (this);
}

int PresetController::setFocusOrder (int first)
{
    // Starting from 5, the buttons get 5 to 9 and the caller receives 10. JUCE reads an order of 0
    // as none set, so first should be at least 1.
    for (auto* button : std::initializer_list<juce::Button*> { &presetNameButton, &previousButton, &nextButton, &loadButton, &saveButton })
        button->setExplicitFocusOrder (first++);
    return first;
}

juce::File PresetController::proposeSaveFile (const juce::String& currentPresetPath)
{
    const auto current = presetFileFromPath (currentPresetPath);
    // A preset named by another system's path: the same name in this machine's User folder.
    if (current == juce::File())
        return juce::File (kProductPresetPath).getChildFile ("User").getChildFile (presetNameFromPath (currentPresetPath) + ".qw");

    const auto sep = juce::File::getSeparatorString();
    // The separators on both sides make only a whole folder name match: /Factory/Bass.qw becomes
    // /User/Bass.qw, while /FactoryOld/Bass.qw stays as it is. A path without that folder is
    // proposed unchanged.
    return juce::File (current.getFullPathName().replace (sep + "Factory" + sep, sep + "User" + sep));
}

void PresetController::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
        launch ("Save Preset",
                proposeSaveFile (presetManager.getCurrentPresetPath()),
                juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                false);
    else if (button == &previousButton)
        presetManager.loadPreviousPreset();
    else if (button == &nextButton)
        presetManager.loadNextPreset();
    else if (button == &loadButton)
        openLoadPresetDialog (false);
}

void PresetController::openLoadPresetDialog (bool startAtCurrentPreset)
{
    const auto current = presetFileFromPath (presetManager.getCurrentPresetPath());
    // An empty file means the current path names nothing usable on this system, so the dialog
    // falls back to the preset folder.
    const auto initialFile = startAtCurrentPreset && current != juce::File() ? current : juce::File (kProductPresetPath);
    launch ("Load Preset",
            initialFile,
            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            true);
}

void PresetController::launch (const juce::String& title, const juce::File& initialFile, int flags, bool isLoad)
{
    // With a hook set, no native chooser is created. The answer function captures this, so the
    // hook may call it only while the controller exists.
    if (dialogHook != nullptr)
    {
        dialogHook ({ title, initialFile, kPresetExtension, flags },
                    [this, isLoad] (const juce::File& file) { isLoad ? loadChosenFile (file) : saveChosenFile (file); });
        return;
    }

    // The new chooser exists before the old one goes, which abandons its dialog silently.
    auto chooser = std::make_unique<juce::FileChooser> (title, initialFile, kPresetExtension, true, false, nullptr);
    // The dialog runs asynchronously, so its chooser is kept in a member; a local one would be
    // destroyed on return and take the dialog with it.
    fileChooser = std::move (chooser);
    fileChooser->launchAsync (flags, isLoad ? loadCallback : saveCallback);
}

void PresetController::loadChosenFile (const juce::File& file)
{
    if (file != juce::File())
        presetManager.loadPreset (file);
}

void PresetController::saveChosenFile (const juce::File& file)
{
    if (file != juce::File())
        presetManager.savePreset (file);
}

void PresetController::mouseDown (const juce::MouseEvent& e)
{
    // This test comes first, so a press with both the command and the Alt key reveals the file and
    // opens no dialog. JUCE maps the command key to Ctrl outside macOS.
    if (e.mods.isCommandDown())
    {
        // A path from another system names nothing here to show.
        const auto current = presetFileFromPath (presetManager.getCurrentPresetPath());
        if (current == juce::File())
            return;

        if (revealHook != nullptr)
            revealHook (current);
        else
            current.revealToUser();
    }
    else if (e.mods.isAltDown())
    {
        openLoadPresetDialog (false);
    }
    else
    {
        openLoadPresetDialog (true);
    }
}

void PresetController::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The text is updated before the notifications below, because the announcement is built from
    // it.
    presetNameButton.displayText = presetManager.getCurrentPresetName();
    presetNameButton.repaint();

    // The button is named after the preset; a screen reader also hears which one came in.
    if (auto* handler = presetNameButton.getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
    accessibility::announce ("Preset " + presetNameButton.displayText);
}
} // namespace quillwort
