// The CLAP's entry point. It passes everything through to the module's wrapper
// (compiled under another name, see cmake/Clap.cmake) and adds two things:
//
// - The wrapper publishes a choice parameter with its item range (Type: 0 to
//   14) but marks only switches as stepped, so a host would offer a continuous
//   control between the items: the entry adds the stepped and enumeration flags.
// - The wrapper always asks to be called again. A silent track at rest still
//   costs a host a call per block for the five minutes of the tail, so the
//   entry answers "sleep" when the chain rests on silence with an output of +0
//   (more silent blocks would change nothing and write +0, which is what a
//   host writes for a sleeping plug-in), and asks the host to process again
//   when a parameter is set or a state loaded outside a block.

#include "engine/PluginProcessor.h"

#include <clap/clap.h>

#include <atomic>
#include <cstdint>
#include <cstring>

extern "C" const clap_plugin_entry gallivant_clap_module_entry;

// The wrapper's processor factory (renamed in its unit); the plug-in's own is createPluginFilter.
juce::AudioProcessor* JUCE_CALLTYPE gallivantClapCreateProcessor();

namespace
{
const clap_plugin_factory* moduleFactory = nullptr;
// The wrapper's functions, the same for every instance.
const void* (CLAP_ABI* moduleGetExtension) (const clap_plugin*, const char*) = nullptr;
clap_process_status (CLAP_ABI* moduleProcess) (const clap_plugin*, const clap_process*) = nullptr;
void (CLAP_ABI* moduleDestroy) (const clap_plugin*) = nullptr;
const clap_plugin_params* moduleParams = nullptr;
const clap_plugin_state* moduleState = nullptr;

/** What the entry keeps of one instance. A parameter set from the editor or the host's flush
    while the plug-in sleeps must wake it: the host would otherwise go on writing silence. */
struct Instance final : juce::AudioProcessorListener
{
    const clap_plugin* plugin = nullptr;
    const clap_host* host = nullptr;
    QuillwortTemplateAudioProcessor* processor = nullptr;
    std::atomic<bool> asleep { false };

    void wake()
    {
        if (asleep.exchange (false))
            host->request_process (host);
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { wake(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

// The instances by their plug-in structure, looked up on the audio thread without a lock:
// slots are taken and given back on the main thread, where hosts create and destroy plug-ins.
// Each instance sits at the first free slot from a hash of its address, where the lookup
// starts. An instance beyond the table's size works as before, without sleep.
constexpr size_t kSlots = 1024;
std::atomic<Instance*> instances[kSlots] {};

size_t home (const clap_plugin* plugin) noexcept
{
    const auto address = static_cast<uint64_t> (reinterpret_cast<uintptr_t> (plugin));
    return static_cast<size_t> (((address >> 4) * 0x9E3779B97F4A7C15ull) >> 54); // 10 bits
}

Instance* find (const clap_plugin* plugin) noexcept
{
    for (size_t i = 0, slot = home (plugin); i < kSlots; ++i, slot = (slot + 1) % kSlots)
    {
        Instance* instance = instances[slot].load (std::memory_order_acquire);
        if (instance != nullptr && instance->plugin == plugin)
            return instance;
    }
    return nullptr;
}

// The processor the wrapper's factory call is making, for the instance being created.
QuillwortTemplateAudioProcessor* created = nullptr;

bool CLAP_ABI parameterInfo (const clap_plugin* plugin, uint32_t index, clap_param_info* info)
{
    if (! moduleParams->get_info (plugin, index, info))
        return false;
    // Continuous parameters keep the 0..1 range; only a choice has its items' range.
    if (info->min_value < 0.0 || info->max_value > 1.0)
        info->flags |= CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
    return true;
}

const clap_plugin_params* withSteppedChoices (const clap_plugin_params* params)
{
    static clap_plugin_params patched {};
    if (moduleParams == nullptr)
    {
        moduleParams = params;
        patched = *params;
        patched.get_info = parameterInfo;
    }
    return &patched;
}

bool CLAP_ABI loadState (const clap_plugin* plugin, const clap_istream* stream)
{
    const bool loaded = moduleState->load (plugin, stream);
    if (Instance* instance = find (plugin))
        instance->wake();
    return loaded;
}

const clap_plugin_state* wakingOnLoad (const clap_plugin_state* state)
{
    static clap_plugin_state patched {};
    if (moduleState == nullptr)
    {
        moduleState = state;
        patched = *state;
        patched.load = loadState;
    }
    return &patched;
}

const void* CLAP_ABI extension (const clap_plugin* plugin, const char* id)
{
    const void* found = moduleGetExtension (plugin, id);
    if (found != nullptr && std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return withSteppedChoices (static_cast<const clap_plugin_params*> (found));
    if (found != nullptr && std::strcmp (id, CLAP_EXT_STATE) == 0)
        return wakingOnLoad (static_cast<const clap_plugin_state*> (found));
    return found;
}

clap_process_status CLAP_ABI process (const clap_plugin* plugin, const clap_process* data)
{
    const clap_process_status status = moduleProcess (plugin, data);
    Instance* instance = find (plugin);
    if (status != CLAP_PROCESS_CONTINUE || instance == nullptr)
        return status;
    const bool rests = instance->processor->getSignalChain().restsOnSilence();
    instance->asleep.store (rests);
    return rests ? CLAP_PROCESS_SLEEP : status;
}

void CLAP_ABI destroy (const clap_plugin* plugin)
{
    if (Instance* instance = find (plugin))
    {
        instance->processor->removeListener (instance);
        for (auto& slot : instances)
            if (slot.load() == instance)
                slot.store (nullptr);
        delete instance;
    }
    moduleDestroy (plugin);
}

const clap_plugin* CLAP_ABI createPlugin (const clap_plugin_factory*, const clap_host* host, const char* id)
{
    created = nullptr;
    const clap_plugin* plugin = moduleFactory->create_plugin (moduleFactory, host, id);
    if (plugin == nullptr)
        return nullptr;

    // The wrapper's plug-in structure is its own writable member; only these entries are replaced.
    auto* writable = const_cast<clap_plugin*> (plugin);
    moduleGetExtension = plugin->get_extension;
    writable->get_extension = extension;

    if (created == nullptr)
        return plugin;
    for (size_t i = 0, slot = home (plugin); i < kSlots; ++i, slot = (slot + 1) % kSlots)
    {
        if (instances[slot].load() != nullptr)
            continue;
        auto* instance = new Instance();
        instance->plugin = plugin;
        instance->host = host;
        instance->processor = created;
        created->addListener (instance);
        moduleProcess = plugin->process;
        moduleDestroy = plugin->destroy;
        writable->process = process;
        writable->destroy = destroy;
        instances[slot].store (instance, std::memory_order_release);
        break;
    }
    return plugin;
}

uint32_t CLAP_ABI pluginCount (const clap_plugin_factory*) { return moduleFactory->get_plugin_count (moduleFactory); }

const clap_plugin_descriptor* CLAP_ABI descriptor (const clap_plugin_factory*, uint32_t index)
{
    return moduleFactory->get_plugin_descriptor (moduleFactory, index);
}

const clap_plugin_factory factory { pluginCount, descriptor, createPlugin };

bool CLAP_ABI init (const char* path) { return gallivant_clap_module_entry.init (path); }
void CLAP_ABI deinit() { gallivant_clap_module_entry.deinit(); }

const void* CLAP_ABI getFactory (const char* id)
{
    const void* found = gallivant_clap_module_entry.get_factory (id);
    if (found == nullptr || std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) != 0)
        return found;
    moduleFactory = static_cast<const clap_plugin_factory*> (found);
    return &factory;
}
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE gallivantClapCreateProcessor()
{
    juce::AudioProcessor* processor = createPluginFilter();
    created = dynamic_cast<QuillwortTemplateAudioProcessor*> (processor);
    return processor;
}

extern "C" CLAP_EXPORT const clap_plugin_entry clap_entry { CLAP_VERSION_INIT, init, deinit, getFactory };
