// gallivant-render: runs an audio file through the plug-in's processor, the way a host
// does, and writes the result as a WAV or FLAC file.

#include "AudioFiles.h"
#include "engine/PluginProcessor.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>

namespace
{
// The text is fixed, so the default block size of 512 given here repeats Options::blockSize and
// must change with it. The --list output, by contrast, reads its ranges from the processor's own
// parameters.
const char* const usage =
    "Usage: gallivant-render [options] INPUT OUTPUT\n"
    "Renders INPUT (WAV, AIFF, FLAC or Ogg Vorbis) through Gallivant v2 at the file's own\n"
    "sample rate and layout (mono or stereo) and writes OUTPUT as WAV (.wav) or FLAC (.flac),\n"
    "chosen by OUTPUT's extension.\n"
    "\n"
    "Options:\n"
    "  --bits B           Sample format of OUTPUT: for WAV 16, 24, 32 (integer) or float\n"
    "                     (32-bit float, the default); for FLAC 16 or 24 (the default).\n"
    "  --set NAME=VALUE   Set a parameter by identifier or display name to a real value,\n"
    "                     e.g. --set Gain=12 --set Type=\"Hard Clip\" (Type also takes an index 0-14).\n"
    "  --preset FILE      Load a preset file first; --set values apply on top of it.\n"
    "  --block N          Block size handed to the processor (default 512).\n"
    "  --quiet            No progress output.\n"
    "  --list             List the parameters with their ranges and exit.\n"
    "  --help             Show this text.\n";

// Thrown by the helpers below and caught in main, which adds the program name, prints the message
// and returns 1. Throwing lets the destructors in render close and delete the unfinished output on
// the way out.
struct Failure
{
    juce::String message;
};

std::ostream& operator<< (std::ostream& out, const juce::String& text) { return out << text.toStdString(); }

// Completes messages that begin with "must be" as well as the --list lines. Choices A and B give:
// one of "A", "B" or an index from 0 to 1.
juce::String rangeText (const juce::RangedAudioParameter& parameter)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return "one of \"" + choice->choices.joinIntoString ("\", \"") + "\" or an index from 0 to "
               + juce::String (choice->choices.size() - 1);

    const auto range = parameter.getNormalisableRange();
    return "from " + juce::String (range.start) + " to " + juce::String (range.end);
}

// Compares NAME, ignoring case, with both the identifier and the display name (cut to 64
// characters). The first parameter in the processor's order that matches either one wins; nullptr
// means that none did.
juce::RangedAudioParameter* findParameter (QuillwortTemplateAudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (ranged->getParameterID().equalsIgnoreCase (name) || ranged->getName (64).equalsIgnoreCase (name))
                return ranged;
    return nullptr;
}

// Accepts the text only if all of it is one finite number. For "12dB" strtod stops at the "d",
// short of the end, so the result is empty; "nan", "inf" and an overflowing "1e999" are turned
// away by isfinite.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    if (trimmed.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod (trimmed.c_str(), &end);
    if (end != trimmed.c_str() + trimmed.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

/** The real value to set, or a Failure naming the parameter and its range. */
float realValueFor (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto name = parameter.getName (64);

    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        // The item's name is tried before its index, so an item whose name is itself a number is
        // found by that name. The real value of a choice parameter is its index, hence the cast.
        const int item = choice->choices.indexOf (text.trim(), true);
        if (item >= 0)
            return static_cast<float> (item);
        const auto number = parseNumber (text);
        // With 15 items, "14" passes, while "15", "-1" and "2.5" fall through to the Failure.
        if (number && *number == std::floor (*number) && *number >= 0 && *number < choice->choices.size())
            return static_cast<float> (*number);
        throw Failure { "invalid value \"" + text + "\" for " + name + ": must be " + rangeText (parameter) };
    }

    const auto number = parseNumber (text);
    if (! number)
        throw Failure { "invalid value \"" + text + "\" for " + name + ": must be a number " + rangeText (parameter) };

    const auto range = parameter.getNormalisableRange();
    // Out-of-range values are refused, not clamped, so the render never quietly uses a value other
    // than the one asked for. Both ends of the range are allowed.
    if (*number < range.start || *number > range.end)
        throw Failure { name + " value " + text.trim() + " is out of range: must be " + rangeText (parameter) };
    return static_cast<float> (*number);
}

void listParameters (QuillwortTemplateAudioProcessor& processor)
{
    // The "default" printed is the parameter's current value, so this must be given a freshly
    // built processor with no preset or settings applied.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            std::cout << ranged->getParameterID() << " (\"" << ranged->getName (64) << "\"): " << rangeText (*ranged)
                      << ", default " << ranged->getCurrentValueAsText() << "\n";
}

// Compares the paths first, then what they resolve to on disk, so an output that is a symbolic
// link to the input is also caught. realpath returns null for a file that does not exist yet,
// which counts as different.
bool sameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    char* ra = realpath (a.getFullPathName().toRawUTF8(), nullptr);
    char* rb = realpath (b.getFullPathName().toRawUTF8(), nullptr);
    const bool same = ra != nullptr && rb != nullptr && std::string (ra) == std::string (rb);
    // realpath allocated these because it was passed a null buffer; free accepts null, so a failed
    // lookup needs no special case.
    std::free (ra);
    std::free (rb);
    return same;
}

struct Options
{
    // The raw NAME=VALUE texts in command-line order. They stay unparsed until applySettings,
    // because checking them takes a processor.
    juce::StringArray settings;
    juce::String preset;
    juce::String input, output;
    juce::String bits;
    int blockSize = 512;
    bool quiet = false;
    bool list = false;
    bool help = false;
};

// Options and file names may come in any order. Except for --set, which collects, a repeated
// option replaces the earlier value. Only --set has a form joined by "=", so "--bits=24" is
// reported as unknown.
Options parseArguments (const juce::StringArray& args)
{
    Options o;
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Moves i on to the following argument, so the loop does not see the value again as an
        // option or file name. Whatever follows is taken as the value, even if it starts with
        // "--".
        const auto needValue = [&]() -> juce::String {
            if (i + 1 >= args.size())
                throw Failure { arg + " needs a value" };
            return args[++i];
        };

        if (arg == "--set")
            o.settings.add (needValue());
        else if (arg.startsWith ("--set="))
            o.settings.add (arg.fromFirstOccurrenceOf ("=", false, false));
        else if (arg == "--preset")
            o.preset = needValue();
        else if (arg == "--bits")
            o.bits = needValue();
        else if (arg == "--block")
        {
            const auto text = needValue();
            const auto number = parseNumber (text);
            if (! number || *number != std::floor (*number) || *number < 1 || *number > 65536)
                throw Failure { "invalid block size \"" + text + "\": must be a whole number from 1 to 65536" };
            o.blockSize = static_cast<int> (*number);
        }
        else if (arg == "--quiet")
            o.quiet = true;
        else if (arg == "--list")
            o.list = true;
        else if (arg == "--help" || arg == "-h")
            o.help = true;
        else if (arg.startsWith ("--"))
            throw Failure { "unknown option " + arg };
        else
            positional.add (arg);
    }

    // The file names are not needed here and stay empty, so main has to deal with help and list
    // before it calls render.
    if (o.help || o.list)
        return o;
    if (positional.size() != 2)
        throw Failure { "expected an input and an output file" };
    o.input = positional[0];
    o.output = positional[1];
    return o;
}

void applySettings (QuillwortTemplateAudioProcessor& processor, const juce::StringArray& settings)
{
    for (const auto& setting : settings)
    {
        if (! setting.contains ("="))
            throw Failure { "--set expects NAME=VALUE, got \"" + setting + "\"" };
        // Splits at the first "=" only: "Gain=12" gives "Gain" and "12", and any later "=" stays
        // in the value.
        const auto name = setting.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = setting.fromFirstOccurrenceOf ("=", false, false);

        auto* parameter = findParameter (processor, name);
        if (parameter == nullptr)
            throw Failure { "unknown parameter \"" + name + "\" (see --list)" };

        const float real = realValueFor (*parameter, value);
        // Settings are applied in order, so the last of several for one parameter holds. The
        // host-facing setter takes a value from 0 to 1, so the real value is converted through the
        // parameter's range first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (real));
    }
}

void loadPreset (QuillwortTemplateAudioProcessor& processor, const juce::File& file)
{
    if (! file.existsAsFile())
        throw Failure { "preset file not found: " + file.getFullPathName() };

    // The preset manager reports a refusal through onAlert, not through a result checked here. The
    // callback holds a reference to this local variable, so it is removed again right after the
    // load.
    bool refused = false;
    processor.presetManager.onAlert = [&refused] (const juce::String& title, const juce::String& message) {
        std::cerr << title << ": " << message << std::endl;
        refused = true;
    };
    processor.presetManager.loadPreset (file);
    processor.presetManager.onAlert = nullptr;

    if (refused)
        throw Failure { "preset not loaded" };
    // Catches a load that failed without an alert: the manager's current path must now be the
    // requested file.
    if (processor.presetManager.getCurrentPresetPath() != file.getFullPathName())
        throw Failure { "could not read preset " + file.getFullPathName() };
}

void render (const Options& options)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto inputFile = cwd.getChildFile (options.input);
    const auto outputFile = cwd.getChildFile (options.output);

    if (! inputFile.existsAsFile())
        throw Failure { "input file not found: " + inputFile.getFullPathName() };
    if (sameFile (inputFile, outputFile))
        throw Failure { "refusing to overwrite the input file " + inputFile.getFullPathName() };
    if (outputFile.isDirectory())
        throw Failure { "output is a folder: " + outputFile.getFullPathName() };
    if (! outputFile.getParentDirectory().isDirectory())
        throw Failure { "output folder does not exist: " + outputFile.getParentDirectory().getFullPathName() };

    // Settled before the input is opened, so a wrong extension or --bits value fails without any
    // decoding.
    audiofiles::OutputKind kind;
    if (const auto error = audiofiles::chooseOutputKind (outputFile, options.bits, kind); error.isNotEmpty())
        throw Failure { error };

    const auto reader = audiofiles::createReader (inputFile);
    if (reader == nullptr)
        throw Failure { "cannot read " + inputFile.getFullPathName() + " as audio: the supported formats are "
                        + audiofiles::readableFormats };

    const int channels = static_cast<int> (reader->numChannels);
    const double rate = reader->sampleRate;
    const auto length = reader->lengthInSamples;
    if (channels < 1 || channels > 2)
        throw Failure { "the input has " + juce::String (channels) + " channels; only mono and stereo files are supported" };
    if (rate < 8000.0 || rate > 384000.0)
        throw Failure { "unsupported sample rate " + juce::String (rate) + " Hz" };

    QuillwortTemplateAudioProcessor processor;
    if (options.preset.isNotEmpty())
        loadPreset (processor, cwd.getChildFile (options.preset));
    applySettings (processor, options.settings);

    // The input and output buses get the same layout, set before prepareToPlay so that the
    // processor prepares for the right number of channels.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
        throw Failure { "the processor refused the " + set.getDescription() + " layout" };

    const int block = options.blockSize;
    processor.setNonRealtime (true);
    // prepareToPlay does not itself store the rate and block size that the base class reports, so
    // they are set first. The offline flag is also set by then, in case preparation depends on it.
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    // The audio goes to a temporary file beside the target, which is replaced only once everything
    // has been written. A failure before that leaves an existing output untouched. Being declared
    // before the writer, this object is destroyed after it, so the file is closed before it is
    // deleted.
    juce::TemporaryFile temporary (outputFile);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        std::unique_ptr<juce::OutputStream> stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
            throw Failure { "cannot write " + outputFile.getFullPathName() };
        writer = audiofiles::createWriter (kind, stream, rate, channels);
        if (writer == nullptr)
            throw Failure { "cannot write a " + kind.describe() + " at " + juce::String (rate) + " Hz to " + outputFile.getFullPathName() };
    }

    // Progress is shown only for inputs longer than ten seconds, for example more than 480000
    // samples at 48000 Hz.
    const bool showProgress = ! options.quiet && length > static_cast<juce::int64> (rate * 10.0);
    int shownPercent = -1;
    // The file is read and written in chunks of whole blocks, about 64k frames, whatever the
    // block size: a system call per block would dominate small blocks.
    const int blocksPerChunk = std::max (1, 65536 / block);
    // A whole multiple of the block size, so only the last block of the file can be short. A block
    // of 512 gives 128 blocks and 65536 frames; a block of 1000 gives 65 blocks and 65000 frames.
    const int chunk = blocksPerChunk * block;
    juce::AudioBuffer<float> buffer (channels, chunk);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < length; position += chunk)
    {
        // A file of 100000 samples with 512-sample blocks gives chunks of 65536 and 34464 frames;
        // the second is 67 full blocks and one of 160. An empty input skips the loop and still
        // yields a valid output with no samples.
        const int frames = static_cast<int> (std::min<juce::int64> (chunk, length - position));
        if (! reader->read (&buffer, 0, frames, position, true, channels > 1))
            throw Failure { "read error in " + inputFile.getFullPathName() };

        for (int offset = 0; offset < frames; offset += block)
        {
            // The view owns no samples: it points into buffer at this block, so processBlock works
            // in place and the chunk is ready for writing afterwards. Two pointers are enough
            // because other channel counts were refused above.
            float* channelPointers[2] {};
            for (int c = 0; c < channels; ++c)
                channelPointers[c] = buffer.getWritePointer (c, offset);
            const int n = std::min (block, frames - offset);
            juce::AudioBuffer<float> view (channelPointers, channels, n);
            processor.processBlock (view, midi);

            // position is 64-bit, so the multiplication by 100 is done in 64 bits too.
            const int percent = static_cast<int> ((position + offset + n) * 100 / length);
            // Prints once per ten percent step. Since -1 / 10 is 0 in integer division, nothing
            // appears below 10 %.
            if (showProgress && percent / 10 != shownPercent / 10)
            {
                std::cerr << "Rendering: " << percent << " %" << std::endl;
                shownPercent = percent;
            }
        }

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, frames))
            throw Failure { "write error in " + outputFile.getFullPathName() };
    }

    processor.releaseResources();
    writer.reset(); // finishes the header

    // The writer must be gone by now, or the file moved into place could lack its final header and
    // last samples.
    if (! temporary.overwriteTargetFileWithTemporary())
        throw Failure { "cannot write " + outputFile.getFullPathName() };

    if (! options.quiet)
        std::cerr << "Wrote " << outputFile.getFullPathName() << " (" << kind.describe() << ", " << juce::String (length) << " samples, "
                  << juce::String (channels) << (channels == 1 ? " channel, " : " channels, ") << juce::String (rate) << " Hz)"
                  << std::endl;
}
} // namespace

int main (int argc, char* argv[])
{
    // Has to exist before any processor is built and outlive it, so it comes first in main.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        const auto options = parseArguments (args);
        if (options.help)
        {
            std::cout << usage;
            return 0;
        }
        if (options.list)
        {
            // No preset or --set value is applied, so the values listed are those of a new
            // processor.
            QuillwortTemplateAudioProcessor processor;
            listParameters (processor);
            return 0;
        }
        render (options);
        return 0;
    }
    catch (const Failure& failure)
    {
        std::cerr << "gallivant-render: " << failure.message << std::endl;
        // The full usage text follows the error only when the program was started with no
        // arguments at all.
        if (args.isEmpty())
            std::cerr << usage;
        return 1;
    }
}
