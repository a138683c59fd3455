// vst3probe: a minimal VST3 host for checking a plug-in binary from a script.
// It loads the module, lists what the factory offers, runs the audio component
// over a file offline and saves or restores the component state.

#include "AudioFile.h"
#include "HostObjects.h"
#include "Module.h"
#include "PresetFile.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace vst3probe;

namespace
{

// Printed after any error in parseOptions. The options named here are the ones that function
// accepts, so a new option needs a change in both places.
const char* const usage =
    "usage: vst3probe PLUGIN [options]\n"
    "  PLUGIN               a .vst3 bundle folder or the binary inside it\n"
    "  --info               print factory, class, bus and parameter information\n"
    "  --in FILE            input audio (WAV, or .raw/.f32 interleaved float)\n"
    "  --out FILE           output audio (float WAV, or .raw/.f32)\n"
    "  --rate HZ            sample rate for raw input (default 48000)\n"
    "  --block N            block size (default 512)\n"
    "  --layout I-O         main bus channels: 1-1, 1-2 or 2-2 (default 2-2)\n"
    "  --offline            process in offline mode\n"
    "  --set P=TEXT         set parameter P from its value text (as typed by a user)\n"
    "  --setn P=VALUE       set parameter P to a normalised value\n"
    "  --controller P=VALUE send a normalised value to the edit controller only\n"
    "  --change-at B:P=VALUE  send a normalised value inside block B's process call only\n"
    "  --state-in FILE      restore the component state from FILE before processing\n"
    "  --state-out FILE     write the component state to FILE at the end\n"
    "  --preset-in FILE     apply a VST3 preset file (.vstpreset) before processing\n"
    "  --preset-at B        apply it instead before block B, while processing (a host's preset menu)\n"
    "  --preset-out FILE    write the plug-in's state as a VST3 preset file at the end\n"
    "P is a VST3 parameter ID, a parameter title or a parameter identifier.\n";

// The settings of one run, with defaults for whatever the command line leaves out. An empty file
// name means that the step it belongs to is skipped.
struct Options
{
    std::string plugin, in, out, stateIn, stateOut, presetIn, presetOut;
    bool info = false, offline = false;
    double rate = 48000.0;
    int block = 512, inChannels = 2, outChannels = 2;
    // Kept in command-line order within each list, but run applies the lists one after another:
    // first texts, then normalised, then controllerOnly. A --setn therefore overrides a --set of
    // the same parameter even if it was typed earlier.
    std::vector<std::pair<std::string, std::string>> texts, normalised, controllerOnly;
    struct BlockChange
    {
        size_t block;
        std::string parameter, value;
    };
    std::vector<BlockChange> blockChanges;
    // Without a value the preset is applied before activation; with one, the block loop applies it
    // just before the block with this index, counted from 0.
    std::optional<size_t> presetAt;
};

// Reads up to the terminating zero, so the text must have one. Code units above 0x7f become
// sequences of two to four bytes.
std::string toUtf8 (const Vst::TChar* text)
{
    std::string out;
    for (; *text != 0; ++text)
    {
        uint32_t c = static_cast<uint16_t> (*text);
        // Joins a surrogate pair into one code point: 0xd834 0xdd1e gives 0x10000 + (0x34 << 10) +
        // 0x11e = 0x1d11e, written as f0 9d 84 9e. The test of text[1] keeps the increment from
        // stepping over the terminator.
        if (c >= 0xd800 && c < 0xdc00 && text[1] != 0)
            c = 0x10000 + ((c - 0xd800) << 10) + (static_cast<uint16_t> (*++text) - 0xdc00);
        if (c < 0x80)
            out += static_cast<char> (c);
        else if (c < 0x800)
            out += { static_cast<char> (0xc0 | (c >> 6)), static_cast<char> (0x80 | (c & 0x3f)) };
        else if (c < 0x10000)
            out += { static_cast<char> (0xe0 | (c >> 12)), static_cast<char> (0x80 | ((c >> 6) & 0x3f)), static_cast<char> (0x80 | (c & 0x3f)) };
        else
            out += { static_cast<char> (0xf0 | (c >> 18)), static_cast<char> (0x80 | ((c >> 12) & 0x3f)),
                     static_cast<char> (0x80 | ((c >> 6) & 0x3f)), static_cast<char> (0x80 | (c & 0x3f)) };
    }
    return out;
}

std::vector<Vst::TChar> toUtf16 (const std::string& text)
{
    // Parameter texts are plain ASCII numbers and units here.
    std::vector<Vst::TChar> out (text.begin(), text.end());
    // The controller receives only a pointer and no length, so the text must end in a zero.
    out.push_back (0);
    return out;
}

// Gives the same 32-digit form that a preset file stores, so run can compare the two as strings.
std::string cidString (const TUID cid)
{
    char text[64] = {};
    FUID::fromTUID (cid).toString (text);
    return text;
}

// The VST3 ID JUCE derives from a parameter identifier: String::hashCode with
// the top bit cleared.
Vst::ParamID idFromIdentifier (const std::string& identifier)
{
    int32_t hash = 0;
    // The arithmetic is unsigned because it is meant to wrap, and signed overflow would be
    // undefined. "ab" gives 31 * 97 + 98 = 3105.
    for (unsigned char c : identifier)
        hash = static_cast<int32_t> (31u * static_cast<uint32_t> (hash) + c);
    return static_cast<Vst::ParamID> (hash) & 0x7fffffffu;
}

// Accepts just the channel counts that arrangementFor can map to a speaker arrangement.
std::optional<int> parseLayoutChannels (const std::string& text)
{
    if (text == "1") return 1;
    if (text == "2") return 2;
    return std::nullopt;
}

// Reads the arguments in one pass, so options and the plug-in path may come in any order, and a
// repeated single-value option keeps its last value. Rules that involve the final settings are
// checked after the loop. Bad input throws, including numbers that std::stoi and its relatives
// cannot read.
Options parseOptions (int argc, char** argv)
{
    Options o;
    std::vector<std::string> args (argv + 1, argv + argc);
    // Takes the index by reference and moves it on to the value, so that the main loop does not
    // treat the value as an option. A value may therefore begin with a dash.
    auto value = [&] (size_t& i) -> const std::string&
    {
        if (i + 1 >= args.size())
            throw std::invalid_argument (args[i] + " needs a value");
        return args[++i];
    };
    auto assignment = [] (const std::string& text)
    {
        // Splits at the first equals sign, so the value may contain more of them or be empty, but
        // the name may not be empty.
        const auto eq = text.find ('=');
        if (eq == std::string::npos || eq == 0)
            throw std::invalid_argument ("expected NAME=VALUE, got " + text);
        return std::make_pair (text.substr (0, eq), text.substr (eq + 1));
    };

    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (a == "--info")            o.info = true;
        else if (a == "--offline")    o.offline = true;
        else if (a == "--in")         o.in = value (i);
        else if (a == "--out")        o.out = value (i);
        else if (a == "--rate")       o.rate = std::stod (value (i));
        else if (a == "--block")      o.block = std::stoi (value (i));
        else if (a == "--state-in")   o.stateIn = value (i);
        else if (a == "--state-out")  o.stateOut = value (i);
        else if (a == "--preset-in")  o.presetIn = value (i);
        else if (a == "--preset-out") o.presetOut = value (i);
        else if (a == "--preset-at")  o.presetAt = static_cast<size_t> (std::stoul (value (i)));
        else if (a == "--set")        o.texts.push_back (assignment (value (i)));
        else if (a == "--setn")       o.normalised.push_back (assignment (value (i)));
        else if (a == "--controller") o.controllerOnly.push_back (assignment (value (i)));
        else if (a == "--change-at")
        {
            // "3:Gain=0.5" splits at the first colon into block 3 and the assignment Gain=0.5.
            // Later colons stay in the parameter name or value.
            const std::string v = value (i);
            const auto colon = v.find (':');
            if (colon == std::string::npos)
                throw std::runtime_error ("--change-at wants BLOCK:P=VALUE");
            const auto [name, number] = assignment (v.substr (colon + 1));
            o.blockChanges.push_back ({ static_cast<size_t> (std::stoul (v.substr (0, colon))), name, number });
        }
        else if (a == "--layout")
        {
            const auto& l = value (i);
            // "1-2" gives one input and two outputs. Without a dash the output side is left empty,
            // so a plain "2" is rejected below.
            const auto dash = l.find ('-');
            const auto ins = parseLayoutChannels (l.substr (0, dash));
            const auto outs = dash == std::string::npos ? std::nullopt : parseLayoutChannels (l.substr (dash + 1));
            if (! ins || ! outs)
                throw std::invalid_argument ("bad layout " + l);
            o.inChannels = *ins;
            o.outChannels = *outs;
        }
        else if (! a.empty() && a[0] == '-')
            throw std::invalid_argument ("unknown option " + a);
        else if (o.plugin.empty())
            o.plugin = a;
        else
            throw std::invalid_argument ("unexpected argument " + a);
    }

    if (o.plugin.empty())
        throw std::invalid_argument ("no plug-in given");
    if (o.in.empty() != o.out.empty())
        throw std::invalid_argument ("--in and --out go together");
    // The block loop divides by this value and advances by it, so zero must not get through.
    if (o.block <= 0)
        throw std::invalid_argument ("block size must be positive");
    return o;
}

// A successful query hands over a reference that the caller has to release, which is why the
// results go straight into a Ref. A null object gives null, so an absent controller can be passed
// in.
template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    void* result = nullptr;
    if (object != nullptr && object->queryInterface (Interface::iid, &result) == kResultOk)
        return static_cast<Interface*> (result);
    return nullptr;
}

// Releases a plug-in object on scope exit.
template <typename T>
struct Ref
{
    // Takes over a reference the caller already holds, without adding one. It is public so that
    // run can fill an empty Ref later and pass the raw pointer to plug-in calls. Copying is
    // disabled because two owners would release the same reference twice.
    T* p = nullptr;
    Ref() = default;
    explicit Ref (T* object) : p (object) {}
    Ref (const Ref&) = delete;
    Ref& operator= (const Ref&) = delete;
    ~Ref() { if (p != nullptr) p->release(); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Writes key=value lines. A factory without IPluginFactory2, or one that fails for a given class,
// falls back to the shorter PClassInfo, so those classes lack the vendor, version and similar
// lines.
void printFactory (IPluginFactory& factory)
{
    PFactoryInfo info {};
    if (factory.getFactoryInfo (&info) == kResultOk)
    {
        std::cout << "factory.vendor=" << info.vendor << "\n"
                  << "factory.url=" << info.url << "\n"
                  << "factory.email=" << info.email << "\n"
                  << "factory.flags=" << info.flags << "\n";
    }

    Ref<IPluginFactory2> factory2 (queryFrom<IPluginFactory2> (&factory));
    const auto count = factory.countClasses();
    std::cout << "factory.classes=" << count << "\n";

    for (int32 i = 0; i < count; ++i)
    {
        const auto prefix = "class[" + std::to_string (i) + "].";
        PClassInfo2 info2 {};
        if (factory2 && factory2->getClassInfo2 (i, &info2) == kResultOk)
        {
            std::cout << prefix << "cid=" << cidString (info2.cid) << "\n"
                      << prefix << "category=" << info2.category << "\n"
                      << prefix << "name=" << info2.name << "\n"
                      << prefix << "cardinality=" << info2.cardinality << "\n"
                      << prefix << "flags=" << info2.classFlags << "\n"
                      << prefix << "subcategories=" << info2.subCategories << "\n"
                      << prefix << "vendor=" << info2.vendor << "\n"
                      << prefix << "version=" << info2.version << "\n"
                      << prefix << "sdk=" << info2.sdkVersion << "\n";
            continue;
        }

        PClassInfo info1 {};
        if (factory.getClassInfo (i, &info1) == kResultOk)
            std::cout << prefix << "cid=" << cidString (info1.cid) << "\n"
                      << prefix << "category=" << info1.category << "\n"
                      << prefix << "name=" << info1.name << "\n"
                      << prefix << "cardinality=" << info1.cardinality << "\n";
    }
}

// Lists audio buses only; event buses are not asked for.
void printBuses (Vst::IComponent& component)
{
    for (auto dir : { Vst::kInput, Vst::kOutput })
    {
        const char* name = dir == Vst::kInput ? "in" : "out";
        const auto count = component.getBusCount (Vst::kAudio, dir);
        std::cout << "bus." << name << ".count=" << count << "\n";
        for (int32 i = 0; i < count; ++i)
        {
            Vst::BusInfo info {};
            if (component.getBusInfo (Vst::kAudio, dir, i, info) == kResultOk)
                std::cout << "bus." << name << "[" << i << "]=" << toUtf8 (info.name) << "," << info.channelCount
                          << (info.busType == Vst::kMain ? ",main" : ",aux") << "\n";
        }
    }
}

void printParameters (Vst::IEditController& controller)
{
    const auto count = controller.getParameterCount();
    std::cout << "param.count=" << count << "\n";
    for (int32 i = 0; i < count; ++i)
    {
        Vst::ParameterInfo info {};
        if (controller.getParameterInfo (i, info) != kResultOk)
            continue;
        const auto value = controller.getParamNormalized (info.id);
        // Starts out zeroed, so a controller that writes no text yields an empty line instead of
        // stray characters.
        Vst::String128 text {};
        controller.getParamStringByValue (info.id, value, text);
        const auto prefix = "param[" + std::to_string (i) + "].";
        std::cout << prefix << "id=" << info.id << "\n"
                  << prefix << "title=" << toUtf8 (info.title) << "\n"
                  << prefix << "units=" << toUtf8 (info.units) << "\n"
                  << prefix << "steps=" << info.stepCount << "\n"
                  << prefix << "flags=" << info.flags << "\n"
                  << prefix << "default=" << info.defaultNormalizedValue << "\n"
                  << prefix << "value=" << value << "\n"
                  << prefix << "text=" << toUtf8 (text) << "\n";
    }
}

// Resolves a name in a fixed order. Text that is a decimal number to its very end is taken as an
// ID, without asking the controller whether it exists. Anything else is compared with each
// parameter's title and with the hashed identifier, and the first parameter that matches either
// one wins. A title made only of digits can therefore not be reached by name.
Vst::ParamID findParameter (Vst::IEditController* controller, const std::string& name)
{
    char* end = nullptr;
    const auto number = std::strtoul (name.c_str(), &end, 10);
    if (end != name.c_str() && *end == 0)
        return static_cast<Vst::ParamID> (number);

    if (controller != nullptr)
    {
        const auto count = controller->getParameterCount();
        const auto hashed = idFromIdentifier (name);
        for (int32 i = 0; i < count; ++i)
        {
            Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == kResultOk && (toUtf8 (info.title) == name || info.id == hashed))
                return info.id;
        }
    }
    throw std::runtime_error ("no parameter " + name);
}

Vst::SpeakerArrangement arrangementFor (int channels)
{
    return channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
}

int run (const Options& options)
{
    // Declared first and so destroyed last: the Ref objects below must release their plug-in
    // objects while the library with their code is still loaded.
    Module module (options.plugin);
    IPluginFactory& factory = *module.factory();

    HostApplication host;
    ComponentHandler handler;

    // IPluginFactory3 is optional. The host context is handed over before any instance is created,
    // so the factory already has it at that point.
    if (Ref<IPluginFactory3> factory3 (queryFrom<IPluginFactory3> (&factory)); factory3)
        factory3->setHostContext (&host);

    if (options.info)
        printFactory (factory);

    std::optional<FUID> componentClass;
    // Takes the first class in the audio effect category; further ones in the same module are not
    // used.
    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        PClassInfo info {};
        if (factory.getClassInfo (i, &info) == kResultOk && std::string (info.category) == kVstAudioEffectClass)
        {
            componentClass = FUID::fromTUID (info.cid);
            break;
        }
    }
    if (! componentClass)
        throw std::runtime_error ("the factory has no audio module class");

    Vst::IComponent* componentRaw = nullptr;
    if (factory.createInstance (componentClass->toTUID(), Vst::IComponent::iid, reinterpret_cast<void**> (&componentRaw)) != kResultOk
        || componentRaw == nullptr)
        throw std::runtime_error ("cannot create the audio component");
    Ref<Vst::IComponent> component (componentRaw);

    // Initialisation comes before the other calls on the component, since a VST3 plug-in sets up
    // its buses and state there.
    if (component->initialize (&host) != kResultOk)
        throw std::runtime_error ("the component failed to initialise");

    Ref<Vst::IAudioProcessor> processor (queryFrom<Vst::IAudioProcessor> (component.p));
    if (! processor)
        throw std::runtime_error ("the component has no audio processor interface");

    // Stays empty if the component names no controller class or the factory cannot create it. The
    // run then goes on, but --set reports an error and no parameters are printed. A controller
    // that exists but fails to initialise ends the run.
    Ref<Vst::IEditController> controller;
    TUID controllerClass {};
    if (component->getControllerClassId (controllerClass) == kResultOk)
    {
        Vst::IEditController* raw = nullptr;
        if (factory.createInstance (controllerClass, Vst::IEditController::iid, reinterpret_cast<void**> (&raw)) == kResultOk && raw != nullptr)
        {
            controller.p = raw;
            if (controller->initialize (&host) != kResultOk)
                throw std::runtime_error ("the edit controller failed to initialise");
            controller->setComponentHandler (&handler);
        }
    }

    // The two halves exchange messages only if both offer a connection point, and each has to be
    // told about the other. The same condition guards the disconnect at the end.
    Ref<Vst::IConnectionPoint> componentPoint (queryFrom<Vst::IConnectionPoint> (component.p));
    Ref<Vst::IConnectionPoint> controllerPoint (queryFrom<Vst::IConnectionPoint> (controller.p));
    if (componentPoint && controllerPoint)
    {
        componentPoint->connect (controllerPoint.p);
        controllerPoint->connect (componentPoint.p);
    }

    if (options.info)
        printBuses (*component.p);

    // As a host restores a project or a preset: the component's state, which the
    // controller then follows, and the controller's own state when there is one.
    auto applyState = [&] (const std::vector<char>& bytes, const std::string& source)
    {
        MemoryStream stream (bytes);
        if (component->setState (&stream) != kResultOk)
            throw std::runtime_error ("the component refused the state in " + source);
        if (controller)
        {
            // The component has moved the read position, so without the rewind the controller
            // would start reading where the component stopped.
            stream.rewind();
            controller->setComponentState (&stream);
        }
    };
    if (! options.stateIn.empty())
        applyState (readBytes (options.stateIn), options.stateIn);
    auto applyPreset = [&]
    {
        const auto preset = decodePresetFile (readBytes (options.presetIn));
        // The state of another class would mean nothing to this component, so the class IDs must
        // match exactly before any of it is applied.
        if (preset.classId != cidString (componentClass->toTUID()))
            throw std::runtime_error (options.presetIn + " is a preset of the class " + preset.classId);
        applyState (preset.component, options.presetIn);
        // Comes after applyState, so that the controller's own state goes on top of what it took
        // from the component's.
        if (controller && preset.hasController)
        {
            MemoryStream stream (preset.controller);
            if (controller->setState (&stream) != kResultOk)
                throw std::runtime_error ("the controller refused the state in " + options.presetIn);
        }
    };
    // Runs after --state-in, so when both are given the preset is applied last.
    if (! options.presetIn.empty() && ! options.presetAt)
        applyPreset();

    // Values go to the controller before activation, as a host restoring a
    // project would set them, and again to the processor in the first block.
    ParameterChanges firstBlockChanges;
    // Sets the controller at once and queues the same value for the processor at sample 0 of the
    // first block. The queue reaches the processor only if audio is processed.
    auto applyValue = [&] (Vst::ParamID id, Vst::ParamValue value)
    {
        if (controller)
            controller->setParamNormalized (id, value);
        int32 index = 0;
        if (auto* queue = firstBlockChanges.addParameterData (id, index))
            queue->addPoint (0, value, index);
    };
    for (const auto& [name, text] : options.texts)
    {
        if (! controller)
            throw std::runtime_error ("--set needs the edit controller");
        const auto id = findParameter (controller.p, name);
        // The controller converts the text itself, so it goes through the plug-in's own parsing of
        // typed values, and the normalised result then takes the same path as a --setn value.
        Vst::ParamValue value = 0.0;
        auto utf16 = toUtf16 (text);
        if (controller->getParamValueByString (id, utf16.data(), value) != kResultOk)
            throw std::runtime_error ("parameter " + name + " does not accept " + text);
        applyValue (id, value);
    }
    for (const auto& [name, text] : options.normalised)
        applyValue (findParameter (controller.p, name), std::stod (text));
    for (const auto& [name, text] : options.controllerOnly)
        controller->setParamNormalized (findParameter (controller.p, name), std::stod (text));

    // Printed after states, presets and values have been applied, so the output shows their effect
    // and not just the defaults.
    if (options.info && controller)
        printParameters (*controller.p);

    if (! options.in.empty())
    {
        const auto input = readAudio (options.in, options.inChannels, options.rate);
        // A mismatch is refused here because the block loop copies one input channel into each bus
        // channel.
        if (static_cast<int> (input.channels.size()) != options.inChannels)
            throw std::runtime_error (options.in + " has " + std::to_string (input.channels.size()) + " channels, the layout wants "
                                      + std::to_string (options.inChannels));

        // Layout, sample size and processing setup must be settled while the component is
        // inactive, since VST3 allows these changes only before setActive.
        auto inArr = arrangementFor (options.inChannels);
        auto outArr = arrangementFor (options.outChannels);
        if (processor->setBusArrangements (&inArr, 1, &outArr, 1) != kResultTrue)
            throw std::runtime_error ("the plug-in refuses the layout " + std::to_string (options.inChannels) + "-"
                                      + std::to_string (options.outChannels));
        if (processor->canProcessSampleSize (Vst::kSample32) != kResultTrue)
            throw std::runtime_error ("the plug-in cannot process 32-bit samples");

        Vst::ProcessSetup setup {};
        setup.processMode = options.offline ? Vst::kOffline : Vst::kRealtime;
        setup.symbolicSampleSize = Vst::kSample32;
        // An upper limit: the last block may be shorter, but none is longer.
        setup.maxSamplesPerBlock = options.block;
        setup.sampleRate = input.sampleRate;
        if (processor->setupProcessing (setup) != kResultOk)
            throw std::runtime_error ("setupProcessing failed");

        // VST3 buses start out inactive, so the main input and output are switched on before the
        // component is activated.
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        if (component->setActive (true) != kResultOk)
            throw std::runtime_error ("setActive failed");
        processor->setProcessing (true);

        Audio output;
        output.sampleRate = input.sampleRate;
        // The output is exactly as long as the input, as no further blocks are run once the input
        // ends.
        output.channels.assign (static_cast<size_t> (options.outChannels), std::vector<float> (input.numFrames()));

        std::vector<std::vector<float>> inBlock (input.channels.size(), std::vector<float> (static_cast<size_t> (options.block)));
        std::vector<std::vector<float>> outBlock (output.channels.size(), std::vector<float> (static_cast<size_t> (options.block)));
        // These point into inBlock and outBlock, which must not be resized from here on, because
        // the bus structures keep the pointers for the whole run.
        std::vector<float*> inPtrs, outPtrs;
        for (auto& c : inBlock)  inPtrs.push_back (c.data());
        for (auto& c : outBlock) outPtrs.push_back (c.data());

        Vst::AudioBusBuffers inBus, outBus;
        inBus.numChannels = options.inChannels;
        inBus.channelBuffers32 = inPtrs.data();
        outBus.numChannels = options.outChannels;
        outBus.channelBuffers32 = outPtrs.data();

        ParameterChanges outputChanges, blockChanges;
        const size_t frames = input.numFrames();
        // With 1200 frames and a block size of 512 the blocks start at 0, 512 and 1024 and hold
        // 512, 512 and 176 frames. An empty input skips the loop altogether.
        for (size_t start = 0; start < frames; start += static_cast<size_t> (options.block))
        {
            const size_t blockIndex = start / static_cast<size_t> (options.block);
            // An unset presetAt equals no index. The preset is applied between two process calls,
            // with the component still active.
            if (! options.presetIn.empty() && options.presetAt == blockIndex)
                applyPreset();
            // The first block carries the values from --set and --setn, and a --change-at for
            // block 0 is added to the same list. Later blocks pass null unless a change is due.
            auto* changes = start == 0 ? &firstBlockChanges : nullptr;
            for (const auto& change : options.blockChanges)
            {
                if (change.block != blockIndex)
                    continue;
                // Runs at most once per block, at its first change, so old entries are cleared
                // while several changes for one block stay together.
                if (changes == nullptr)
                {
                    blockChanges.clear();
                    changes = &blockChanges;
                }
                int32 index = 0;
                if (auto* queue = changes->addParameterData (findParameter (controller.p, change.parameter), index))
                    queue->addPoint (0, std::stod (change.value), index);
            }

            const auto n = std::min (static_cast<size_t> (options.block), frames - start);
            // A short last block leaves old samples behind the first n, which numSamples tells the
            // plug-in to ignore.
            for (size_t c = 0; c < inBlock.size(); ++c)
                std::copy_n (input.channels[c].begin() + static_cast<std::ptrdiff_t> (start), n, inBlock[c].begin());

            Vst::ProcessData data;
            data.processMode = setup.processMode;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = static_cast<int32> (n);
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            data.inputParameterChanges = changes;
            data.outputParameterChanges = &outputChanges;
            // Emptied before every call, so the plug-in's reported changes do not pile up over the
            // run.
            outputChanges.clear();

            if (processor->process (data) != kResultOk)
                throw std::runtime_error ("process failed at frame " + std::to_string (start));

            for (size_t c = 0; c < outBlock.size(); ++c)
                std::copy_n (outBlock[c].begin(), n, output.channels[c].begin() + static_cast<std::ptrdiff_t> (start));
        }

        // Undoes the start in reverse order: processing stops before the component is deactivated.
        processor->setProcessing (false);
        component->setActive (false);
        writeAudio (options.out, output);
        // Goes to stderr so that stdout holds only the lines of --info.
        std::cerr << "vst3probe: processed " << frames << " frames at " << input.sampleRate << " Hz\n";
    }

    if (! options.stateOut.empty() || ! options.presetOut.empty())
    {
        // Read after processing, so it includes changes made during the run. One getState call
        // serves both the raw state file and the preset's component chunk.
        MemoryStream stream;
        if (component->getState (&stream) != kResultOk)
            throw std::runtime_error ("getState failed");
        if (! options.stateOut.empty())
            writeBytes (options.stateOut, stream.data());

        if (! options.presetOut.empty())
        {
            PresetFile preset;
            preset.classId = cidString (componentClass->toTUID());
            preset.component = stream.data();
            // The controller's chunk only when it keeps a state of its own.
            MemoryStream controllerStream;
            // The chain stops at the first false part, so getState is not called without a
            // controller. An empty state counts as none, and encodePresetFile then leaves the
            // "Cont" chunk out.
            preset.hasController = controller && controller->getState (&controllerStream) == kResultOk
                                   && ! controllerStream.data().empty();
            preset.controller = controllerStream.data();
            writeBytes (options.presetOut, encodePresetFile (preset));
        }
    }

    // The halves are separated before either is terminated, so neither holds a connection to a
    // terminated peer. The references themselves are released when the Ref objects go out of
    // scope.
    if (componentPoint && controllerPoint)
    {
        componentPoint->disconnect (controllerPoint.p);
        controllerPoint->disconnect (componentPoint.p);
    }
    if (controller)
        controller->terminate();
    component->terminate();
    return 0;
}

} // namespace

// Returns 0 on success, 2 with the usage text for a bad command line and 1 for a failure during
// the run. "--block abc" gives 2, but "--setn Gain=abc" gives 1, because run is what converts that
// number.
int main (int argc, char** argv)
{
    Options options;
    try
    {
        options = parseOptions (argc, argv);
    }
    catch (const std::exception& e)
    {
        std::cerr << "vst3probe: " << e.what() << "\n" << usage;
        return 2;
    }

    try
    {
        return run (options);
    }
    catch (const std::exception& e)
    {
        std::cerr << "vst3probe: " << e.what() << "\n";
        return 1;
    }
}
