// The LV2's entry points. JUCE's wrapper (compiled under other names, see
// cmake/Lv2.cmake) gives an instance only to a host that offers bounded blocks
// and a maximum block length as a number of its own width, and prepares the
// processor for whatever that maximum is. Audacity 3.2 writes its block lengths
// as 8-byte atom:Int options and announces up to 1,048,576 frames. This entry
// reads the maximum whatever its width, prepares for at most kMaxPrepared
// frames, and runs a longer block in slices of the prepared length; a host that
// offers no maximum or no bounded blocks (lv2file, ffmpeg) gets the wrapper an
// offer with both. A host whose offer the wrapper reads and whose maximum is
// within that gets the wrapper untouched.
//
// The wrapper's parameters are patch properties, which hosts such as Audacity
// neither show nor keep: they keep control ports. So each parameter is also a
// control input port, after the wrapper's ports. A port's value that changes,
// or that a new instance is given, reaches the wrapper as the patch:Set a host
// would send, at the start of the block. A restored state does not undo
// itself through ports the host kept (see saveState).

#include "plugin/lv2/Lv2Entry.h"

#include "parameters/ParameterCatalogue.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace gallivant::lv2
{
namespace
{
// What a block costs the processor grows with the prepared length; hosts that
// offer no more than this (Ardour, jalv, JACK's periods) keep their own.
constexpr uint32_t kMaxPrepared = 8192;

// The wrapper numbers the stereo input and output audio ports first, then the
// event input and output (its PortIndices).
constexpr uint32_t kAudioPorts = 4;
constexpr uint32_t kEventsIn = 4;
constexpr uint32_t kEventsOut = 5;
constexpr uint32_t kPortSlots = 16;

// Room for the parameter changes the wrapper reports in the slices after the first.
constexpr size_t kEventScratchBytes = 16384;

// Room for the host's events of a block with the control ports' changes in front.
constexpr size_t kControlEventBytes = 65536;

constexpr int kControls = quillwort::kNumParameters;
} // namespace

struct Instance
{
    const LV2_Descriptor* module = nullptr;
    LV2_Handle inner = nullptr;
    void* processor = nullptr;
    uint32_t prepared = 0;
    std::array<void*, kPortSlots> connected {};
    LV2_Atom_Sequence emptyEvents {};
    std::vector<uint64_t> eventScratch; // 8-byte aligned, as atoms are
    std::vector<uint64_t> discardedEvents; // the wrapper's output when the host connects none

    std::array<const float*, kControls> controls {};
    std::array<float, kControls> applied {}; // NaN: not yet given to the wrapper
    std::atomic<bool> adoptControls { false };
    std::array<LV2_URID, kControls> properties {};
    LV2_URID patchSet = 0, patchProperty = 0, patchValue = 0;
    LV2_URID controlsKey = 0, atomVector = 0, atomFloat = 0;
    LV2_Atom_Forge forge {};
    std::vector<uint64_t> controlEvents;
};

LV2_Handle wrapperHandle (const Instance& instance) { return instance.inner; }
void* processorOf (const Instance& instance) { return instance.processor; }

namespace
{
const LV2_Descriptor* module()
{
    static const LV2_Descriptor* descriptor = gallivant_lv2_module_descriptor (0);
    return descriptor;
}

const void* featureData (const LV2_Feature* const* features, const char* uri, bool* present = nullptr)
{
    for (auto* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
        {
            if (present != nullptr)
                *present = true;
            return (*f)->data;
        }
    return nullptr;
}

// The maximum as a host may write it: atom:Int or atom:Long of 4 or 8 bytes,
// atom:Float or atom:Double. 0 when there is none or it is not positive.
int64_t readLength (const LV2_Options_Option& option, const LV2_URID_Map& map)
{
    const auto is = [&] (const char* uri) { return option.type == map.map (map.handle, uri); };
    if (option.value == nullptr)
        return 0;
    int64_t value = 0;
    if ((is (LV2_ATOM__Int) || is (LV2_ATOM__Long)) && (option.size == 4 || option.size == 8))
    {
        if (option.size == 4)
        {
            int32_t narrow;
            std::memcpy (&narrow, option.value, 4);
            value = narrow;
        }
        else
            std::memcpy (&value, option.value, 8);
    }
    else if (is (LV2_ATOM__Float) && option.size == sizeof (float))
    {
        float f;
        std::memcpy (&f, option.value, sizeof f);
        value = f >= 1.0f && f < 1.0e12f ? static_cast<int64_t> (f) : 0;
    }
    else if (is (LV2_ATOM__Double) && option.size == sizeof (double))
    {
        double d;
        std::memcpy (&d, option.value, sizeof d);
        value = d >= 1.0 && d < 1.0e12 ? static_cast<int64_t> (d) : 0;
    }
    return std::max<int64_t> (value, 0);
}

// Whether the wrapper reads this maximum itself: the width its type has.
bool wrapperReads (const LV2_Options_Option& option, const LV2_URID_Map& map)
{
    const auto is = [&] (const char* uri) { return option.type == map.map (map.handle, uri); };
    return (is (LV2_ATOM__Int) && option.size == 4) || (is (LV2_ATOM__Long) && option.size == 8)
        || (is (LV2_ATOM__Float) && option.size == 4) || (is (LV2_ATOM__Double) && option.size == 8);
}

// What the wrapper's port is connected to: the host's buffer, or for an event
// port the host leaves unconnected (GStreamer connects none), an empty input or
// an output nobody reads, which the wrapper dereferences either way.
void* wrapperPort (Instance& self, uint32_t port)
{
    if (self.connected[port] != nullptr || (port != kEventsIn && port != kEventsOut))
        return self.connected[port];
    if (port == kEventsIn)
        return &self.emptyEvents;
    auto* discarded = reinterpret_cast<LV2_Atom_Sequence*> (self.discardedEvents.data());
    discarded->atom.size = static_cast<uint32_t> (kEventScratchBytes - sizeof (LV2_Atom)); // its capacity, each time
    return discarded;
}

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map));
    if (map == nullptr)
        return nullptr;

    bool bounded = false;
    featureData (features, LV2_BUF_SIZE__boundedBlockLength, &bounded);
    const auto* options = static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options));
    const LV2_URID maxKey = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);

    // The first maximum, as the wrapper finds it.
    const LV2_Options_Option* offered = nullptr;
    for (auto* o = options; o != nullptr && offered == nullptr && (o->key != 0 || o->value != nullptr); ++o)
        if (o->key == maxKey)
            offered = o;

    const int64_t announced = offered != nullptr ? readLength (*offered, *map) : 0;
    const bool asOffered = bounded && offered != nullptr && wrapperReads (*offered, *map) && announced > 0
                        && announced <= kMaxPrepared;

    auto* self = new (std::nothrow) Instance;
    if (self == nullptr)
        return nullptr;
    self->module = module();
    self->emptyEvents.atom = { sizeof (LV2_Atom_Sequence_Body), map->map (map->handle, LV2_ATOM__Sequence) };
    self->eventScratch.resize (kEventScratchBytes / sizeof (uint64_t));
    self->discardedEvents.resize (kEventScratchBytes / sizeof (uint64_t));
    self->controlEvents.resize (kControlEventBytes / sizeof (uint64_t));
    self->applied.fill (std::numeric_limits<float>::quiet_NaN());
    lv2_atom_forge_init (&self->forge, const_cast<LV2_URID_Map*> (map));
    self->patchSet = map->map (map->handle, LV2_PATCH__Set);
    self->patchProperty = map->map (map->handle, LV2_PATCH__property);
    self->patchValue = map->map (map->handle, LV2_PATCH__value);
    self->controlsKey = map->map (map->handle, (std::string (self->module->URI) + ":ControlPortValues").c_str());
    self->atomVector = map->map (map->handle, LV2_ATOM__Vector);
    self->atomFloat = map->map (map->handle, LV2_ATOM__Float);
    for (int row = 0; row < kControls; ++row)
    {
        // The property the wrapper gives the parameter: the plug-in's URI, a colon, its identifier.
        const std::string property = std::string (self->module->URI) + ":" + quillwort::kParameterCatalogue[row].identifier;
        self->properties[static_cast<size_t> (row)] = map->map (map->handle, property.c_str());
    }

    if (asOffered)
    {
        self->prepared = static_cast<uint32_t> (announced);
        self->inner = self->module->instantiate (self->module, rate, bundle, features);
    }
    else
    {
        // The host's own options with the maximum as a 4-byte atom:Int, and bounded
        // blocks: every run is sliced to the prepared length below.
        const int32_t length = static_cast<int32_t> (announced > 0 ? std::min<int64_t> (announced, kMaxPrepared) : kMaxPrepared);
        std::vector<LV2_Options_Option> ours;
        for (auto* o = options; o != nullptr && (o->key != 0 || o->value != nullptr); ++o)
            if (o->key != maxKey)
                ours.push_back (*o);
        ours.push_back ({ LV2_OPTIONS_INSTANCE, 0, maxKey, sizeof length, map->map (map->handle, LV2_ATOM__Int), &length });
        ours.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

        const LV2_Feature optionsFeature { LV2_OPTIONS__options, ours.data() };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        std::vector<const LV2_Feature*> withOurs;
        for (auto* f = features; f != nullptr && *f != nullptr; ++f)
            if (std::strcmp ((*f)->URI, LV2_OPTIONS__options) != 0)
                withOurs.push_back (*f);
        withOurs.push_back (&optionsFeature);
        if (! bounded)
            withOurs.push_back (&boundedFeature);
        withOurs.push_back (nullptr);

        self->prepared = static_cast<uint32_t> (length);
        self->inner = self->module->instantiate (self->module, rate, bundle, withOurs.data());
    }

    if (self->inner == nullptr)
    {
        delete self;
        return nullptr;
    }
    self->processor = processorMadeOnThisThread();
    for (const auto port : { kEventsIn, kEventsOut })
        self->module->connect_port (self->inner, port, wrapperPort (*self, port));
    return self;
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto* self = static_cast<Instance*> (handle);
    if (port >= kFirstControlPort && port < kFirstControlPort + kControls)
    {
        self->controls[port - kFirstControlPort] = static_cast<const float*> (data);
        return;
    }
    if (port < kPortSlots)
    {
        self->connected[port] = data;
        data = wrapperPort (*self, port);
    }
    self->module->connect_port (self->inner, port, data);
}

void activate (LV2_Handle handle)
{
    auto* self = static_cast<Instance*> (handle);
    if (self->module->activate != nullptr)
        self->module->activate (self->inner);
}

void deactivate (LV2_Handle handle)
{
    auto* self = static_cast<Instance*> (handle);
    if (self->module->deactivate != nullptr)
        self->module->deactivate (self->inner);
}

// Appends the events of a slice to the host's output, at the slice's offset, as
// far as the host's buffer has room.
void appendEvents (LV2_Atom_Sequence& to, uint32_t capacity, const LV2_Atom_Sequence& from, uint32_t offset)
{
    for (auto* event = lv2_atom_sequence_begin (&from.body); ! lv2_atom_sequence_is_end (&from.body, from.atom.size, event);
         event = lv2_atom_sequence_next (event))
    {
        const uint32_t bytes = lv2_atom_pad_size (static_cast<uint32_t> (sizeof (LV2_Atom_Event)) + event->body.size);
        if (sizeof (LV2_Atom) + to.atom.size + bytes > capacity)
            return;
        auto* end = reinterpret_cast<char*> (&to.body) + to.atom.size;
        std::memcpy (end, event, sizeof (LV2_Atom_Event) + event->body.size);
        reinterpret_cast<LV2_Atom_Event*> (end)->time.frames += offset;
        to.atom.size += bytes;
    }
}

// A block longer than the prepared length: the wrapper sees slices of that
// length with the audio ports moved along. The host's events go with the first
// slice, where the wrapper applies all of a block's events anyway; what the
// wrapper reports in later slices is added to the host's output after the first
// slice's. Nothing here allocates.
void runSliced (Instance& self, uint32_t frames)
{
    auto* hostEventsOut = static_cast<LV2_Atom_Sequence*> (self.connected[kEventsOut]);
    const uint32_t hostCapacity = hostEventsOut != nullptr ? hostEventsOut->atom.size : 0;
    auto* scratch = reinterpret_cast<LV2_Atom_Sequence*> (self.eventScratch.data());

    for (uint32_t done = 0; done < frames;)
    {
        const uint32_t slice = std::min (self.prepared, frames - done);
        for (uint32_t port = 0; port < kAudioPorts; ++port)
            if (self.connected[port] != nullptr)
                self.module->connect_port (self.inner, port, static_cast<float*> (self.connected[port]) + done);
        if (done > 0)
        {
            self.module->connect_port (self.inner, kEventsIn, &self.emptyEvents);
            scratch->atom.size = static_cast<uint32_t> (kEventScratchBytes - sizeof (LV2_Atom));
            self.module->connect_port (self.inner, kEventsOut, scratch);
        }
        self.module->run (self.inner, slice);
        if (done > 0 && hostEventsOut != nullptr)
            appendEvents (*hostEventsOut, hostCapacity, *scratch, done);
        done += slice;
    }

    for (uint32_t port = 0; port <= kEventsOut; ++port)
        self.module->connect_port (self.inner, port, wrapperPort (self, port));
}

// Calls apply (row, value) for each connected control port whose value is not
// the one last taken, and takes it. After a restore that recorded no port values,
// the ports are taken as they stand, without applying anything.
template <typename Apply>
void takeChangedPorts (Instance& self, Apply&& apply)
{
    const bool adopt = self.adoptControls.exchange (false);
    for (size_t row = 0; row < self.controls.size(); ++row)
    {
        if (self.controls[row] == nullptr)
            continue;
        const float value = *self.controls[row];
        if (! std::isfinite (value) || value == self.applied[row])
            continue;
        if (! adopt)
            apply (static_cast<int> (row), value);
        self.applied[row] = value;
    }
}

// The control ports whose values changed since the wrapper was last given them,
// as patch:Set events at frame 0 in front of the host's events, in the buffer
// the wrapper's event input is then connected to. False when nothing changed.
// Nothing here allocates.
bool takeControls (Instance& self)
{
    auto& forge = self.forge;
    bool changed = false;
    LV2_Atom_Forge_Frame sequence;
    takeChangedPorts (self, [&] (int row, float value) {
        if (! changed)
        {
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (self.controlEvents.data()), kControlEventBytes);
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);
            changed = true;
        }
        const auto& entry = quillwort::kParameterCatalogue[row];
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, self.patchSet);
        lv2_atom_forge_key (&forge, self.patchProperty);
        lv2_atom_forge_urid (&forge, self.properties[static_cast<size_t> (row)]);
        lv2_atom_forge_key (&forge, self.patchValue);
        lv2_atom_forge_float (&forge, std::clamp (value, entry.minimum, entry.maximum));
        lv2_atom_forge_pop (&forge, &object);
    });
    if (! changed)
        return false;

    if (const auto* host = static_cast<const LV2_Atom_Sequence*> (self.connected[kEventsIn]))
    {
        LV2_ATOM_SEQUENCE_FOREACH (host, event)
        {
            if (lv2_atom_forge_frame_time (&forge, event->time.frames) == 0
                || lv2_atom_forge_write (&forge, &event->body, static_cast<uint32_t> (sizeof (LV2_Atom)) + event->body.size) == 0)
                break;
        }
    }
    lv2_atom_forge_pop (&forge, &sequence);
    self.module->connect_port (self.inner, kEventsIn, self.controlEvents.data());
    return true;
}

void run (LV2_Handle handle, uint32_t frames)
{
    auto& self = *static_cast<Instance*> (handle);
    if (self.connected[kEventsOut] == nullptr)
        self.module->connect_port (self.inner, kEventsOut, wrapperPort (self, kEventsOut));
    const bool controlsGiven = takeControls (self);
    if (frames <= self.prepared)
        self.module->run (self.inner, frames);
    else
        runSliced (self, frames);
    if (controlsGiven)
        self.module->connect_port (self.inner, kEventsIn, wrapperPort (self, kEventsIn));
}

void cleanup (LV2_Handle handle)
{
    auto* self = static_cast<Instance*> (handle);
    self->module->cleanup (self->inner);
    delete self;
}

// The state interface takes the wrapper's own instance. A state also holds the
// control ports' values its parameters already follow: restored, a port that
// still holds its value changes nothing, and a port the host moves after the
// restore (a host that rebuilds the instance for a new sample rate restores
// before it plays) is applied. A port value not yet applied is applied before
// the state is written. A state without those values (one written before the
// ports existed) takes the ports as they stand at the next run: what the host
// kept from before must not undo it.
struct StoredControls
{
    LV2_Atom_Vector_Body body;
    std::array<float, kControls> values;
};

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                            const LV2_Feature* const* features)
{
    auto* self = static_cast<Instance*> (handle);
    takeChangedPorts (*self, [self] (int row, float value) { writeParameter (self->processor, row, value); });

    const auto* inner = static_cast<const LV2_State_Interface*> (self->module->extension_data (LV2_STATE__interface));
    const auto status = inner->save (self->inner, store, state, flags, features);

    StoredControls stored {};
    stored.body = { sizeof (float), self->atomFloat };
    for (size_t row = 0; row < stored.values.size(); ++row)
        stored.values[row] = std::isfinite (self->applied[row]) ? self->applied[row]
                                                                 : quillwort::kParameterCatalogue[row].defaultValue;
    store (state, self->controlsKey, &stored, sizeof stored, self->atomVector, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    return status;
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags,
                               const LV2_Feature* const* features)
{
    auto* self = static_cast<Instance*> (handle);
    const auto* inner = static_cast<const LV2_State_Interface*> (self->module->extension_data (LV2_STATE__interface));
    const auto status = inner->restore (self->inner, retrieve, state, flags, features);
    if (status != LV2_STATE_SUCCESS)
        return status;

    size_t size = 0;
    uint32_t type = 0, valueFlags = 0;
    const void* data = retrieve (state, self->controlsKey, &size, &type, &valueFlags);
    StoredControls stored {};
    bool readable = data != nullptr && type == self->atomVector && size == sizeof stored;
    if (readable)
    {
        std::memcpy (&stored, data, sizeof stored);
        readable = stored.body.child_size == sizeof (float) && stored.body.child_type == self->atomFloat
                && std::all_of (stored.values.begin(), stored.values.end(), [] (float v) { return std::isfinite (v); });
    }
    if (readable)
    {
        std::copy (stored.values.begin(), stored.values.end(), self->applied.begin());
        self->adoptControls = false;
    }
    else
        self->adoptControls = true;
    return status;
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state { saveState, restoreState };
    const void* found = module()->extension_data (uri);
    if (found != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;
    return found;
}

} // namespace
} // namespace gallivant::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    using namespace gallivant::lv2;
    if (index != 0 || module() == nullptr)
        return nullptr;
    static const LV2_Descriptor descriptor { module()->URI, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData };
    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    using namespace gallivant::lv2;
    const auto* editor = editorDescriptor();
    if (editor == nullptr)
        return nullptr;
    if (index == 0)
        return editor;
   #if defined(__linux__)
    if (index == 1)
        return gtkEditorDescriptor (editor->URI);
   #endif
    return nullptr;
}
