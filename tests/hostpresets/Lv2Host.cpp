/*
 * Loads LV2 bundles into a lilv world, creates a plug-in instance from them and plays the host's
 * part around it. A successful instantiate must come before running, restoring or saving, since it
 * builds the feature list and the port buffers those steps share. Control values live in one float
 * per port: presets, restored states and setControl write it, the plug-in reads it on the next
 * run, and saving reads it back. Every URI that crosses the plug-in boundary as a number goes
 * through the one table behind map, so numbers agree between instantiation, state and port data.
 */
#include "Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hostpresets
{
OfferedOption intOption (const std::string& key, int32_t value)
{
    // The value is the integer's own four bytes in native order, so the size later declared to the
    // plug-in is 4.
    OfferedOption option { key, LV2_ATOM__Int, std::vector<unsigned char> (sizeof value) };
    std::memcpy (option.value.data(), &value, sizeof value);
    return option;
}

HostOffer HostOffer::boundedBlocks (int32_t maxBlockLength)
{
    HostOffer offer;
    offer.features = { LV2_BUF_SIZE__boundedBlockLength };
    // The range runs from 1 to maxBlockLength, so a shorter last block is still within the offer.
    // The sequence size equals the buffers instantiate allocates: 8192 words of 8 bytes are 65536
    // bytes.
    offer.options = { intOption (LV2_BUF_SIZE__minBlockLength, 1), intOption (LV2_BUF_SIZE__maxBlockLength, maxBlockLength),
                      intOption (LV2_BUF_SIZE__sequenceSize, 65536) };
    return offer;
}

// Every port connected: audio to the caller's buffers, atom sequences to buffers
// of their own, control inputs at their defaults.
struct Lv2Host::Ports
{
    std::vector<uint32_t> audioIn, audioOut;
    // Indexed by port number: a control port's entry holds exactly one float, any other port's
    // entry stays empty, which is how control() tells them apart.
    std::vector<std::vector<float>> controls;
    std::vector<std::vector<uint64_t>> sequences; // 8-byte aligned, as atoms must be
    // Runs parallel to sequences: entry i here describes buffer i there.
    std::vector<std::pair<uint32_t, bool>> sequencePorts; // index, is input
    LV2_URID sequenceType = 0, chunkType = 0;
};

Lv2Host::Lv2Host (const std::vector<std::string>& bundles)
{
    world = lilv_world_new();
    for (const auto& bundle : bundles)
    {
        // lilv takes a bundle as a directory URI, which must end in a slash. A path must not be
        // empty, because back() reads its last character.
        auto path = bundle.back() == '/' ? bundle : bundle + "/";
        LilvNode* uri = lilv_new_file_uri (world, nullptr, path.c_str());
        lilv_world_load_bundle (world, uri);
        lilv_node_free (uri);
    }

    // Both callbacks get this object's address as their handle, so the object must stay where it
    // is while a plug-in holds the features.
    mapFeature = { this, [] (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<Lv2Host*> (handle)->map (uri); } };
    unmapFeature = { this, [] (LV2_URID_Unmap_Handle handle, LV2_URID urid) -> const char* {
                        auto& all = static_cast<Lv2Host*> (handle)->uris;
                        // URIDs start at 1, so URID 1 is entry 0; 0 and numbers not yet handed out
                        // give null.
                        return urid >= 1 && urid <= all.size() ? all[urid - 1].c_str() : nullptr;
                    } };
}

Lv2Host::~Lv2Host()
{
    // The instance goes before the world, which owns the plug-in description it came from. The
    // port buffers are a member and so are released only after this body, when nothing is
    // connected to them any more.
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
    lilv_world_free (world);
}

// A URI's number is its position in the table plus one: the first URI mapped gets 1, the second 2,
// and asking again gives the same number. Zero is never returned, as LV2 reserves it for no URID.
// Entries must not be removed or reordered, or numbers the plug-in already holds would change
// meaning.
LV2_URID Lv2Host::map (const std::string& uri)
{
    const auto found = std::find (uris.begin(), uris.end(), uri);
    if (found != uris.end())
        return static_cast<LV2_URID> (found - uris.begin()) + 1;
    uris.push_back (uri);
    return static_cast<LV2_URID> (uris.size());
}

const LilvPlugin* Lv2Host::findPlugin (const std::string& uri) const
{
    LilvNode* node = lilv_new_uri (world, uri.c_str());
    // The result belongs to the world, so callers don't free it and may use it only while this
    // host lives. It is null when no loaded bundle has the URI.
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
    lilv_node_free (node);
    return plugin;
}

std::map<std::string, std::string> Lv2Host::listPresets (const LilvPlugin& plugin) const
{
    std::map<std::string, std::string> result;
    LilvNode* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
    LilvNode* label = lilv_new_uri (world, LILV_NS_RDFS "label");
    LilvNodes* presets = lilv_plugin_get_related (&plugin, presetClass);
    LILV_FOREACH (nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get (presets, i);
        // A bundle's manifest may only point to the file that describes a preset, so the resource
        // is loaded before its label is looked up.
        lilv_world_load_resource (world, preset);
        LilvNode* name = lilv_world_get (world, preset, label, nullptr);
        // A preset without a label is still listed, with an empty name.
        result[lilv_node_as_uri (preset)] = name != nullptr ? lilv_node_as_string (name) : "";
        lilv_node_free (name);
    }
    lilv_nodes_free (presets);
    lilv_node_free (label);
    lilv_node_free (presetClass);
    return result;
}

bool Lv2Host::instantiate (const LilvPlugin& plugin, double sampleRate, const HostOffer& offer)
{
    featureStorage = { { LV2_URID__map, &mapFeature }, { LV2_URID__unmap, &unmapFeature } };
    for (const auto& uri : offer.features)
        featureStorage.push_back ({ uri.c_str(), nullptr });

    // The option structs below point into these strings and bytes, so the host keeps its own copy,
    // and it must not change while the plug-in can read the options.
    optionStorage = offer.options;
    options.clear();
    for (const auto& option : optionStorage)
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, map (option.key), static_cast<uint32_t> (option.value.size()),
                             map (option.type), option.value.data() });
    // A zeroed entry ends the array; the plug-in is given no count. It is pushed before
    // options.data() is taken, since growing the vector could move it.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
    if (offer.offersOptions)
        featureStorage.push_back ({ LV2_OPTIONS__options, options.data() });

    // Pointers are collected only once featureStorage has its final size, because a later
    // push_back could move the entries they point to.
    features.clear();
    for (auto& feature : featureStorage)
        features.push_back (&feature);
    features.push_back (nullptr);

    instance = lilv_plugin_instantiate (&plugin, sampleRate, features.data());
    if (instance == nullptr)
        return false;
    instancePlugin = &plugin;

    ports = std::make_unique<Ports>();
    ports->sequenceType = map (LV2_ATOM__Sequence);
    ports->chunkType = map (LV2_ATOM__Chunk);
    LilvNode* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
    LilvNode* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);

    const auto count = lilv_plugin_get_num_ports (&plugin);
    std::vector<float> defaults (count, 0.0f);
    // lilv writes NaN for a port that declares no default, which the loop below turns into 0.
    lilv_plugin_get_port_ranges_float (&plugin, nullptr, nullptr, defaults.data());
    ports->controls.resize (count);
    for (uint32_t index = 0; index < count; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (&plugin, index);
        const bool input = lilv_port_is_a (&plugin, port, inputClass);
        if (lilv_port_is_a (&plugin, port, audioClass))
            (input ? ports->audioIn : ports->audioOut).push_back (index);
        else if (lilv_port_is_a (&plugin, port, controlClass))
        {
            ports->controls[index] = { std::isnan (defaults[index]) ? 0.0f : defaults[index] };
            lilv_instance_connect_port (instance, index, ports->controls[index].data());
        }
        else if (lilv_port_is_a (&plugin, port, atomClass))
        {
            // Growing the outer vector moves the inner vectors but not their heap buffers, so
            // addresses connected for earlier ports stay valid.
            ports->sequences.emplace_back (8192);
            ports->sequencePorts.push_back ({ index, input });
            lilv_instance_connect_port (instance, index, ports->sequences.back().data());
        }
    }
    lilv_node_free (inputClass);
    lilv_node_free (atomClass);
    lilv_node_free (controlClass);
    lilv_node_free (audioClass);

    lilv_instance_activate (instance);
    return true;
}

bool Lv2Host::restorePreset (const std::string& presetUri)
{
    LilvNode* uri = lilv_new_uri (world, presetUri.c_str());
    // Brings in the preset's own data, which the state is then built from.
    lilv_world_load_resource (world, uri);
    LilvState* state = lilv_state_new_from_world (world, &mapFeature, uri);
    lilv_node_free (uri);
    return restore (state);
}

bool Lv2Host::restoreState (const std::string& turtle)
{
    return restore (lilv_state_new_from_string (world, &mapFeature, turtle.c_str()));
}

// Takes ownership of the state and frees it. True means that there was a state to apply; what the
// plug-in made of it isn't reported.
bool Lv2Host::restore (LilvState* state)
{
    if (state == nullptr)
        return false;

    // Port values a state carries go where the host keeps them.
    const auto setPort = [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
        auto& host = *static_cast<Lv2Host*> (self);
        // Values for unknown symbols, or of another type than a 4-byte atom float, are skipped
        // without failing the restore.
        if (float* control = host.control (symbol); control != nullptr && size == sizeof (float) && type == host.map (LV2_ATOM__Float))
            std::memcpy (control, value, sizeof (float));
    };
    lilv_state_restore (state, instance, setPort, this, 0, features.data());
    lilv_state_free (state);
    return true;
}

std::string Lv2Host::stateAsTurtle()
{
    const auto portValue = [] (const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void* {
        auto& host = *static_cast<Lv2Host*> (self);
        const float* control = host.control (symbol);
        if (control == nullptr)
            return nullptr;
        *size = sizeof (float);
        *type = host.map (LV2_ATOM__Float);
        return control;
    };
    // The four null arguments are directories for files belonging to a state; none is given. Port
    // values come from the host's floats through portValue, the rest from the plug-in's own save.
    LilvState* state = lilv_state_new_from_instance (instancePlugin, instance, &mapFeature, nullptr, nullptr, nullptr,
                                                     nullptr, portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                     features.data());
    if (state == nullptr)
        return {};
    char* text = lilv_state_to_string (world, &mapFeature, &unmapFeature, state, "urn:gallivant:test-state", nullptr);
    // Copied before lilv's buffer is freed; a failed serialisation gives an empty string.
    std::string turtle = text != nullptr ? text : "";
    lilv_free (text);
    lilv_state_free (state);
    return turtle;
}

float* Lv2Host::control (const char* symbol)
{
    LilvNode* name = lilv_new_string (world, symbol);
    const auto* port = instancePlugin != nullptr ? lilv_plugin_get_port_by_symbol (instancePlugin, name) : nullptr;
    lilv_node_free (name);
    if (port == nullptr)
        return nullptr;
    // This is the very float connected to the port, so a write through the returned pointer
    // reaches the plug-in without reconnecting.
    auto& control = ports->controls[lilv_port_get_index (instancePlugin, port)];
    return control.empty() ? nullptr : control.data();
}

bool Lv2Host::setControl (const std::string& symbol, float value)
{
    float* control = this->control (symbol.c_str());
    if (control == nullptr)
        return false;
    *control = value;
    return true;
}

void Lv2Host::run (float* left, float* right, uint32_t frames)
{
    // Inputs and outputs share the same two buffers, so the output overwrites the input. A plug-in
    // with a single audio input hears only the left channel.
    float* channels[] = { left, right };
    for (size_t i = 0; i < ports->audioIn.size() && i < 2; ++i)
        lilv_instance_connect_port (instance, ports->audioIn[i], channels[i]);
    for (size_t i = 0; i < ports->audioOut.size() && i < 2; ++i)
        lilv_instance_connect_port (instance, ports->audioOut[i], channels[i]);

    // Headers are rewritten before each run, because the plug-in replaces the output's header with
    // what it produced.
    for (size_t i = 0; i < ports->sequences.size(); ++i)
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (ports->sequences[i].data());
        const bool input = ports->sequencePorts[i].second;
        // An empty sequence in; the whole buffer offered for the plug-in's output.
        sequence->atom.type = input ? ports->sequenceType : ports->chunkType;
        // An atom's size leaves out its own 8-byte header: an empty sequence has just its 8-byte
        // body, and an output buffer offers 65536 - 8 = 65528 bytes.
        sequence->atom.size = input ? sizeof (LV2_Atom_Sequence_Body)
                                    : static_cast<uint32_t> (ports->sequences[i].size() * sizeof (uint64_t) - sizeof (LV2_Atom));
        sequence->body = { 0, 0 };
    }
    lilv_instance_run (instance, frames);
}

// Calls the plug-in's save directly with a store callback that keeps one key's value. The result
// is empty both when the plug-in has no state interface and when it never stores the key.
std::string Lv2Host::savedState (const std::string& key)
{
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (state == nullptr)
        return {};

    struct Store
    {
        Lv2Host& host;
        LV2_URID key;
        std::string value;
    } store { *this, map (key), {} };
    state->save (lilv_instance_get_handle (instance),
                 [] (LV2_State_Handle handle, uint32_t k, const void* value, size_t size, uint32_t, uint32_t) {
                     auto& s = *static_cast<Store*> (handle);
                     if (k == s.key)
                         s.value.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
                     // Other keys are also answered with success, so the plug-in carries on to the
                     // one wanted.
                     return LV2_STATE_SUCCESS;
                 },
                 &store, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    return store.value;
}
} // namespace hostpresets
