// Writes the fuzzers' starting corpus from real files and real processor output:
//   gallivant_fuzz_seeds state|preset <corpus folder> <factory preset folder>
#include "FuzzSupport.h"

namespace
{
void writeSeed (const juce::File& corpus, const juce::String& name, const void* data, size_t size)
{
    if (! corpus.getChildFile (name).replaceWithData (data, size))
        fuzz::fail ("cannot write seed", name);
}

void writeSeed (const juce::File& corpus, const juce::String& name, const juce::String& text)
{
    // The byte count leaves out the terminating zero, so the seed holds the bare text. It must be
    // the UTF-8 size, as a character count would cut off text with multi-byte characters.
    writeSeed (corpus, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4 || (juce::String (argv[1]) != "state" && juce::String (argv[1]) != "preset"))
    {
        std::fprintf (stderr, "usage: %s state|preset <corpus folder> <factory preset folder>\n", argv[0]);
        return 2;
    }

    const bool blobs = juce::String (argv[1]) == "state";
    // Resolving against the working directory lets the arguments be relative; an absolute path is
    // taken as it is.
    const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::File factory (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    corpus.createDirectory();

    fuzz::Harness harness;
    auto& processor = harness.processor;

    const auto presets = factory.findChildFiles (juce::File::findFiles, false, quillwort::kPresetExtension);
    // Ends the run here, so the preset branch below can rely on a first preset being there.
    if (presets.isEmpty())
        fuzz::fail ("no factory presets in", factory.getFullPathName());

    const auto saveBlob = [&] (const juce::String& name)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        writeSeed (corpus, name + ".blob", blob.getData(), blob.getSize());
    };

    // Has to come before the loop, because loading a preset changes the one processor that every
    // blob is taken from.
    if (blobs)
        saveBlob ("fresh");

    for (const auto& preset : presets)
    {
        if (blobs)
        {
            processor.presetManager.loadPreset (preset);
            saveBlob (preset.getFileNameWithoutExtension());
        }
        else
        {
            // Copied as a file and not saved again through the processor, so the seed keeps the
            // factory file's exact bytes.
            preset.copyFileTo (corpus.getChildFile (preset.getFileName()));
        }
    }

    if (! blobs)
    {
        // Shapes the reader must refuse or tolerate, as starting points.
        const auto text = presets.getFirst().loadFileAsString();
        writeSeed (corpus, "other-product.qw", text.replace ("Gallivant v2", "Other"));
        writeSeed (corpus, "one-line.qw", juce::parseXML (text)->toString (juce::XmlElement::TextFormat().singleLine()));
        // Puts unexpected nested elements, a comment and a CDATA section right after the closing
        // tag. A text without that tag would be written unchanged.
        writeSeed (corpus, "nested.qw", text.replace ("</Parameters>", "</Parameters><a><b><c/></b></a><!-- c --><![CDATA[x]]>"));
    }

    // Counts what is in the folder now, including files left from earlier runs.
    std::printf ("%d seeds in %s\n", corpus.getNumberOfChildFiles (juce::File::findFiles), corpus.getFullPathName().toRawUTF8());
    return 0;
}
