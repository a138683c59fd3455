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

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

extern "C" const LV2_Descriptor* gallivant_lv2_module_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* gallivant_lv2_module_ui_descriptor (uint32_t index);
#if defined(__linux__)
const LV2UI_Descriptor* gallivantGtkUiDescriptor (const char* editorUri); // Lv2GtkUi.cpp
#endif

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

struct Instance
{
    const LV2_Descriptor* module = nullptr;
    LV2_Handle inner = nullptr;
    uint32_t prepared = 0;
    std::array<void*, kPortSlots> connected {};
    LV2_Atom_Sequence emptyEvents {};
    std::vector<uint64_t> eventScratch; // 8-byte aligned, as atoms are
};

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
    return self;
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto* self = static_cast<Instance*> (handle);
    if (port < kPortSlots)
        self->connected[port] = data;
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
        self.module->connect_port (self.inner, port, self.connected[port]);
}

void run (LV2_Handle handle, uint32_t frames)
{
    auto& self = *static_cast<Instance*> (handle);
    if (frames <= self.prepared)
        self.module->run (self.inner, frames);
    else
        runSliced (self, frames);
}

void cleanup (LV2_Handle handle)
{
    auto* self = static_cast<Instance*> (handle);
    self->module->cleanup (self->inner);
    delete self;
}

// The state interface and the editor take the wrapper's own instance.
LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                            const LV2_Feature* const* features)
{
    auto* self = static_cast<Instance*> (handle);
    const auto* inner = static_cast<const LV2_State_Interface*> (self->module->extension_data (LV2_STATE__interface));
    return inner->save (self->inner, store, state, flags, features);
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags,
                               const LV2_Feature* const* features)
{
    auto* self = static_cast<Instance*> (handle);
    const auto* inner = static_cast<const LV2_State_Interface*> (self->module->extension_data (LV2_STATE__interface));
    return inner->restore (self->inner, retrieve, state, flags, features);
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state { saveState, restoreState };
    const void* found = module()->extension_data (uri);
    if (found != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;
    return found;
}

const LV2UI_Descriptor* moduleUi()
{
    static const LV2UI_Descriptor* descriptor = gallivant_lv2_module_ui_descriptor (0);
    return descriptor;
}

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundle, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    std::vector<LV2_Feature> copies;
    for (auto* f = features; f != nullptr && *f != nullptr; ++f)
    {
        copies.push_back (**f);
        if (std::strcmp (f[0]->URI, LV2_INSTANCE_ACCESS_URI) == 0 && f[0]->data != nullptr)
            copies.back().data = static_cast<Instance*> (f[0]->data)->inner;
    }
    std::vector<const LV2_Feature*> pointers;
    for (auto& copy : copies)
        pointers.push_back (&copy);
    pointers.push_back (nullptr);
    return moduleUi()->instantiate (moduleUi(), pluginUri, bundle, write, controller, widget, pointers.data());
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0 || module() == nullptr)
        return nullptr;
    static const LV2_Descriptor descriptor { module()->URI, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData };
    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    if (moduleUi() == nullptr)
        return nullptr;
    static const LV2UI_Descriptor descriptor { moduleUi()->URI, instantiateUi, moduleUi()->cleanup, moduleUi()->port_event,
                                               moduleUi()->extension_data };
    if (index == 0)
        return &descriptor;
   #if defined(__linux__)
    if (index == 1)
        return gallivantGtkUiDescriptor (descriptor.URI);
   #endif
    return nullptr;
}
