// gallivant-presetgen <folder>: writes the factory preset bank into folder.
#include "FactoryBank.h"

#include <juce_events/juce_events.h>

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }

    // Has to exist before the processors are created and to outlive them, as JUCE's message
    // manager and GUI parts are set up and shut down by it.
    juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    const auto written = quillwort::writeFactoryBank (folder);
    for (const auto& file : written)
        std::printf ("%s\n", file.getFullPathName().toRawUTF8());

    // The extra one is "Default", so fifteen presets must give sixteen files.
    return written.size() == (int) quillwort::getFactoryBank().size() + 1 ? 0 : 1;
}
