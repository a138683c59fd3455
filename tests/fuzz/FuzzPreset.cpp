// loadPreset on arbitrary file contents: no crash, no sanitizer report, parameters in
// range, and a preset saved from the result loads back to the same values.
#include "FuzzSupport.h"

namespace
{
fuzz::Harness* harness = nullptr;
juce::File* folder = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new fuzz::Harness();
    // Beside the run, which the caller clears.
    folder = new juce::File (juce::File::getCurrentWorkingDirectory().getChildFile ("preset-files"));
    folder->createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = harness->processor;
    const auto input = folder->getChildFile ("Input.qw");
    const auto saved = folder->getChildFile ("Saved.qw");
    if (! input.replaceWithData (data, size))
        fuzz::fail ("cannot write", input.getFullPathName());

    processor.presetManager.loadPreset (input);
    fuzz::checkParameters (processor);

    const auto values = fuzz::valuesOf (processor);
    processor.presetManager.savePreset (saved);
    processor.presetManager.loadPreset (saved);
    if (! fuzz::sameValues (processor, values) || processor.presetManager.getCurrentPresetPath() != saved.getFullPathName())
        fuzz::fail ("saved preset does not load back", saved.loadFileAsString());

    harness->deliverMessages();
    return 0;
}
