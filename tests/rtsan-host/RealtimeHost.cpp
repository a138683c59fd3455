// A host built with clang's realtime sanitizer. It loads the built VST3 the way
// a DAW does and calls the wrapper's process() from a [[clang::nonblocking]]
// function, with parameter changes, in every layout the plug-in accepts. Any
// allocation, lock or system call inside process() (the wrapper's or the
// processor's) is reported by the sanitizer; check_reports.py reads the
// reports and compares them with what this JUCE release is known to do.
//
// usage: gallivant-rtsan-host PLUGIN.vst3 [--expected]
//   --expected  print this build's expected reports, one a line, and exit
#include "HostObjects.h"
#include "Module.h"
#include "WrapperExpectations.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if ! defined(__has_feature) || ! __has_feature(realtime_sanitizer)
 #error "build this host with clang and -fsanitize=realtime"
#endif

using namespace Steinberg;

namespace
{
// The host's own side of process() must not allocate either, so the parameter
// queues have fixed room, filled before the realtime call.
class FixedQueue final : public Vst::IParamValueQueue
{
public:
    // The old points stay in the array; setting count to 0 is enough to hide them, since getPoint
    // refuses every index from count upwards.
    void reset (Vst::ParamID newId)
    {
        id = newId;
        count = 0;
    }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return count; }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= count)
            return kInvalidArgument;
        offset = points[static_cast<size_t> (index)].first;
        value = points[static_cast<size_t> (index)].second;
        return kResultOk;
    }
    // A full queue answers kResultFalse and leaves index alone instead of growing, because growing
    // would allocate inside the realtime call when the plug-in is the one adding points.
    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
    {
        if (count == static_cast<int32> (points.size()))
            return kResultFalse;
        points[static_cast<size_t> (count)] = { offset, value };
        index = count++;
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override { return vst3probe::answerQuery (this, iid, obj); }
    VST3PROBE_UNKNOWN_METHODS

private:
    Vst::ParamID id = 0;
    int32 count = 0;
    // Eight is exactly what run() can need: four draws per block may all hit the same parameter,
    // and each adds at most two points.
    std::array<std::pair<int32, Vst::ParamValue>, 8> points {};
};

class FixedChanges final : public Vst::IParameterChanges
{
public:
    // Only the number of queues in use is reset. A queue loses its old points when
    // addParameterData hands its slot out again.
    void clear() { count = 0; }

    int32 PLUGIN_API getParameterCount() override { return count; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < count ? &queues[static_cast<size_t> (index)] : nullptr;
    }
    // A parameter has at most one queue per block. Asking again for an identifier already present
    // returns the same queue, so its points collect in one place, and a new identifier takes the
    // next free slot. With all 32 slots taken the answer is null.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        for (int32 i = 0; i < count; ++i)
            if (queues[static_cast<size_t> (i)].getParameterId() == id)
            {
                index = i;
                return &queues[static_cast<size_t> (i)];
            }
        if (count == static_cast<int32> (queues.size()))
            return nullptr;
        index = count;
        // The slot may still hold the identifier and points of an earlier block, so it is reset
        // before it is handed out.
        queues[static_cast<size_t> (count)].reset (id);
        return &queues[static_cast<size_t> (count++)];
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override { return vst3probe::answerQuery (this, iid, obj); }
    VST3PROBE_UNKNOWN_METHODS

private:
    int32 count = 0;
    std::array<FixedQueue, 32> queues {};
};

// As usual with queryInterface, a successful result carries a reference that the caller has to
// release, which run() does at its end. A null object or an unsupported interface gives null.
template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (Interface::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

// Exiting here does not unwind run(), so its local objects are not destroyed and the plug-in is
// not shut down in order. Being noreturn, it lets the code after a failed check rely on the
// checked pointer.
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "rtsan-host: %s\n", what);
    std::exit (1);
}

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
// The plug-in is compiled without the sanitizer, so its code carries no
// attribute; the realtime context entered here covers everything it calls.
tresult processInRealtime (Vst::IAudioProcessor& processor, Vst::ProcessData& data) [[clang::nonblocking]]
{
    // The realtime context lasts for this call alone, so the sine, the random numbers and the
    // filling of the queues in run() stay outside it.
    return processor.process (data);
}

// Proves the sanitizer is on and reporting: check_reports.py requires this one.
volatile void* selfCheckBlock = nullptr;
void allocateInRealtime() [[clang::nonblocking]]
{
    // The address is kept in a global so that run() can free the block after this function has
    // returned; freeing it in here would be a second violation.
    selfCheckBlock = std::malloc (64);
}
#pragma clang diagnostic pop

struct Layout
{
    int inputs, outputs;
};

// Works in the order a VST3 host has to follow: create and initialise the component, then the
// controller, connect the two, then set up, activate and process each layout, and take everything
// down again. It returns 0 only if every step succeeded; a failed check leaves the program through
// fail().
int run (const char* bundle)
{
    // This causes a report on purpose. The sanitizer stops the program at its first report unless
    // its options tell it to continue, so the rest of the run depends on that setting.
    allocateInRealtime();
    std::free (const_cast<void*> (selfCheckBlock));

    // Locals are destroyed in reverse order, so the module declared first is still loaded while
    // the host objects after it go away.
    vst3probe::Module module (bundle);
    IPluginFactory& factory = *module.factory();
    vst3probe::HostApplication host;
    vst3probe::ComponentHandler handler;

    TUID componentClass {};
    bool found = false;
    // The search ends at the first class in the audio effect category; a factory may list others,
    // such as the edit controller, in categories of their own.
    for (int32 i = 0; i < factory.countClasses() && ! found; ++i)
    {
        PClassInfo info {};
        if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy (componentClass, info.cid, sizeof (TUID));
            found = true;
        }
    }
    if (! found)
        fail ("the factory has no audio module class");

    Vst::IComponent* component = nullptr;
    if (factory.createInstance (componentClass, Vst::IComponent::iid, reinterpret_cast<void**> (&component)) != kResultOk || component == nullptr)
        fail ("cannot create the audio component");
    if (component->initialize (&host) != kResultOk)
        fail ("the component failed to initialise");
    auto* processor = queryFrom<Vst::IAudioProcessor> (component);
    if (processor == nullptr)
        fail ("no audio processor interface");

    Vst::IEditController* controller = nullptr;
    TUID controllerClass {};
    // The order of the conditions matters: the class identifier must be known before the
    // controller can be created, and the pointer must be tested before it is initialised.
    if (component->getControllerClassId (controllerClass) != kResultOk
        || factory.createInstance (controllerClass, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
        || controller == nullptr || controller->initialize (&host) != kResultOk)
        fail ("cannot create the edit controller");
    controller->setComponentHandler (&handler);
    auto* componentPoint = queryFrom<Vst::IConnectionPoint> (component);
    auto* controllerPoint = queryFrom<Vst::IConnectionPoint> (controller);
    // Each side has to be told about its partner, hence two calls. The teardown tests the same
    // condition, so only what was connected is disconnected.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }

    std::vector<Vst::ParamID> parameters;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        // Read-only parameters are the plug-in's to change and not the host's, so they are left
        // out. The order of the controller is kept, and the code below takes the last entry for
        // the bypass.
        if (controller->getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kIsReadOnly) == 0)
            parameters.push_back (info.id);
    }
    // The check also makes the indexing further down valid, which uses size() - 1 and back().
    if (parameters.size() < 11)
        fail ("fewer parameters than the catalogue and the bypass");

    constexpr int maxBlock = 512;
    constexpr double sampleRate = 48000.0;
    std::array<std::array<float, maxBlock>, 2> inputs {}, outputs {};
    // Two pointers are always there; in a mono layout numChannels tells the plug-in to use the
    // first one only.
    std::array<float*, 2> inputPointers { inputs[0].data(), inputs[1].data() };
    std::array<float*, 2> outputPointers { outputs[0].data(), outputs[1].data() };
    FixedChanges inputChanges, outputChanges;

    const Layout layouts[] = { { 1, 1 }, { 1, 2 }, { 2, 2 } };
    // Full, tiny, odd and empty blocks; an empty one with no buses is a host's parameter flush.
    const int sizes[] = { maxBlock, 1, 17, 0, 256, maxBlock };
    // A fixed seed makes every run move the same parameters to the same values, so a report can be
    // reproduced.
    std::uint32_t random = 0x5eedu;
    auto next = [&random]
    {
        // The unsigned arithmetic wraps by definition. The upper 24 bits divided by 2 to the power
        // 24 give a value from 0 up to but not including 1, which the index calculation below
        // relies on.
        random = random * 1664525u + 1013904223u;
        return static_cast<double> (random >> 8) / static_cast<double> (1u << 24);
    };

    long blocks = 0, changes = 0;
    double energy = 0.0;
    for (const auto& layout : layouts)
    {
        Vst::SpeakerArrangement in = layout.inputs == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
        Vst::SpeakerArrangement out = layout.outputs == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
        // Bus arrangements and the processing setup may change only while the component is
        // inactive. The setActive (false) at the end of each pass restores that for the next
        // layout.
        if (processor->setBusArrangements (&in, 1, &out, 1) != kResultTrue)
            fail ("the plug-in refuses a layout it must accept");

        Vst::ProcessSetup setup {};
        setup.processMode = Vst::kRealtime;
        setup.symbolicSampleSize = Vst::kSample32;
        // This is a promise to the plug-in, which may size its buffers by it, so no entry in sizes
        // may exceed maxBlock.
        setup.maxSamplesPerBlock = maxBlock;
        setup.sampleRate = sampleRate;
        if (processor->setupProcessing (setup) != kResultOk)
            fail ("setupProcessing failed");
        // VST3 buses stay inactive until the host switches them on, and that has to happen before
        // setActive.
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        if (component->setActive (true) != kResultOk)
            fail ("setActive failed");
        processor->setProcessing (true);

        Vst::AudioBusBuffers inBus {}, outBus {};
        inBus.numChannels = layout.inputs;
        inBus.channelBuffers32 = inputPointers.data();
        outBus.numChannels = layout.outputs;
        outBus.channelBuffers32 = outputPointers.data();

        // Counts the samples of this layout so that the sine continues smoothly from one block to
        // the next, whatever their sizes.
        long sample = 0;
        // The six sizes add up to 1298 samples, so forty rounds make 240 blocks and 51920 samples
        // per layout, a little over a second at 48000 Hz.
        for (int round = 0; round < 40; ++round)
        {
            for (const int size : sizes)
            {
                for (int c = 0; c < layout.inputs; ++c)
                    for (int i = 0; i < size; ++i)
                        inputs[static_cast<size_t> (c)][static_cast<size_t> (i)] = 0.7f * static_cast<float> (std::sin (0.02 * static_cast<double> (sample + i) + c));

                // A few parameters move in every block, some more than once within it;
                // the bypass (last) is switched on now and then.
                inputChanges.clear();
                for (int k = 0; k < 4; ++k)
                {
                    // The product is cut down to an index from 0 to size() - 2, so the last entry,
                    // the bypass, is never drawn. With 11 parameters the index runs from 0 to 9.
                    const auto id = parameters[static_cast<size_t> (next() * static_cast<double> (parameters.size() - 1))];
                    int32 index = 0;
                    if (auto* queue = inputChanges.addParameterData (id, index))
                    {
                        queue->addPoint (0, next(), index);
                        // The second point sits in the middle, at sample 8 of a 17-sample block.
                        // With 1 or 0 samples the middle would be offset 0 again, so only one
                        // point is added.
                        if (size > 1)
                            queue->addPoint (size / 2, next(), index);
                        changes += size > 1 ? 2 : 1;
                    }
                }
                // Applies to rounds 7, 15, 23, 31 and 39. The full-size blocks get 1 and the
                // others 0, and these points are not included in changes.
                if (round % 8 == 7)
                {
                    int32 index = 0;
                    if (auto* queue = inputChanges.addParameterData (parameters.back(), index))
                        queue->addPoint (0, size == maxBlock ? 1.0 : 0.0, index);
                }
                // The plug-in adds its own changes to this object during process(), so it has to
                // start empty for each block.
                outputChanges.clear();

                Vst::ProcessData data {};
                data.processMode = Vst::kRealtime;
                data.symbolicSampleSize = Vst::kSample32;
                data.numSamples = size;
                // The empty block comes without buses in odd rounds and with them in even rounds,
                // so both forms are tried in every layout.
                const bool flush = size == 0 && round % 2 == 1;
                data.numInputs = flush ? 0 : 1;
                data.numOutputs = flush ? 0 : 1;
                data.inputs = flush ? nullptr : &inBus;
                data.outputs = flush ? nullptr : &outBus;
                data.inputParameterChanges = &inputChanges;
                data.outputParameterChanges = &outputChanges;

                if (processInRealtime (*processor, data) != kResultTrue)
                    fail ("process() failed");
                ++blocks;
                sample += size;
                for (int c = 0; c < layout.outputs; ++c)
                    for (int i = 0; i < size; ++i)
                        energy += static_cast<double> (outputs[static_cast<size_t> (c)][static_cast<size_t> (i)]) * outputs[static_cast<size_t> (c)][static_cast<size_t> (i)];
            }
        }

        processor->setProcessing (false);
        component->setActive (false);
    }

    // The two sides are separated before either is terminated, and the releases give back the
    // references that queryFrom obtained.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
        componentPoint->release();
        controllerPoint->release();
    }
    controller->terminate();
    controller->release();
    // This is a second interface on the component, so its reference is returned before the
    // component is terminated and released.
    processor->release();
    component->terminate();
    component->release();

    // A single NaN or infinite sample makes the whole sum non-finite, so one test at the end
    // covers all blocks. A sum of 0 means silence throughout.
    if (! std::isfinite (energy) || energy <= 0.0)
        fail ("the plug-in produced no output, so nothing was checked");
    std::printf ("rtsan-host: %ld process() calls in %zu layouts with %ld parameter points; output energy %.1f\n",
                 blocks, std::size (layouts), changes, energy);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // The plug-in path must be given in this mode too, but the bundle is not loaded.
    if (argc == 3 && std::strcmp (argv[2], "--expected") == 0)
    {
        const auto& expected = gallivant::wrapperExpectations;
        std::printf ("juce=%s\n", expected.juceRelease);
        // A null pointer and an empty text mean different things: null prints "unmeasured", while
        // an empty text prints nothing after the JUCE line.
        if (expected.vst3ProcessReports == nullptr)
        {
            std::printf ("unmeasured\n");
            return 0;
        }
        const std::string reports = expected.vst3ProcessReports;
        if (! reports.empty())
            std::printf ("%s\n", reports.c_str());
        return 0;
    }
    // Wrong usage returns 2, which a calling script can tell apart from the 1 of a failed run.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: gallivant-rtsan-host PLUGIN.vst3 [--expected]\n");
        return 2;
    }
    try
    {
        return run (argv[1]);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "rtsan-host: %s\n", e.what());
        return 1;
    }
}
