// The host checks: what a CLAP host relies on, one function a row of the table
// at the end, each run on fresh instances of the plug-in binary given.

#include "Checks.h"

#include "ClapHost.h"
#include "Render.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#endif

namespace claphost
{

namespace
{

const char* const pluginId = "audio.quillwort.gallivant2";

// What hosts see of each parameter, in order: identifier (hashed into the id),
// name, range in the plug-in's own CLAP units, default, its text, and stepped.
struct ExpectedParameter
{
    const char* identifier;
    const char* name;
    double min, max, defaultValue;
    const char* defaultText;
    bool stepped;
};

const ExpectedParameter expectedParameters[] = {
    { "Threshold", "Threshold", 0, 1, 0, "- 60.0 dB", false },
    { "Attack", "Attack", 0, 1, 0, "1.0 ms", false },
    { "Release", "Release", 0, 1, std::sqrt (49.0f / 999.0f), "50 ms", false },
    { "Type", "Type", 0, 14, 0, "Exponential", true },
    { "Gain", "Gain", 0, 1, 0.375, "+ 9.0 dB", false },
    { "Spectrum", "Spectrum", 0, 1, 1, "20.00 kHz", false },
    { "StereoTilt", "Stereo Tilt", 0, 1, 0.5, "0.0 %", false },
    { "Distortion", "Distortion", 0, 1, std::sqrt (0.5f), "50.0 %", false },
    { "HighPass", "High Pass", 0, 1, 0, "0.0 %", false },
    { "DryWet", "Dry/Wet", 0, 1, 1, "100.0 %", false },
};

// Texts away from the defaults, as the VST3 shows them for the same positions.
const struct { const char* parameter; double value; const char* text; } expectedTexts[] = {
    { "Attack", 0.5, "25.8 ms" }, { "Release", 0.5, "250 ms" }, { "Spectrum", 0.5, "2.52 kHz" },
    { "Distortion", 0.5, "25.0 %" }, { "Gain", 0.5, "+ 12.0 dB" }, { "StereoTilt", 0.25, "L 10.0 %" },
    { "Threshold", 0.9995, "- 0.0 dB" }, { "HighPass", 1, "200.0 %" }, { "Type", 5, "Hard Clip" },
    { "Type", 14, "Symmetric Warp" },
};

class Failures
{
public:
    void expect (bool ok, const std::string& what)
    {
        if (! ok)
            list.push_back (what);
    }
    std::vector<std::string> list;
};

std::string number (double v)
{
    std::ostringstream s;
    s.precision (17);
    s << v;
    return s.str();
}

// A sweep on the left, tone bursts over noise on the right, so the gate opens
// and closes and every band of the filters is visited.
Audio testSignal (double rate, double seconds)
{
    Audio a;
    a.sampleRate = rate;
    const auto n = static_cast<size_t> (rate * seconds);
    a.channels.assign (2, std::vector<float> (n));
    uint32_t seed = 7;
    double phase = 0.0;
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        phase += 2.0 * pi * 40.0 * std::exp (std::log (300.0) * t / seconds) / rate;
        seed = seed * 1664525u + 1013904223u;
        const double noise = (seed >> 8) / 8388608.0 - 1.0;
        const double burst = static_cast<int> (t * 20) % 2 == 0 ? 0.9 : 0.01;
        a.channels[0][i] = static_cast<float> (0.8 * std::sin (phase));
        a.channels[1][i] = static_cast<float> (burst * std::sin (2.0 * pi * 220.0 * t) + 0.05 * noise);
    }
    return a;
}

// Processor time of this process in milliseconds (the C library's clock()
// on Windows counts wall-clock time instead).
double processorMilliseconds()
{
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    GetProcessTimes (GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ticks = [] (const FILETIME& t) { return (static_cast<uint64_t> (t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return static_cast<double> (ticks (kernel) + ticks (user)) / 10000.0;
#else
    return 1000.0 * static_cast<double> (std::clock()) / CLOCKS_PER_SEC;
#endif
}

bool finite (const Audio& a)
{
    for (const auto& c : a.channels)
        for (float x : c)
            if (! std::isfinite (x))
                return false;
    return true;
}

// Shared by the checks: the binary, a host, and the settings a driven sound uses.
struct Context
{
    std::string path;
    Host host;
    std::unique_ptr<Library> library;

    std::unique_ptr<Plugin> instance()
    {
        if (library == nullptr)
            library = std::make_unique<Library> (path);
        return std::make_unique<Plugin> (*library, host, pluginId);
    }

    // An instance given values (own units) while stopped, as a host restoring a project does.
    std::unique_ptr<Plugin> prepared (const std::vector<ParameterEvent>& settings)
    {
        auto p = instance();
        InputEvents values;
        for (const auto& e : settings)
            values.add (0, p->parameter (e.parameter.name), e.value);
        p->flush (values);
        return p;
    }

    // Values in the parameters' own units, sent with the first block.
    std::vector<ParameterEvent> driven (const Plugin& p) const
    {
        return { { 0, p.parameter ("Type"), 9 }, { 0, p.parameter ("Gain"), 0.8 }, { 0, p.parameter ("Threshold"), 0.6 },
                 { 0, p.parameter ("Spectrum"), 0.7 }, { 0, p.parameter ("StereoTilt"), 0.8 },
                 { 0, p.parameter ("HighPass"), 0.5 }, { 0, p.parameter ("DryWet"), 0.8 } };
    }

    Audio renderWith (const std::vector<ParameterEvent>& events, const Audio& input, RenderJob job = {})
    {
        auto p = instance();
        for (auto e : events)
        {
            e.parameter = p->parameter (e.parameter.name); // this instance's cookie
            job.events.push_back (e);
        }
        return render (*p, input, job);
    }
};

void scan (Context& context, Failures& f)
{
    // What a host does when it scans: load, init, factory, descriptor. The
    // limit holds the processor time, which other programs on a busy machine
    // do not stretch as they stretch the wall-clock time (shown beside it).
    context.library.reset();
#ifdef _WIN32
    // A DAW has the system libraries the plug-in links loaded long before it
    // scans; this small host has not, and would time loading them too.
    for (const char* name : { "advapi32", "comdlg32", "dxgi", "gdi32", "imm32", "ole32", "oleaut32", "shell32",
                              "shlwapi", "user32", "version", "wininet", "winmm", "ws2_32", "wsock32" })
        LoadLibraryA (name);
#endif
    const auto start = std::chrono::steady_clock::now();
    const auto startCpu = processorMilliseconds();
    context.library = std::make_unique<Library> (context.path);
    const auto* d = firstDescriptor (*context.library);
    const double cpuMs = processorMilliseconds() - startCpu;
    const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    std::printf ("scan: %.1f ms of processor time, %.1f ms on the clock\n", cpuMs, ms);
    f.expect (cpuMs < 100.0, "scanning took " + number (cpuMs) + " ms of processor time, over 100 ms");

    const auto& factory = context.library->factory();
    f.expect (factory.get_plugin_count (&factory) == 1, "the factory offers more or fewer than one plug-in");
    if (d == nullptr)
        return f.expect (false, "no descriptor");
    f.expect (clap_version_is_compatible (d->clap_version), "descriptor of an incompatible CLAP version");
    const std::pair<const char*, const char*> fields[] = {
        { d->id, pluginId }, { d->name, "Gallivant v2" }, { d->vendor, "Quillwort" },
        { d->version, "2.0.4" }, { d->url, "https://quillwort.audio" },
    };
    for (const auto& [actual, expected] : fields)
        f.expect (actual != nullptr && std::strcmp (actual, expected) == 0,
                  std::string ("descriptor says \"") + (actual ? actual : "(null)") + "\", expected \"" + expected + "\"");
    std::string features;
    for (auto feature = d->features; feature != nullptr && *feature != nullptr; ++feature)
        features += std::string (features.empty() ? "" : ",") + *feature;
    f.expect (features == "audio-effect,distortion,stereo,mono", "features " + features);
    f.expect (factory.create_plugin (&factory, context.host.get(), "audio.quillwort.other") == nullptr,
              "the factory makes a plug-in for an id it does not have");
}

void parameters (Context& context, Failures& f)
{
    std::vector<clap_id> firstIds;
    {
        auto p = context.instance();
        const auto list = p->parameters();
        f.expect (list.size() == std::size (expectedParameters), "count " + std::to_string (list.size()) + ", expected 10");
        for (size_t i = 0; i < list.size() && i < std::size (expectedParameters); ++i)
        {
            const auto& info = list[i];
            const auto& e = expectedParameters[i];
            const auto label = std::string (e.identifier) + ": ";
            firstIds.push_back (info.id);
            f.expect (info.id == idFromIdentifier (e.identifier), label + "id " + std::to_string (info.id));
            f.expect (std::string (info.name) == e.name, label + "name " + info.name);
            f.expect (info.min_value == e.min && info.max_value == e.max,
                      label + "range " + number (info.min_value) + " to " + number (info.max_value));
            f.expect (std::abs (info.default_value - e.defaultValue) < 1e-6, label + "default " + number (info.default_value));
            uint32_t flags = CLAP_PARAM_IS_AUTOMATABLE;
            if (e.stepped)
                flags |= CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
            f.expect (info.flags == flags, label + "flags " + std::to_string (info.flags));
            f.expect (p->value (info.id) == info.default_value, label + "a fresh instance is not at the default");
            f.expect (p->text (info.id, info.default_value) == e.defaultText,
                      label + "default reads \"" + p->text (info.id, info.default_value) + "\"");

            // Text to value and back: every item of a stepped parameter, nine positions of the others.
            const int points = e.stepped ? static_cast<int> (e.max) : 8;
            for (int k = 0; k <= points; ++k)
            {
                const double v = e.stepped ? k : e.min + (e.max - e.min) * k / points;
                const auto text = p->text (info.id, v);
                double back = -1.0;
                const bool read = p->valueForText (info.id, text, back);
                f.expect (read && p->text (info.id, back) == text && (! e.stepped || back == v),
                          label + number (v) + " reads \"" + text + "\", which reads back as " + number (back));
            }
        }
        for (const auto& t : expectedTexts)
        {
            const auto id = p->parameter (t.parameter).id;
            f.expect (p->text (id, t.value) == t.text,
                      std::string (t.parameter) + " at " + number (t.value) + " reads \"" + p->text (id, t.value) + "\"");
        }
        // A typed number is a value in the parameter's unit, not a position.
        double typed = -1.0;
        const bool read = p->valueForText (p->parameter ("Threshold").id, "-12", typed);
        f.expect (read && std::abs (typed - 0.8) < 1e-6, "Threshold typed -12 gives " + number (typed));
    }

    // The ids are a function of the identifiers, the same on every load.
    context.library.reset();
    context.library = std::make_unique<Library> (context.path);
    auto again = context.instance();
    std::vector<clap_id> ids;
    for (const auto& info : again->parameters())
        ids.push_back (info.id);
    f.expect (ids == firstIds, "parameter ids differ between two loads");
}

void audioPorts (Context& context, Failures& f)
{
    auto p = context.instance();
    const auto* ports = p->audioPorts();
    for (bool input : { true, false })
    {
        const auto side = std::string (input ? "input" : "output");
        f.expect (ports->count (p->get(), input) == 1, side + ": not one port");
        clap_audio_port_info info {};
        f.expect (ports->get (p->get(), 0, input, &info), side + ": no port information");
        f.expect (info.channel_count == 2 && info.port_type != nullptr && std::strcmp (info.port_type, CLAP_PORT_STEREO) == 0,
                  side + ": " + std::to_string (info.channel_count) + " channels");
        f.expect ((info.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0, side + ": not the main port");
        f.expect (info.in_place_pair != CLAP_INVALID_ID, side + ": no in-place pair");
    }
    // The wrapper publishes the processor's default layout only: no other
    // configurations, so mono tracks reach it through the stereo port.
    const auto* configs = static_cast<const clap_plugin_audio_ports_config*> (
        p->get()->get_extension (p->get(), CLAP_EXT_AUDIO_PORTS_CONFIG));
    std::printf ("ports: stereo to stereo; %u other configurations\n", configs != nullptr ? configs->count (p->get()) : 0u);

    const auto* latency = static_cast<const clap_plugin_latency*> (p->get()->get_extension (p->get(), CLAP_EXT_LATENCY));
    const auto* tail = static_cast<const clap_plugin_tail*> (p->get()->get_extension (p->get(), CLAP_EXT_TAIL));
    p->activate (48000.0, 512);
    f.expect (latency != nullptr && latency->get (p->get()) == 0, "latency is not 0");
    f.expect (tail != nullptr && tail->get (p->get()) == 300u * 48000u, "the tail is not 300 s");
}

void lifecycle (Context& context, Failures& f)
{
    auto probe = context.instance();
    const auto settings = context.driven (*probe);
    const auto at48 = testSignal (48000.0, 0.2), at96 = testSignal (96000.0, 0.2);

    // Reactivated at another rate, an instance sounds as a fresh one at that rate.
    {
        auto p = context.prepared (settings);
        const auto first = render (*p, at48, {});
        p->deactivate();
        const auto second = render (*p, at96, {});
        f.expect (finite (first) && sameSamples (second, render (*context.prepared (settings), at96, {})),
                  "reactivated at 96 kHz it renders other samples than a new instance");
    }

    // reset() in the middle: from there on, the sound of an instance that starts there.
    for (const size_t resetBlock : { size_t { 3 }, size_t { 11 } })
    {
        RenderJob job;
        job.resetAtBlock = resetBlock;
        auto whole = render (*context.prepared (settings), at48, job);
        auto tail = at48;
        for (auto* audio : { &whole, &tail })
            for (auto& c : audio->channels)
                c.erase (c.begin(), c.begin() + static_cast<std::ptrdiff_t> (resetBlock * 512));
        f.expect (sameSamples (whole, render (*context.prepared (settings), tail, {})),
                  "after reset() at block " + std::to_string (resetBlock) + " it does not sound as a new instance");
    }
}

// Bad values through the doors a CLAP host has, parameter events in process()
// and in the parameter flush: the table of the VST3 host test. NaN is ignored, and so are infinities for
// the continuous parameters, as inside a VST3 process call; an out-of-range
// value acts as the end of the range. The wrapper maps a stepped parameter's
// value into its item range before the plug-in sees it, so there an infinity
// acts as the end, as through the VST3's edit controller.
void hostileValues (Context& context, Failures& f)
{
    const auto input = testSignal (48000.0, 0.1);
    const auto clean = context.renderWith ({}, input);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    auto p = context.instance();
    int renders = 1;
    for (const auto& info : p->parameters())
    {
        const auto label = std::string (info.name) + " ";
        const double span = info.max_value - info.min_value;
        const double low = info.min_value - 0.5 * span, high = info.max_value + 0.5 * span;
        struct Case { double value; const Audio* expected; };
        const auto atMin = context.renderWith ({ { 0, info, info.min_value } }, input);
        const auto atMax = context.renderWith ({ { 0, info, info.max_value } }, input);
        const auto midMin = context.renderWith ({ { 3, info, info.min_value } }, input);
        const auto midMax = context.renderWith ({ { 3, info, info.max_value } }, input);
        const bool stepped = (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
        const Case first[] = { { nan, &clean }, { inf, stepped ? &atMax : &clean }, { -inf, stepped ? &atMin : &clean },
                               { high, &atMax }, { low, &atMin } };
        const Case inside[] = { { nan, &clean }, { inf, stepped ? &midMax : &clean }, { -inf, stepped ? &midMin : &clean },
                                { high, &midMax }, { low, &midMin } };
        renders += 4;
        // In the first block, in block 3, and through the parameter flush before activation.
        const size_t flushed = SIZE_MAX;
        for (size_t block : { size_t { 0 }, size_t { 3 }, flushed })
            for (const auto& c : block == 3 ? inside : first)
            {
                const auto out = block == flushed ? render (*context.prepared ({ { 0, info, c.value } }), input, {})
                                                  : context.renderWith ({ { block, info, c.value } }, input);
                ++renders;
                f.expect (finite (out) && sameSamples (out, *c.expected),
                          label + number (c.value) + (block == flushed ? " flushed" : " in block " + std::to_string (block))
                              + ": " + (c.expected == &clean ? "not ignored" : "not the end of the range"));
            }
        // Texts that name no finite number: whatever the plug-in reads them as changes nothing.
        for (const char* text : { "nan", "inf", "-inf", "1e999", "-1e999" })
        {
            double v = 0.0;
            if (! p->valueForText (info.id, text, v))
                continue;
            const auto out = context.renderWith ({ { 0, info, v } }, input);
            ++renders;
            f.expect (sameSamples (out, clean) || sameSamples (out, atMin) || sameSamples (out, atMax),
                      label + "typed \"" + text + "\" reads as " + number (v) + ", which is neither ignored nor a range end");
        }
    }
    std::printf ("hostile values: %d renders\n", renders);
}

void state (Context& context, Failures& f)
{
    const auto input = testSignal (44100.0, 0.15);
    std::vector<char> saved;
    Audio original;
    std::vector<double> values;
    {
        auto p = context.prepared (context.driven (*context.instance()));
        saved = p->saveState();
        for (const auto& info : p->parameters())
            values.push_back (p->value (info.id));
        original = render (*p, input, {});
    }

    auto currentValues = [] (const Plugin& p)
    {
        std::vector<double> v;
        for (const auto& info : p.parameters())
            v.push_back (p.value (info.id));
        return v;
    };

    // Into a fresh instance: the same values, the same sound, the same bytes saved again.
    {
        auto p = context.instance();
        f.expect (p->loadState (saved), "a fresh instance refuses the saved state");
        f.expect (currentValues (*p) == values, "the loaded state restores other values");
        f.expect (p->saveState() == saved, "saved again, the state has other bytes");
        f.expect (sameSamples (render (*p, input, {}), original), "the loaded state sounds different");
    }

    // Damaged states change nothing and crash nothing.
    auto p = context.instance();
    p->loadState (saved);
    std::vector<std::vector<char>> damaged { {} };
    for (size_t n = 1; n < saved.size(); n += 1 + n / 4)
        damaged.emplace_back (saved.begin(), saved.begin() + static_cast<std::ptrdiff_t> (n));
    uint32_t seed = 99;
    for (int i = 0; i < 60; ++i)
    {
        // Random bytes, some behind the blob's own header (magic and size) so the parser is reached.
        std::vector<char> blob (1 + static_cast<size_t> (i * 37 % 700));
        for (auto& b : blob)
            b = static_cast<char> ((seed = seed * 1664525u + 1013904223u) >> 24);
        if (i % 2 == 1 && blob.size() > 8)
            std::copy (saved.begin(), saved.begin() + 8, blob.begin());
        damaged.push_back (blob);
    }
    int refused = 0;
    for (const auto& blob : damaged)
    {
        refused += p->loadState (blob) ? 0 : 1;
        if (currentValues (*p) != values)
            f.expect (false, "a damaged state of " + std::to_string (blob.size()) + " bytes changed the parameters");
    }
    f.expect (sameSamples (render (*p, input, {}), original), "after the damaged states the sound changed");
    std::printf ("state: %zu bytes; %zu damaged states, %d refused, the rest ignored\n", saved.size(), damaged.size(), refused);
}

// Seconds of silence after playing let the plug-in sleep when its output is +0 (High Pass 0),
// never when the clean path's last value stays in it (High Pass 100 %). A host that honours
// sleep (leaves quiet blocks out and writes +0) renders every sample as one that ignores it,
// through a parameter event in the silence, a state load and a parameter flush (High Pass to
// 100 %), the last two of which must wake the plug-in through request_process.
void sleep (Context& context, Failures& f)
{
    const double rate = 48000.0;
    const auto played = testSignal (rate, 0.3);
    Audio input = played;
    for (size_t c = 0; c < input.channels.size(); ++c)
    {
        input.channels[c].resize (played.channels[c].size() + static_cast<size_t> (3.0 * rate), 0.0f);
        input.channels[c].insert (input.channels[c].end(), played.channels[c].begin(), played.channels[c].end());
    }

    RenderJob job;
    job.blocks = randomBlocks (31, 97);
    // The block that starts at or after a time, in these block sizes.
    const auto blockAt = [&job, rate] (double seconds) {
        size_t block = 0;
        for (double frames = 0.0; frames < seconds * rate; ++block)
            frames += job.blocks[block % job.blocks.size()];
        return block;
    };

    auto probe = context.instance();
    double hundred = 0.0;
    f.expect (probe->valueForText (probe->parameter ("HighPass").id, "100.0 %", hundred), "High Pass reads no 100 %");
    for (const double highPass : { 0.0, hundred })
    {
        const std::string label = highPass == 0.0 ? "High Pass 0: " : "High Pass 100 %: ";
        // A state with the values the instance has by then: the load changes no parameter, so
        // only the load itself can wake the plug-in.
        std::vector<char> sameValues;
        {
            auto p = context.instance();
            const clap_id highPassId = p->parameter ("HighPass").id;
            std::vector<ParameterEvent> values;
            for (auto e : context.driven (*p))
                values.push_back ({ 0, e.parameter, e.parameter.id == highPassId ? highPass : e.value });
            values.push_back ({ 0, p->parameter ("DryWet"), 0.6 });
            sameValues = context.prepared (values)->saveState();
        }
        const auto render = [&] (bool honour, SleepCount& count) {
            auto p = context.instance();
            RenderJob j = job;
            const clap_id highPassId = p->parameter ("HighPass").id;
            for (auto e : context.driven (*p))
                j.events.push_back ({ 0, e.parameter, e.parameter.id == highPassId ? highPass : e.value });
            j.events.push_back ({ blockAt (1.5), p->parameter ("DryWet"), 0.6 });
            j.stateAtBlock = blockAt (2.0);
            j.state = sameValues;
            j.flushed.push_back ({ blockAt (2.5), p->parameter ("HighPass"), hundred });
            j.honourSleep = honour;
            j.sleep = &count;
            return claphost::render (*p, input, j);
        };
        SleepCount ignored, honoured;
        const auto all = render (false, ignored);
        const auto slept = render (true, honoured);
        f.expect (finite (all) && sameSamples (all, slept), label + "a host that honours sleep renders other samples");
        if (highPass == 0.0)
        {
            // The flush brings the clean path's last value into the output: a host that went on
            // writing +0 after it would render other samples.
            bool heard = false;
            for (size_t i = static_cast<size_t> (2.6 * rate); i < static_cast<size_t> (3.2 * rate); ++i)
                heard = heard || all.channels[0][i] != 0.0f;
            f.expect (heard, label + "the flushed High Pass leaves the silent output at 0, so the wake is not seen");
            f.expect (ignored.answers > 0 && honoured.skipped > 0, label + "the plug-in never sleeps in seconds of silence");
            f.expect (honoured.answers >= 3, label + "it does not sleep again after the event and the state load that woke it");
        }
        else
            f.expect (ignored.answers == 0 && honoured.answers == 0, label + "the plug-in sleeps while its output is not +0");
        std::printf ("sleep, %s%zu sleep answers, %zu of %zu blocks left out\n", label.c_str(), honoured.answers, honoured.skipped,
                     blockAt (static_cast<double> (input.numFrames()) / rate));
    }
}

const struct
{
    const char* name;
    void (*run) (Context&, Failures&);
} checks[] = {
    { "scan", scan },
    { "parameters", parameters },
    { "audio ports", audioPorts },
    { "activation and reset", lifecycle },
    { "hostile parameter values", hostileValues },
    { "state", state },
    { "sleep", sleep },
};

} // namespace

int runChecks (const std::string& path)
{
    Context context;
    context.path = path;
    context.host.quiet = true;
    int failed = 0;
    for (const auto& check : checks)
    {
        Failures f;
        try
        {
            check.run (context, f);
        }
        catch (const std::exception& e)
        {
            f.expect (false, std::string ("stopped: ") + e.what());
        }
        std::cout << (f.list.empty() ? "ok: " : "FAIL: ") << check.name << "\n";
        for (const auto& failure : f.list)
            std::cout << "    " << failure << "\n";
        failed += f.list.empty() ? 0 : 1;
    }
    if (context.host.logged[CLAP_LOG_HOST_MISBEHAVING] + context.host.logged[CLAP_LOG_PLUGIN_MISBEHAVING] != 0)
    {
        std::cout << "FAIL: the plug-in logged misbehaviour\n";
        ++failed;
    }
    std::cout << (failed == 0 ? "all checks passed\n" : "some checks failed\n");
    return failed == 0 ? 0 : 1;
}

} // namespace claphost
