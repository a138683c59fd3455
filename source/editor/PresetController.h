#pragma once

#include "editor/Buttons.h"
#include "state/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quillwort
{
/** The preset bar: the current preset's name and four icon buttons, placed on
    the editor body and wired to the PresetManager. Not a component itself. */
class PresetController : public juce::Button::Listener, public juce::ChangeListener, public juce::MouseListener
{
public:
    PresetController (juce::Component& parent, PresetManager& manager, int width);
    ~PresetController() override;

    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void mouseDown (const juce::MouseEvent& e) override;

    void openLoadPresetDialog (bool startAtCurrentPreset);

    /** Numbers the bar's widgets from first on, left to right; returns the next free number. */
    int setFocusOrder (int first);

    /** What a dialog is asked to show. */
    struct DialogRequest
    {
        juce::String title;
        juce::File initialFile;
        juce::String pattern;
        int flags = 0;
    };

    /** Replaces the native dialog (tools and tests, which must not block on one);
        the hook later answers with the chosen file, or an empty one for cancel. */
    std::function<void (const DialogRequest&, std::function<void (const juce::File&)> answer)> dialogHook;

    /** Replaces the file manager for the Ctrl-press reveal. */
    std::function<void (const juce::File&)> revealHook;

    Quillwort_TextButton& getPresetNameButton() noexcept { return presetNameButton; }
    bool hasOpenDialog() const noexcept { return fileChooser != nullptr; }

    /** The save dialog's proposal: the current preset's file, moved from the
        "Factory" folder to the "User" folder. */
    static juce::File proposeSaveFile (const juce::String& currentPresetPath);

private:
    using ChooserCallback = std::function<void (const juce::FileChooser&)>;

    void launch (const juce::String& title, const juce::File& initialFile, int flags, bool isLoad);
    void loadChosenFile (const juce::File& file);
    void saveChosenFile (const juce::File& file);

    juce::Component& parentComponent;
    PresetManager& presetManager;
    Quillwort_TextButton presetNameButton;
    Quillwort_ShapeButton previousButton;
    Quillwort_ShapeButton nextButton;
    Quillwort_ShapeButton saveButton;
    Quillwort_ShapeButton loadButton;
    ChooserCallback loadCallback;
    ChooserCallback saveCallback;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE (PresetController)
};
} // namespace quillwort
