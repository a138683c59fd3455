// gallivant_snapshot OUT.png [--scale S] [ParameterID=value ...]
// Values are real values in the parameter's units (dB, ms, Hz, %, or the type index).
#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
// Returns 2 so that main can report and leave in one statement.
int fail (const juce::String& message)
{
    std::cerr << message << "\nusage: gallivant_snapshot OUT.png [--scale S] [ParameterID=value ...]\n";
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 2)
        return fail ("no output file");

    juce::ScopedJuceInitialiser_GUI gui;

    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    float scale = 1.0f;

    QuillwortTemplateAudioProcessor processor;

    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        // A final --scale with no value after it fails this test and is reported below as an
        // unknown argument.
        if (arg == "--scale" && i + 1 < argc)
        {
            scale = juce::String (argv[++i]).getFloatValue();
            continue;
        }

        const auto id = arg.upToFirstOccurrenceOf ("=", false, false);
        auto* parameter = processor.parameters.getParameter (id);

        if (parameter == nullptr || ! arg.contains ("="))
            return fail ("unknown argument: " + arg);

        const auto value = arg.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    std::unique_ptr<QuillwortTemplateAudioProcessorEditor> editor (
        dynamic_cast<QuillwortTemplateAudioProcessorEditor*> (processor.createEditorIfNeeded()));

    if (editor == nullptr)
        return fail ("the processor made no editor");

    // The picture must not depend on the scale stored in this user's settings.
    auto& info = editor->getEditorInfo();
    // Clamped first, so the picture can be smaller or larger than the requested scale implies.
    info.scale = info.clampScale (scale);
    info.applyScaleToParent();

    // Created after scaling because the editor's size sets the image size. The software image type
    // keeps the drawing in plain memory, and the image starts out cleared.
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }

    // The processor keeps a pointer to its active editor and must be told to drop it before the
    // editor is destroyed.
    processor.editorBeingDeleted (editor.get());
    editor.reset();

    // FileOutputStream appends to an existing file, so without this a second run would leave the
    // old picture at the front.
    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        return fail ("cannot write " + output.getFullPathName());

    std::cout << output.getFullPathName() << " " << image.getWidth() << " x " << image.getHeight() << "\n";
    return 0;
}
