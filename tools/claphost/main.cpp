// claphost: a small CLAP host for checking the plug-in binary. It describes
// the plug-in, renders a file through it (in blocks of any sizes, with
// parameter events, from or to a saved state) and runs the host checks.

#include "Checks.h"
#include "ClapHost.h"
#include "Render.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace claphost;

namespace
{

// Printed after the error message when parseOptions throws. The text is written by hand, so an
// option added to or changed in parseOptions has to be changed here too.
const char* const usage =
    "usage: claphost PLUGIN.clap [options]\n"
    "  --info               print the descriptor, audio ports and parameters\n"
    "  --check              run the host checks and print one line per check\n"
    "  --in FILE --out FILE render FILE (WAV, or .raw/.f32 interleaved stereo float)\n"
    "  --rate HZ            sample rate of raw input (default 48000)\n"
    "  --block SIZES        block sizes: N, N,M,... repeated, or \"random\"; given more than once,\n"
    "                       the file is rendered once per entry (every second one in place) and\n"
    "                       all renders must be bit-identical\n"
    "  --in-place           output over the input buffers\n"
    "  --layout 2-2         stereo in and out (the only layout the CLAP publishes)\n"
    "  --set P=TEXT         set P from its text, read by the plug-in (text_to_value)\n"
    "  --setn P=X           set P to the normalised position X (0 to 1) of its range\n"
    "  --value P=V          set P to V in its own range, unchecked\n"
    "  --change-at B:P=V    send V (own range) to P at the start of block B only\n"
    "  --state-in FILE      load a state before processing\n"
    "  --state-out FILE     save the state at the end\n"
    "P is a parameter name or the identifier its id is hashed from.\n";

// What the command line asked for, filled by parseOptions and only read afterwards. An empty
// string means the option was not given, which is how run decides whether to render, load a state
// or save one.
struct Options
{
    std::string plugin, in, out, stateIn, stateOut;
    bool info = false, check = false, inPlace = false;
    double rate = 48000.0;
    // One inner vector per --block option. It starts empty so that the 512 default does not become
    // an extra pattern beside the ones asked for; parseOptions adds it only when none was given.
    std::vector<std::vector<uint32_t>> blockSpecs;
    // kind: 't' text, 'n' normalised, 'v' plain value; block for change-at.
    struct Setting
    {
        char kind;
        size_t block;
        // The value stays text until eventsFor, because turning it into a number may need the
        // plug-in instance (text_to_value) or the parameter's range.
        std::string parameter, value;
    };
    std::vector<Setting> settings;
};

// Splits at the first '=', so the value may itself contain one: "A=b=c" gives "A" and "b=c". An
// empty name is refused, an empty value is passed on.
std::pair<std::string, std::string> assignment (const std::string& text)
{
    const auto eq = text.find ('=');
    if (eq == std::string::npos || eq == 0)
        throw std::invalid_argument ("expected NAME=VALUE, got " + text);
    return { text.substr (0, eq), text.substr (eq + 1) };
}

// Turns one --block entry into the list of sizes that the render repeats until the input ends.
std::vector<uint32_t> blockSizes (const std::string& spec)
{
    // The seed and the count are constants, so "random" names the same sequence in each run and a
    // mismatch between renders can be reproduced.
    if (spec == "random")
        return randomBlocks (20241216u, 257);
    std::vector<uint32_t> sizes;
    size_t pos = 0;
    // The comparison is <= so that a trailing comma still reaches std::stoul with an empty string,
    // which throws, instead of being dropped silently. "64,128" reads "64" at 0, moves to 3, reads
    // "128", finds no further comma and stops.
    while (pos <= spec.size())
    {
        const auto comma = spec.find (',', pos);
        const auto n = std::stoul (spec.substr (pos, comma - pos));
        // A negative number wraps to a huge value in std::stoul and is refused here as well. The
        // check also makes the cast to 32 bits below lossless.
        if (n == 0 || n > 65536)
            throw std::invalid_argument ("block sizes run from 1 to 65536");
        sizes.push_back (static_cast<uint32_t> (n));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return sizes;
}

Options parseOptions (int argc, char** argv)
{
    Options o;
    std::vector<std::string> args (argv + 1, argv + argc);
    // Takes the argument after option i and advances the caller's index, so the loop's own ++i
    // then steps past the value. The reference it returns points into args, which is not modified
    // while parsing.
    auto value = [&] (size_t& i) -> const std::string&
    {
        if (i + 1 >= args.size())
            throw std::invalid_argument (args[i] + " needs a value");
        return args[++i];
    };
    // Appends in command-line order, which eventsFor keeps, so two settings of one parameter in
    // the same block are sent in the order they were typed.
    auto setting = [&] (char kind, size_t block, const std::string& text)
    {
        const auto [name, v] = assignment (text);
        o.settings.push_back ({ kind, block, name, v });
    };
    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (a == "--info")            o.info = true;
        else if (a == "--check")      o.check = true;
        else if (a == "--in-place")   o.inPlace = true;
        else if (a == "--in")         o.in = value (i);
        else if (a == "--out")        o.out = value (i);
        else if (a == "--rate")       o.rate = std::stod (value (i));
        else if (a == "--block")      o.blockSpecs.push_back (blockSizes (value (i)));
        else if (a == "--state-in")   o.stateIn = value (i);
        else if (a == "--state-out")  o.stateOut = value (i);
        else if (a == "--layout")
        {
            // As the VST3 probe takes it; the wrapper publishes stereo ports only.
            if (value (i) != "2-2")
                throw std::invalid_argument ("the CLAP has stereo ports only: --layout 2-2");
        }
        else if (a == "--set")        setting ('t', 0, value (i));
        else if (a == "--setn")       setting ('n', 0, value (i));
        else if (a == "--value")      setting ('v', 0, value (i));
        else if (a == "--change-at")
        {
            // "3:Gain=6" splits at the first colon into block 3 and "Gain=6", which assignment
            // then splits again. A parameter name may therefore contain a colon here, but not an
            // equals sign.
            const auto& v = value (i);
            const auto colon = v.find (':');
            if (colon == std::string::npos)
                throw std::invalid_argument ("--change-at wants BLOCK:P=VALUE");
            setting ('v', std::stoul (v.substr (0, colon)), v.substr (colon + 1));
        }
        else if (! a.empty() && a[0] == '-')
            throw std::invalid_argument ("unknown option " + a);
        else if (o.plugin.empty())
            o.plugin = a;
        else
            throw std::invalid_argument ("unexpected argument " + a);
    }
    // These checks wait until the loop has ended, since the options may come in any order.
    if (o.plugin.empty())
        throw std::invalid_argument ("no plug-in given");
    if (o.in.empty() != o.out.empty())
        throw std::invalid_argument ("--in and --out go together");
    if (o.blockSpecs.empty())
        o.blockSpecs.push_back ({ 512 });
    return o;
}

// Prints key=value lines. It reads the live instance, so the parameter values are those left by
// the state, the settings and the render that run went through before. The descriptor must exist,
// which run has checked by then.
void printInfo (const Library& library, const Plugin& plugin)
{
    const auto* d = firstDescriptor (library);
    std::cout << "plugins=" << library.factory().get_plugin_count (&library.factory()) << "\n"
              << "id=" << d->id << "\nname=" << d->name << "\nvendor=" << d->vendor << "\nurl=" << d->url
              << "\nversion=" << d->version << "\ndescription=" << d->description << "\nfeatures=";
    // The feature list is an array of C strings ended by a null pointer, without a count.
    for (auto f = d->features; *f != nullptr; ++f)
        std::cout << (f == d->features ? "" : ",") << *f;
    std::cout << "\n";

    for (bool input : { true, false })
    {
        const char* side = input ? "in" : "out";
        const auto count = plugin.audioPorts()->count (plugin.get(), input);
        std::cout << "port." << side << ".count=" << count << "\n";
        for (uint32_t i = 0; i < count; ++i)
        {
            clap_audio_port_info port {};
            plugin.audioPorts()->get (plugin.get(), i, input, &port);
            std::cout << "port." << side << "[" << i << "]=" << port.name << "," << port.channel_count << ","
                      << (port.port_type != nullptr ? port.port_type : "") << ",flags " << port.flags << "\n";
        }
    }

    const auto list = plugin.parameters();
    std::cout << "param.count=" << list.size() << "\n";
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& p = list[i];
        const auto prefix = "param[" + std::to_string (i) + "].";
        const auto current = plugin.value (p.id);
        std::cout << prefix << "id=" << p.id << "\n" << prefix << "name=" << p.name << "\n"
                  << prefix << "min=" << p.min_value << "\n" << prefix << "max=" << p.max_value << "\n"
                  << prefix << "default=" << p.default_value << "\n" << prefix << "flags=" << p.flags << "\n"
                  << prefix << "value=" << current << "\n" << prefix << "text=" << plugin.text (p.id, current) << "\n";
    }
}

// The settings as events of the first block (or of the block --change-at names).
std::vector<ParameterEvent> eventsFor (const Plugin& plugin, const Options& options)
{
    std::vector<ParameterEvent> events;
    for (const auto& s : options.settings)
    {
        // Looked up on the instance passed in, because the parameter info put into the event
        // belongs to that instance.
        const auto p = plugin.parameter (s.parameter);
        double v = 0.0;
        if (s.kind == 't')
        {
            if (! plugin.valueForText (p.id, s.value, v))
                throw std::runtime_error ("parameter " + s.parameter + " does not accept " + s.value);
        }
        else
        {
            v = std::strtod (s.value.c_str(), nullptr); // "nan" and "inf" included
            // Maps a 0 to 1 position linearly onto the range, without clamping: 0.25 of a range
            // from -60 to 0 gives -60 + 0.25 * 60 = -45. A 'v' value skips this and goes out as
            // typed.
            if (s.kind == 'n')
                v = p.min_value + v * (p.max_value - p.min_value);
        }
        events.push_back ({ s.block, p, v });
    }
    return events;
}

// Order matters: the state is loaded first, the settings are applied on top of it by the render or
// the flush, and only then are the values printed and the state saved. With --check the other
// options are not used.
int run (const Options& options)
{
    if (options.check)
        return runChecks (options.plugin);

    // Locals are destroyed in reverse order, so the instance goes before the host it was given and
    // before the library that holds its code.
    Library library (options.plugin);
    Host host;
    const auto* descriptor = firstDescriptor (library);
    if (descriptor == nullptr)
        throw std::runtime_error ("the factory describes no plug-in");
    Plugin plugin (library, host, descriptor->id);

    if (! options.stateIn.empty() && ! plugin.loadState (vst3probe::readBytes (options.stateIn)))
        throw std::runtime_error ("the plug-in refused the state in " + options.stateIn);
    const auto events = eventsFor (plugin, options);

    if (! options.in.empty())
    {
        const auto input = vst3probe::readAudio (options.in, 2, options.rate);
        Audio first;
        for (size_t i = 0; i < options.blockSpecs.size(); ++i)
        {
            RenderJob job;
            job.blocks = options.blockSpecs[i];
            // With three patterns the second one runs in place and the first and third use
            // separate buffers, unless --in-place puts them all in place. Comparing the renders
            // thus covers buffer sharing as well as block sizes.
            job.inPlace = options.inPlace || i % 2 == 1;
            // Each pattern gets a fresh instance, with events that carry its own
            // parameter cookies; the first is the one whose state is saved.
            auto rendered = i == 0 ? (job.events = events, render (plugin, input, job)) : [&]
            {
                // A used instance would carry its filter, envelope or parameter state into the
                // next render and could differ from the first for that reason alone.
                Plugin again (library, host, descriptor->id);
                if (! options.stateIn.empty())
                    again.loadState (vst3probe::readBytes (options.stateIn));
                job.events = eventsFor (again, options);
                return render (again, input, job);
            }();
            // The first render is the reference, moved rather than copied. Later ones are compared
            // bit for bit, and a mismatch throws before the output file is written.
            if (i == 0)
                first = std::move (rendered);
            else if (! sameSamples (rendered, first))
                throw std::runtime_error ("block pattern " + std::to_string (i + 1) + " renders other samples than the first");
        }
        vst3probe::writeAudio (options.out, first);
        std::cerr << "claphost: rendered " << input.numFrames() << " frames at " << input.sampleRate << " Hz, "
                  << options.blockSpecs.size() << " block pattern(s)\n";
    }
    else if (! events.empty())
    {
        // Without audio the values go through the parameter flush, as a host sets them while stopped.
        InputEvents flushed;
        // All values are added at time 0. There are no blocks here, so the block number of a
        // --change-at setting has no effect.
        for (const auto& e : events)
            flushed.add (0, e.parameter, e.value);
        plugin.flush (flushed);
    }

    if (options.info)
        printInfo (library, plugin);
    // Saved last, so that the state includes what the render or the flush changed.
    if (! options.stateOut.empty())
        vst3probe::writeBytes (options.stateOut, plugin.saveState());
    return 0;
}

} // namespace

// Exits with 2 and the usage text when the command line is wrong, with 1 when the work itself
// fails, and otherwise with the result of run, which under --check is that of runChecks.
int main (int argc, char** argv)
{
    // Declared outside the first try block because the second one needs it. Parsing is kept apart
    // so that a failing plug-in or file does not print the usage text.
    Options options;
    try
    {
        options = parseOptions (argc, argv);
    }
    catch (const std::exception& e)
    {
        std::cerr << "claphost: " << e.what() << "\n" << usage;
        return 2;
    }
    try
    {
        return run (options);
    }
    catch (const std::exception& e)
    {
        std::cerr << "claphost: " << e.what() << "\n";
        return 1;
    }
}
