// aaxhost: a small AAX host for checking a plug-in binary from a script. It
// registers the binary and describes what it registers, lists the data model's
// parameters, runs a component over a file in fixed buffers, saves and
// restores chunks, and feeds damaged chunks. Anything the plug-in does that a
// host does not expect makes it fail with a message saying what.

#include "HostObjects.h"
#include "Instance.h"

#include "../vst3probe/AudioFile.h"

#include "AAX_Properties.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace aaxhost;
using vst3probe::Audio;

namespace
{

// main prints this on stderr only when parseOptions throws; an error during the run itself is
// reported without it.
const char* const usage =
    "usage: aaxhost COMMAND BINARY [options]\n"
    "  BINARY is an .aaxplugin bundle folder or the binary inside it.\n"
    "commands:\n"
    "  describe             print what the binary registers, as JSON\n"
    "  params               print the data model's parameters, as JSON\n"
    "  process              run a component over --in into --out\n"
    "  damaged FILE...      restore --valid, then each damaged chunk FILE; every one\n"
    "                       must leave the parameters and the chunks as they were\n"
    "options:\n"
    "  --layout L           mono, mono-stereo or stereo (default stereo)\n"
    "  --rate HZ            sample rate (default: the input file's, else 48000)\n"
    "  --block N            buffer size in frames (default 512)\n"
    "  --in FILE --out FILE audio in and out (WAV, or .raw/.f32 interleaved float)\n"
    "  --set ID=X           set a parameter to a normalised value through the data model\n"
    "  --text ID=TEXT       set a parameter from a text, read by the data model\n"
    "  --change-at B:ID=X   set a normalised value between buffers B-1 and B\n"
    "  --bypass             switch the master bypass on\n"
    "  --audiosuite         run the component's AudioSuite (offline) variant\n"
    "  --multi-mono         run the layout's channels through one mono instance each\n"
    "  --at X,Y,...         params: also each parameter's text at these normalised values\n"
    "  --chunk-in ID=FILE   restore chunk ID (four characters) from the raw data in FILE\n"
    "  --chunk-out ID=FILE  save chunk ID's raw data into FILE at the end\n"
    "  --chunks-in FILE     restore every chunk saved in FILE, in order\n"
    "  --chunks-out FILE    save every chunk the data model lists into FILE at the end\n"
    "  --chunk ID --valid FILE   damaged: the chunk fed, and the state restored first\n"
    "  --verbose            print the plug-in's traces\n";

// One --set, --text or --change-at. The value stays text until it is applied, because a 't' value
// can be turned into a number only by the data model of a live instance, which does not exist
// while the command line is read.
struct Setting
{
    char kind; // 'n' normalised, 't' text
    // 0 means before the first buffer, applied by restoreAndSet; any other number is the index,
    // counted from 0, of the buffer that render applies it ahead of. So --change-at 0:ID=X acts as
    // --set ID=X does.
    size_t buffer;
    std::string id, value;
};

struct Options
{
    std::string command, binary, in, out, chunksIn, chunksOut, chunk, valid, layout = "stereo";
    // Left unset when --rate is not given, so that readInput can tell a rate that was asked for,
    // which the file must match, from the default.
    std::optional<double> rate;
    int block = 512;
    bool bypass = false, audioSuite = false, multiMono = false;
    // Kept in command-line order and applied in that order, so of two settings for the same
    // parameter and buffer the later one is applied last.
    std::vector<Setting> settings;
    std::vector<double> at;
    std::vector<std::pair<std::string, std::string>> chunkIn, chunkOut;
    std::vector<std::string> damaged;
};

// Splits at the first '=', so the value may hold more of them: "a=b=c" gives "a" and "b=c". An
// empty value passes ("a=" gives "a" and ""), an empty name throws.
std::pair<std::string, std::string> assignment (const std::string& text)
{
    const auto eq = text.find ('=');
    if (eq == std::string::npos || eq == 0)
        throw std::invalid_argument ("expected NAME=VALUE, got " + text);
    return { text.substr (0, eq), text.substr (eq + 1) };
}

// Takes the command and the binary by position, then the options in any order, which is why the
// checks that involve several options wait until after the loop. The number conversions throw on
// text they cannot read or that is out of range, and main reports that like the errors thrown
// here.
Options parseOptions (int argc, char** argv)
{
    Options o;
    std::vector<std::string> args (argv + 1, argv + argc);
    if (args.size() < 2)
        throw std::invalid_argument ("a command and a binary are needed");
    o.command = args[0];
    o.binary = args[1];
    if (o.command != "describe" && o.command != "params" && o.command != "process" && o.command != "damaged")
        throw std::invalid_argument ("unknown command " + o.command);
    // Steps i on to the option's argument, so the loop's own ++i then passes it. The argument is
    // taken as it stands, even with a leading '-', which lets a negative number through. The
    // returned reference holds because args is not changed after it is built.
    auto value = [&] (size_t& i) -> const std::string& {
        if (i + 1 >= args.size())
            throw std::invalid_argument (args[i] + " needs a value");
        return args[++i];
    };
    for (size_t i = 2; i < args.size(); ++i)
    {
        // Bound to the element, not to i: it still names the option after value has moved i on,
        // which the choice between 'n' and 't' below relies on.
        const auto& a = args[i];
        if (a == "--layout")           o.layout = value (i);
        else if (a == "--rate")        o.rate = std::stod (value (i));
        else if (a == "--block")       o.block = std::stoi (value (i));
        else if (a == "--in")          o.in = value (i);
        else if (a == "--out")         o.out = value (i);
        else if (a == "--bypass")      o.bypass = true;
        else if (a == "--audiosuite")  o.audioSuite = true;
        else if (a == "--multi-mono")  o.multiMono = true;
        else if (a == "--verbose")     setVerbose (true);
        else if (a == "--chunks-in")   o.chunksIn = value (i);
        else if (a == "--chunks-out")  o.chunksOut = value (i);
        else if (a == "--chunk")       o.chunk = value (i);
        else if (a == "--valid")       o.valid = value (i);
        else if (a == "--chunk-in")    o.chunkIn.push_back (assignment (value (i)));
        else if (a == "--chunk-out")   o.chunkOut.push_back (assignment (value (i)));
        else if (a == "--set" || a == "--text")
        {
            const auto [id, v] = assignment (value (i));
            o.settings.push_back ({ a == "--set" ? 'n' : 't', 0, id, v });
        }
        else if (a == "--change-at")
        {
            const auto& v = value (i);
            // The first colon ends the buffer number, so an ID may hold colons too: "8:a:b=0.5" is
            // buffer 8, ID "a:b", value "0.5".
            const auto colon = v.find (':');
            if (colon == std::string::npos)
                throw std::invalid_argument ("--change-at wants B:ID=X");
            const auto [id, x] = assignment (v.substr (colon + 1));
            o.settings.push_back ({ 'n', static_cast<size_t> (std::stoul (v.substr (0, colon))), id, x });
        }
        else if (a == "--at")
        {
            // "0,0.5,1" gives three values. An empty item between commas makes std::stod throw,
            // while a single comma at the end adds nothing.
            std::stringstream list (value (i));
            for (std::string item; std::getline (list, item, ',');)
                o.at.push_back (std::stod (item));
        }
        else if (! a.empty() && a[0] == '-')
            throw std::invalid_argument ("unknown option " + a);
        else if (o.command == "damaged")
            o.damaged.push_back (a);
        else
            throw std::invalid_argument ("unexpected argument " + a);
    }
    // Both or neither: with neither, run skips the audio part but still restores, sets and saves
    // chunks.
    if (o.in.empty() != o.out.empty())
        throw std::invalid_argument ("--in and --out go together");
    // render moves on by this many frames per buffer, so 0 would never reach the end of the file.
    if (o.block <= 0 || o.block > 65536)
        throw std::invalid_argument ("the buffer size runs from 1 to 65536");
    // Each channel runs through a mono-to-mono instance, so one input cannot give two outputs.
    // Both spellings that layoutFor takes for this layout are tested; a new spelling there has to
    // be added here.
    if (o.multiMono && (o.layout == "mono-stereo" || o.layout == "1-2"))
        throw std::invalid_argument ("a multi-mono insert has as many outputs as inputs");
    // The damaged files themselves may be missing from the command line: run then only checks that
    // the plug-in accepts the --valid chunk.
    if (o.command == "damaged" && (o.chunk.empty() || o.valid.empty()))
        throw std::invalid_argument ("damaged needs --chunk and --valid");
    return o;
}

//==============================================================================
// JSON, written by hand: strings, numbers (non-finite as Python's json reads
// them), and the structure the caller builds.
std::string quoted (const std::string& s)
{
    std::string out = "\"";
    // Unsigned, since with a signed char the bytes from 0x80 up would be negative and fall into
    // the control character branch.
    for (unsigned char c : s)
    {
        if (c == '"' || c == '\\')
            out += { '\\', static_cast<char> (c) };
        else if (c < 0x20)
        {
            // Room for the backslash, the u, four hex digits and the terminator.
            char esc[8];
            std::snprintf (esc, sizeof esc, "\\u%04x", c);
            out += esc;
        }
        else
            out += static_cast<char> (c);
    }
    return out + "\"";
}

// Also used for integers: an int32_t fits a double exactly and prints without a decimal point.
std::string number (double v)
{
    if (std::isnan (v))
        return "NaN";
    if (std::isinf (v))
        return v > 0 ? "Infinity" : "-Infinity";
    char text[40];
    // 17 significant digits bring back the same double when read again, at the price of a longer
    // text: 0.5 stays 0.5, but 0.1 prints as 0.10000000000000001.
    std::snprintf (text, sizeof text, "%.17g", v);
    return text;
}

// The items must be finished JSON already, since they are joined without quoting; plain strings go
// through quotedList. No items give "[]".
std::string list (const std::vector<std::string>& items)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + items[i];
    return out + "]";
}

std::string quotedList (const std::vector<std::string>& items)
{
    std::vector<std::string> q;
    for (const auto& s : items)
        q.push_back (quoted (s));
    return list (q);
}

// Gives nullptr for a property without a name here; propertiesJson then uses its number as the
// key, so an unknown property still shows up in the output.
const char* propertyName (int32_t p)
{
    switch (p)
    {
        case AAX_eProperty_ManufacturerID: return "manufacturer_id";
        case AAX_eProperty_ProductID: return "product_id";
        case AAX_eProperty_PlugInID_Native: return "plugin_id_native";
        case AAX_eProperty_PlugInID_AudioSuite: return "plugin_id_audiosuite";
        case AAX_eProperty_PlugInID_TI: return "plugin_id_ti";
        case AAX_eProperty_NativeProcessProc: return "native_process_proc";
        case AAX_eProperty_NativeInstanceInitProc: return "native_instance_init_proc";
        case AAX_eProperty_NativeBackgroundProc: return "native_background_proc";
        case AAX_eProperty_InputStemFormat: return "input_stem_format";
        case AAX_eProperty_OutputStemFormat: return "output_stem_format";
        case AAX_eProperty_LatencyContribution: return "latency_contribution";
        case AAX_eProperty_SampleRate: return "sample_rate";
        case AAX_eProperty_CanBypass: return "can_bypass";
        case AAX_eProperty_SideChainStemFormat: return "side_chain_stem_format";
        case AAX_eProperty_AlwaysBypass: return "always_bypass";
        case AAX_eProperty_ShowInMenus: return "show_in_menus";
        case AAX_eProperty_SupportsSideChainInput: return "supports_side_chain_input";
        case AAX_eProperty_Constraint_Location: return "constraint_location";
        case AAX_eProperty_Constraint_Topology: return "constraint_topology";
        case AAX_eProperty_Constraint_NeverUnload: return "constraint_never_unload";
        case AAX_eProperty_Constraint_NeverCache: return "constraint_never_cache";
        case AAX_eProperty_Constraint_MultiMonoSupport: return "constraint_multi_mono_support";
        case AAX_eProperty_SupportsSaveRestore: return "supports_save_restore";
        case AAX_eProperty_UsesTransport: return "uses_transport";
        case AAX_eProperty_ObservesTransportState: return "observes_transport_state";
        case AAX_eProperty_Constraint_AlwaysProcess: return "constraint_always_process";
        case AAX_eProperty_Constraint_DoNotApplyDefaultSettings: return "constraint_do_not_apply_default_settings";
        case AAX_eProperty_UsesClientGUI: return "uses_client_gui";
        default: return nullptr;
    }
}

// Gives nullptr for a format not named here. propertyValue falls back to the number in that case,
// whereas the error message in choose uses the result directly.
const char* stemName (int64_t format)
{
    switch (static_cast<AAX_EStemFormat> (format))
    {
        case AAX_eStemFormat_Mono: return "mono";
        case AAX_eStemFormat_Stereo: return "stereo";
        case AAX_eStemFormat_LCR: return "lcr";
        case AAX_eStemFormat_Quad: return "quad";
        case AAX_eStemFormat_5_1: return "5.1";
        case AAX_eStemFormat_7_1_DTS: return "7.1 dts";
        case AAX_eStemFormat_None: return "none";
        case AAX_eStemFormat_Any: return "any";
        default: return nullptr;
    }
}

// Codes as their four characters, stem formats by name, procedures as present
// or not (their addresses change with every load), the rest as numbers.
std::string propertyValue (int32_t p, int64_t v)
{
    switch (p)
    {
        case AAX_eProperty_ManufacturerID:
        case AAX_eProperty_ProductID:
        case AAX_eProperty_PlugInID_Native:
        case AAX_eProperty_PlugInID_AudioSuite:
        case AAX_eProperty_PlugInID_TI:
            return quoted (fourCharCode (v));
        case AAX_eProperty_InputStemFormat:
        case AAX_eProperty_OutputStemFormat:
        case AAX_eProperty_SideChainStemFormat:
            // A format without a name falls through to its number rather than being dropped.
            if (const auto* name = stemName (v))
                return quoted (name);
            return number (static_cast<double> (v));
        case AAX_eProperty_NativeProcessProc:
        case AAX_eProperty_NativeInstanceInitProc:
        case AAX_eProperty_NativeBackgroundProc:
            return v != 0 ? "true" : "false";
        default:
            return number (static_cast<double> (v));
    }
}

// Builds an object, not an array, so it joins its "name": value pairs itself instead of calling
// list.
std::string propertiesJson (const Properties& properties)
{
    std::vector<std::string> items;
    for (const auto& [p, v] : properties)
    {
        const auto* name = propertyName (p);
        items.push_back (quoted (name != nullptr ? name : std::to_string (p)) + ": " + propertyValue (p, v));
    }
    std::string out = "{";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + items[i];
    return out + "}";
}

// Works from what the plug-in registered when it was loaded and makes no instance. The innermost
// lists are built first as finished JSON pieces, then put into the component, the effect and at
// last the whole object.
std::string describe (Plugin& plugin)
{
    const auto& c = *plugin.collection;
    std::vector<std::string> effects;
    for (const auto& [id, e] : c.effects)
    {
        std::vector<std::string> categories, bypass, procs, components, resources, meters;
        for (auto cat : e->categories)
            categories.push_back (number (cat));
        for (const auto& [cat, param] : e->bypassParameters)
            bypass.push_back ("{\"category\": " + number (cat) + ", \"parameter\": " + quoted (param) + "}");
        for (const auto& [procId, ptr] : e->procPtrs)
        {
            // Two procedure IDs have names; others are given as their number, in quotes as well,
            // so the array holds strings throughout. The pointers are left out.
            const char* name = procId == kAAX_ProcPtrID_Create_EffectParameters ? "create_effect_parameters"
                               : procId == kAAX_ProcPtrID_Create_EffectGUI     ? "create_effect_gui"
                                                                               : nullptr;
            procs.push_back (quoted (name != nullptr ? name : std::to_string (procId)));
        }
        for (const auto& [type, info] : e->resources)
            resources.push_back ("{\"type\": " + number (type) + ", \"info\": " + quoted (info) + "}");
        // Code and name share one string, as in "abcd Name".
        for (const auto& [meterId, name] : e->meters)
            meters.push_back (quoted (fourCharCode (meterId) + " " + name));
        for (const auto* component : e->components)
        {
            std::vector<std::string> fields, processProcs;
            // The "name" key is written only for fields that have a name, so a reader of the JSON
            // must expect it to be missing.
            for (const auto& f : component->fields)
                fields.push_back ("{\"index\": " + number (f.index) + ", \"kind\": " + quoted (kindName (f.kind))
                                  + ", \"size\": " + number (static_cast<double> (f.size)) + ", \"option\": " + number (f.option)
                                  + (f.name.empty() ? "" : ", \"name\": " + quoted (f.name)) + "}");
            for (const auto& p : component->procs)
                processProcs.push_back (std::string ("{\"kind\": ") + (p.native ? "\"native\"" : "\"ti\"") + ", \"id\": "
                                        + number (p.id) + ", \"instance_init\": " + (p.instanceInit ? "true" : "false")
                                        + ", \"background\": " + (p.background ? "true" : "false")
                                        + ", \"properties\": " + propertiesJson (p.properties) + "}");
            components.push_back ("{\"fields\": " + list (fields) + ", \"process_procs\": " + list (processProcs) + "}");
        }
        effects.push_back ("{\"id\": " + quoted (id) + ", \"names\": " + quotedList (e->names) + ", \"categories\": "
                           + list (categories) + ", \"category_bypass_parameters\": " + list (bypass) + ", \"procs\": "
                           + list (procs) + ", \"properties\": " + propertiesJson (e->properties) + ", \"resources\": "
                           + list (resources) + ", \"meters\": " + list (meters) + ", \"midi_nodes\": "
                           + quotedList (e->midiNodes) + ", \"components\": " + list (components) + "}");
    }
    // The package version is null when the plug-in did not set one, which keeps that apart from a
    // version of 0.
    return "{\"binary\": " + quoted (plugin.binary) + ", \"sdk_version\": " + number (static_cast<double> (plugin.sdkVersion))
           + ", \"manufacturer\": " + quoted (c.manufacturer) + ", \"package_names\": " + quotedList (c.packageNames)
           + ", \"package_version\": " + (c.versionSet ? number (c.packageVersion) : "null") + ", \"properties\": "
           + propertiesJson (c.properties) + ", \"effects\": " + list (effects) + ", \"unanswered\": "
           + quotedList (plugin.host.unanswered) + "}";
}

//==============================================================================
struct Layout
{
    AAX_EStemFormat in, out;
};

// Mono and stereo are the only formats it gives out, which choose depends on for its error
// message. Anything but the listed spellings throws.
Layout layoutFor (const std::string& name)
{
    if (name == "mono" || name == "1-1") return { AAX_eStemFormat_Mono, AAX_eStemFormat_Mono };
    if (name == "mono-stereo" || name == "1-2") return { AAX_eStemFormat_Mono, AAX_eStemFormat_Stereo };
    if (name == "stereo" || name == "2-2") return { AAX_eStemFormat_Stereo, AAX_eStemFormat_Stereo };
    throw std::invalid_argument ("unknown layout " + name + " (mono, mono-stereo or stereo)");
}

// The first character ends up in the highest byte: "abcd" gives 0x61626364. packChunks writes IDs
// through fourCharCode and unpackChunks reads them back through this, so the two must agree on the
// order.
AAX_CTypeID chunkId (const std::string& text)
{
    if (text.size() != 4)
        throw std::invalid_argument ("a chunk ID has four characters: " + text);
    AAX_CTypeID id = 0;
    // Unsigned, because a negative char would be sign-extended and overwrite the characters
    // already shifted in.
    for (unsigned char c : text)
        id = (id << 8) | c;
    return id;
}

// Every chunk in one file, as a host keeps them in a session or preset:
// for each, its ID (four characters), version and size (32-bit little-endian)
// and its data.
std::vector<char> packChunks (const std::vector<Chunk>& chunks)
{
    std::vector<char> out;
    // Lowest byte first, whatever the machine's own order: 258 is written as 02 01 00 00.
    auto put32 = [&] (uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back (static_cast<char> ((v >> (8 * i)) & 0xff));
    };
    for (const auto& c : chunks)
    {
        const auto id = fourCharCode (c.id);
        // The reader expects the ID to fill exactly four bytes; a longer or shorter one would
        // shift the version, the size and all that follows.
        if (id.size() != 4)
            throw std::runtime_error ("chunk ID " + id + " is not four characters");
        out.insert (out.end(), id.begin(), id.end());
        put32 (static_cast<uint32_t> (c.version));
        put32 (static_cast<uint32_t> (c.data.size()));
        out.insert (out.end(), c.data.begin(), c.data.end());
    }
    return out;
}

// The reverse of packChunks. It walks from header to header, each 12 bytes long and followed by as
// many data bytes as its size says, so a chunk with 3 bytes of data takes 15. An empty file gives
// no chunks; one that is cut short throws, and nothing of it is returned.
std::vector<Chunk> unpackChunks (const std::vector<char>& bytes)
{
    std::vector<Chunk> chunks;
    // Goes from the highest byte down, so 02 01 00 00 gives 258. It does not check the range: the
    // caller must know that four bytes follow. The unsigned cast stops a byte from 0x80 up from
    // setting the bits above it.
    auto get32 = [&] (size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char> (bytes[at + static_cast<size_t> (i)]);
        return v;
    };
    for (size_t pos = 0; pos < bytes.size();)
    {
        // Stray bytes at the end, too few for a header, are refused rather than ignored.
        if (pos + 12 > bytes.size())
            throw std::runtime_error ("the chunk file ends inside a chunk header");
        Chunk c;
        c.id = chunkId (std::string (bytes.begin() + static_cast<std::ptrdiff_t> (pos), bytes.begin() + static_cast<std::ptrdiff_t> (pos + 4)));
        // Written as its unsigned bit pattern, so a negative version comes back as it was.
        c.version = static_cast<int32_t> (get32 (pos + 4));
        const size_t size = get32 (pos + 8);
        pos += 12;
        // Must come before the copy, which would otherwise read past the end of the buffer. A size
        // of 0 passes and gives a chunk without data.
        if (pos + size > bytes.size())
            throw std::runtime_error ("the chunk file ends inside chunk " + fourCharCode (c.id));
        c.data.assign (bytes.begin() + static_cast<std::ptrdiff_t> (pos), bytes.begin() + static_cast<std::ptrdiff_t> (pos + size));
        pos += size;
        chunks.push_back (std::move (c));
    }
    return chunks;
}

// The one effect, and its component for the layout: the first whose native
// process procedure has the layout's stem formats.
struct Choice
{
    std::string effectId;
    // These three point into the descriptors reached through the plug-in's collection. Instance
    // keeps references to the component and the procedure, so the Plugin has to outlive both the
    // choice and the instances made from it.
    const EffectDescriptor* effect = nullptr;
    const ComponentDescriptor* component = nullptr;
    const ProcessProc* proc = nullptr;
};

// Compares the stem formats exactly, so a procedure registered with the format "any" is not taken
// for mono or stereo. When several match, the order of registration decides.
Choice choose (const Plugin& plugin, const Layout& layout)
{
    const auto& effects = plugin.collection->effects;
    if (effects.size() != 1)
        throw std::runtime_error ("the binary registers " + std::to_string (effects.size()) + " effects; this host runs one");
    Choice c;
    c.effectId = effects.front().first;
    c.effect = effects.front().second;
    for (const auto* component : c.effect->components)
    {
        for (const auto& proc : component->procs)
        {
            const auto& p = proc.properties;
            // A property that is not there counts as the format "none", which no layout here uses,
            // so a procedure that leaves out one of its formats is passed over.
            auto stem = [&] (AAX_EProperty which) { return p.count (which) ? p.at (which) : int64_t (AAX_eStemFormat_None); };
            if (proc.native && stem (AAX_eProperty_InputStemFormat) == layout.in && stem (AAX_eProperty_OutputStemFormat) == layout.out)
            {
                c.component = component;
                // The address of the registered entry itself: proc is a reference, and a copy
                // would be gone when the function returns.
                c.proc = &proc;
                return c;
            }
        }
    }
    // stemName has a name for the formats layoutFor gives out. A new layout needs its format named
    // there too, since a nullptr cannot be made into a string.
    throw std::runtime_error ("no component runs the layout " + std::string (stemName (layout.in)) + " to " + stemName (layout.out));
}

std::unique_ptr<Instance> makeInstance (Plugin& plugin, const Options& o, double rate)
{
    // For a multi-mono insert the component is the mono one whatever --layout says; the layout
    // then only sets how many instances run makes.
    const auto choice = choose (plugin, o.multiMono ? layoutFor ("mono") : layoutFor (o.layout));
    return std::make_unique<Instance> (plugin, choice.effectId, *choice.effect, *choice.proc, *choice.component, rate, o.audioSuite);
}

// A session's restore, then the settings before the first buffer.
void restoreAndSet (Instance& instance, const Options& o)
{
    // The order decides what wins: the chunk file first, then single chunks, then the settings,
    // then the bypass, each put on top of the state left by the ones before. A refused chunk
    // throws, so the run does not go on from a half-restored state.
    if (! o.chunksIn.empty())
        for (const auto& chunk : unpackChunks (vst3probe::readBytes (o.chunksIn)))
            if (const auto result = instance.setChunk (chunk); result != AAX_SUCCESS)
                throw std::runtime_error ("SetChunk (" + fourCharCode (chunk.id) + ") answered " + std::to_string (result));
    for (const auto& [id, file] : o.chunkIn)
    {
        // The file holds only the data, so the version stays at its default of 0.
        Chunk chunk;
        chunk.id = chunkId (id);
        chunk.data = vst3probe::readBytes (file);
        if (const auto result = instance.setChunk (chunk); result != AAX_SUCCESS)
            throw std::runtime_error ("SetChunk (" + id + ") answered " + std::to_string (result));
    }
    // setNormalised takes a normalised number, so a 't' setting is first converted by the data
    // model. Settings for later buffers are left to render.
    for (const auto& s : o.settings)
        if (s.buffer == 0)
            instance.setNormalised (s.id, s.kind == 'n' ? std::stod (s.value) : instance.valueFromText (s.id, s.value));
    // Last, so that it also overrides a --set of the same parameter.
    if (o.bypass)
    {
        const auto id = instance.masterBypass();
        if (id.empty())
            throw std::runtime_error ("the data model has no master bypass parameter");
        instance.setNormalised (id, 1.0);
    }
}

void saveChunks (Instance& instance, const Options& o)
{
    // Written in the order the data model lists its chunks, which is then the order in which
    // --chunks-in restores them.
    if (! o.chunksOut.empty())
    {
        std::vector<Chunk> chunks;
        for (auto id : instance.chunkIds())
            chunks.push_back (instance.getChunk (id));
        vst3probe::writeBytes (o.chunksOut, packChunks (chunks));
    }
    // Just the data, without ID or version, the form that --chunk-in, --valid and the damaged
    // files are read in.
    for (const auto& [id, file] : o.chunkOut)
        vst3probe::writeBytes (file, instance.getChunk (chunkId (id)).data);
}

// For each value in at, "texts" gets one pair of value and text, such as [0.5, "..."]. Without
// --at the array is empty.
std::string parametersJson (Instance& instance, const std::vector<double>& at)
{
    std::vector<std::string> items;
    // The underscore keeps the name apart from the function list, which is called below.
    const auto list_ = instance.parameters();
    for (size_t i = 0; i < list_.size(); ++i)
    {
        const auto& p = list_[i];
        std::vector<std::string> texts;
        for (double x : at)
            texts.push_back ("[" + number (x) + ", " + quoted (instance.textAt (p.id, x)) + "]");
        items.push_back ("{\"index\": " + number (static_cast<double> (i)) + ", \"id\": " + quoted (p.id) + ", \"name\": "
                         + quoted (p.name) + ", \"default\": " + number (p.defaultValue) + ", \"steps\": " + number (p.steps)
                         + ", \"type\": " + quoted (p.type == AAX_eParameterType_Discrete ? "discrete" : "continuous")
                         + ", \"automatable\": " + (p.automatable ? "true" : "false") + ", \"value\": " + number (p.value)
                         + ", \"text\": " + quoted (p.text) + ", \"value_string\": " + quoted (p.valueString)
                         + ", \"texts\": " + list (texts) + "}");
    }
    return list (items);
}

// Converts nothing: a file whose channel count differs from the layout's is refused, and so is one
// at another rate than --rate names. Without --rate the file's own rate stands, and run makes the
// instances at that rate.
Audio readInput (const Options& o, int channels)
{
    auto input = vst3probe::readAudio (o.in, channels, o.rate.value_or (48000.0));
    if (static_cast<int> (input.channels.size()) != channels)
        throw std::runtime_error (o.in + " has " + std::to_string (input.channels.size()) + " channels, the layout "
                                  + o.layout + " wants " + std::to_string (channels));
    if (o.rate && input.sampleRate != *o.rate)
        throw std::runtime_error (o.in + " is at " + std::to_string (input.sampleRate) + " Hz, not the " + std::to_string (*o.rate) + " asked for");
    return input;
}

// Fixed buffers, as AAX hosts use: the last one is filled up with silence and
// only its frames of the file are kept. The instances take the file's channels
// in turn (one instance, or a multi-mono insert's one per channel) and run in
// one call of the process procedure.
Audio render (const std::vector<Instance*>& instances, const Audio& input, const Options& o)
{
    // The instances must have been prepared for this buffer size, and their inputs must add up to
    // the file's channels. The output has as many frames as the input; a latency the plug-in
    // reports is not taken out.
    const auto block = static_cast<size_t> (o.block);
    const auto frames = input.numFrames();
    size_t outChannels = 0;
    for (auto* instance : instances)
        outChannels += static_cast<size_t> (instance->outputChannels());
    Audio output;
    output.sampleRate = input.sampleRate;
    output.channels.assign (outChannels, std::vector<float> (frames));
    std::vector<std::vector<float>> in (input.channels.size(), std::vector<float> (block));
    std::vector<std::vector<float>> out (outChannels, std::vector<float> (block));
    // These point into in and out, which are not resized from here on, so the pointers hold for
    // the whole run.
    std::vector<std::vector<const float*>> inPtrs;
    std::vector<std::vector<float*>> outPtrs;
    // inAt and outAt run on across the instances: two mono instances get channel 0 and channel 1,
    // while one stereo instance gets both.
    for (size_t i = 0, inAt = 0, outAt = 0; i < instances.size(); ++i)
    {
        inPtrs.emplace_back();
        outPtrs.emplace_back();
        for (int c = 0; c < instances[i]->inputChannels(); ++c)
            inPtrs.back().push_back (in[inAt++].data());
        for (int c = 0; c < instances[i]->outputChannels(); ++c)
            outPtrs.back().push_back (out[outAt++].data());
    }

    for (size_t start = 0, buffer = 0; start < frames; start += block, ++buffer)
    {
        // Settings for buffer 0 were applied by restoreAndSet already. The rest come from
        // --change-at and are normalised numbers, so no text conversion is needed. They go to
        // every instance to keep the channels alike, and one meant for a buffer past the end of
        // the file has no effect.
        for (const auto& s : o.settings)
            if (s.buffer != 0 && s.buffer == buffer)
                for (auto* instance : instances)
                    instance->setNormalised (s.id, std::stod (s.value));
        // With 1000 frames and buffers of 512, the first pass takes 512 and the second 488,
        // leaving 24 frames of silence.
        const auto n = std::min (block, frames - start);
        for (size_t c = 0; c < in.size(); ++c)
        {
            // Needed for the last buffer, where samples of the one before would otherwise follow
            // the end of the file.
            std::fill (in[c].begin(), in[c].end(), 0.0f);
            std::copy_n (input.channels[c].begin() + static_cast<std::ptrdiff_t> (start), n, in[c].begin());
        }
        Instance::processTogether (instances, inPtrs, outPtrs);
        for (size_t c = 0; c < out.size(); ++c)
            std::copy_n (out[c].begin(), n, output.channels[c].begin() + static_cast<std::ptrdiff_t> (start));
    }
    return output;
}

// What a damaged chunk must not change: every parameter and every chunk.
struct Snapshot
{
    // One text per parameter with its ID, value and displayed text. Comparing texts lets a NaN
    // value equal itself, which it would not as a double.
    std::vector<std::string> parameters;
    std::vector<std::vector<char>> chunks;
    bool operator== (const Snapshot& o) const { return parameters == o.parameters && chunks == o.chunks; }
};

// Takes the parameters and chunks in the order the data model lists them, so a change of order
// counts as a difference. Chunk versions are not recorded.
Snapshot snapshot (Instance& instance)
{
    Snapshot s;
    for (const auto& p : instance.parameters())
        s.parameters.push_back (p.id + "=" + number (p.value) + " " + p.text);
    for (auto id : instance.chunkIds())
        s.chunks.push_back (instance.getChunk (id).data);
    return s;
}

// Meant for two snapshots already known to differ: with the parameters equal in number and
// content, it names the chunks without comparing them.
std::string firstDifference (const Snapshot& a, const Snapshot& b)
{
    for (size_t i = 0; i < std::min (a.parameters.size(), b.parameters.size()); ++i)
        if (a.parameters[i] != b.parameters[i])
            return a.parameters[i] + " became " + b.parameters[i];
    return a.parameters.size() != b.parameters.size() ? "the parameter count changed" : "a chunk changed";
}

// A host that does not make what the plug-in asks for is not the host it expects.
void checkAnswered (const Plugin& plugin)
{
    // One fault for each request that went unanswered; run gives status 1 when any fault has been
    // recorded.
    for (const auto& what : plugin.host.unanswered)
        fault ("the plug-in asked the host for a " + what + ", which this host does not make");
}

// Gives 0, or 1 when faults were recorded; what makes it impossible to go on, such as a refused
// --valid chunk, is thrown and reported by main. Except for describe, every command goes through
// the same steps: make the instances, restore and set, render if there is input, save chunks, then
// check what is left after release.
int run (const Options& o)
{
    // Declared ahead of the instances so that it is destroyed after them, also when an exception
    // is thrown: its destructor unloads the binary that holds their code.
    Plugin plugin (o.binary);
    if (o.command == "describe")
    {
        // Printed before the checks, so a script gets the whole description even when the command
        // then fails.
        std::cout << describe (plugin) << "\n";
        if (const auto objects = plugin.canUnloadNow(); objects != 0)
            fault ("ACFCanUnloadNow answers " + std::to_string (objects) + " after registration");
        checkAnswered (plugin);
        return faults().empty() ? 0 : 1;
    }

    std::optional<Audio> input;
    const auto layout = layoutFor (o.layout);
    if (! o.in.empty())
        input = readInput (o, AAX_STEM_FORMAT_CHANNEL_COUNT (layout.in));
    // The reason the file is read before any instance is made: its rate is the one they are built
    // with.
    const double rate = input ? input->sampleRate : o.rate.value_or (48000.0);

    {
        // Held in an inner block, whose end releases the data models before the plug-in is asked
        // whether it can be unloaded.
        auto instance = makeInstance (plugin, o, rate);
        // restoreAndSet is not run on this instance here, so the --valid chunk alone sets the
        // state that the damaged ones are compared with.
        if (o.command == "damaged")
        {
            Chunk valid;
            valid.id = chunkId (o.chunk);
            valid.data = vst3probe::readBytes (o.valid);
            if (const auto result = instance->setChunk (valid); result != AAX_SUCCESS)
                throw std::runtime_error ("the valid chunk is refused (" + std::to_string (result) + ")");
            // Taken once and not restored between files: a change that one file leaves behind can
            // show up in the results of the files after it as well.
            const auto before = snapshot (*instance);
            for (const auto& file : o.damaged)
            {
                Chunk chunk;
                chunk.id = valid.id;
                chunk.data = vst3probe::readBytes (file);
                // Printed but not judged. The plug-in may answer a damaged chunk with success or
                // an error; only a changed state is a fault.
                const auto result = instance->setChunk (chunk);
                const auto after = snapshot (*instance);
                std::cout << "{\"file\": " << quoted (file) << ", \"bytes\": " << chunk.data.size() << ", \"result\": " << result
                          << ", \"unchanged\": " << (after == before ? "true" : "false") << "}\n";
                if (! (after == before))
                    fault (file + " changed the state: " + firstDifference (before, after));
            }
        }
        else
            restoreAndSet (*instance, o);

        // A multi-mono insert: one more instance of the mono component for each
        // further channel, set alike.
        std::vector<std::unique_ptr<Instance>> others;
        // Starts at 1 because the first instance serves channel 0: stereo adds one instance, mono
        // none.
        if (o.multiMono)
            for (int c = 1; c < AAX_STEM_FORMAT_CHANNEL_COUNT (layoutFor (o.layout).in); ++c)
            {
                others.push_back (makeInstance (plugin, o, rate));
                restoreAndSet (*others.back(), o);
            }

        // Describes the first instance only, after its restore and settings but before any buffer
        // has run.
        if (o.command == "params")
        {
            const auto chunkIds = instance->chunkIds();
            std::vector<std::string> ids;
            for (auto id : chunkIds)
                ids.push_back (fourCharCode (id));
            std::cout << "{\"layout\": " << quoted (o.layout) << ", \"sample_rate\": " << number (rate)
                      << ", \"master_bypass\": " << quoted (instance->masterBypass()) << ", \"latency\": "
                      << instance->controller.latency << ", \"chunks\": " << quotedList (ids)
                      << ", \"parameters\": " << parametersJson (*instance, o.at) << "}\n";
        }

        // Depends on --in, not on the command, so params and damaged render too when given files.
        if (input)
        {
            // The order matters, as render hands out the file's channels in this order.
            std::vector<Instance*> all { instance.get() };
            for (auto& other : others)
                all.push_back (other.get());
            for (auto* each : all)
                each->prepare (o.block);
            const auto output = render (all, *input, o);
            vst3probe::writeAudio (o.out, output);
            // Goes to stderr, like the other messages, to leave stdout to the JSON.
            std::cerr << "aaxhost: processed " << input->numFrames() << " frames at " << rate << " Hz in buffers of " << o.block << "\n";
        }
        // After rendering, so that the saved chunks include the --change-at settings. In a
        // multi-mono insert only the first instance is saved.
        saveChunks (*instance, o);
        if (instance->controller.latency != 0)
            std::cerr << "aaxhost: the data model reports a latency of " << instance->controller.latency << " samples\n";
    }
    // Every instance has been destroyed by now, so an answer other than 0 means that some object
    // of the plug-in is still held.
    if (const auto objects = plugin.canUnloadNow(); objects != 0)
        fault ("ACFCanUnloadNow answers " + std::to_string (objects) + " once the data model is released");
    // Left to the end so that requests made while instances were built, run and released are
    // counted as well.
    checkAnswered (plugin);
    return faults().empty() ? 0 : 1;
}

} // namespace

// Exit status 0 means no faults, 1 a fault or an error during the run, 2 a command line that could
// not be read.
int main (int argc, char** argv)
{
    Options options;
    try
    {
        options = parseOptions (argc, argv);
    }
    catch (const std::exception& e)
    {
        std::cerr << "aaxhost: " << e.what() << "\n" << usage;
        return 2;
    }
    // Apart from the first try, so that a failing run is not answered with the usage text and
    // status 2.
    try
    {
        const auto status = run (options);
        // run gives a non-zero status only when there are faults, so there is a first one to
        // print.
        if (status != 0)
            std::cerr << "aaxhost: failed on " << faults().size() << " unexpected thing(s), the first: " << faults().front() << "\n";
        return status;
    }
    catch (const std::exception& e)
    {
        std::cerr << "aaxhost: " << e.what() << "\n";
        return 1;
    }
}
