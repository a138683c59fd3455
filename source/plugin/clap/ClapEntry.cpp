// The CLAP's entry point. The module's wrapper publishes a choice parameter
// with its item range (Type: 0 to 14) but marks only switches as stepped, so
// a host would offer a continuous control between the items. This entry
// passes everything through to the wrapper's own (compiled under another
// name, see cmake/Clap.cmake) and adds the stepped and enumeration flags to
// those parameters.

#include <clap/clap.h>

#include <cstring>

extern "C" const clap_plugin_entry gallivant_clap_module_entry;

namespace
{
const clap_plugin_factory* moduleFactory = nullptr;
const void* (CLAP_ABI* moduleGetExtension) (const clap_plugin*, const char*) = nullptr;
const clap_plugin_params* moduleParams = nullptr;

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

const void* CLAP_ABI extension (const clap_plugin* plugin, const char* id)
{
    const void* found = moduleGetExtension (plugin, id);
    if (found != nullptr && std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return withSteppedChoices (static_cast<const clap_plugin_params*> (found));
    return found;
}

const clap_plugin* CLAP_ABI createPlugin (const clap_plugin_factory*, const clap_host* host, const char* id)
{
    const clap_plugin* plugin = moduleFactory->create_plugin (moduleFactory, host, id);
    if (plugin != nullptr)
    {
        // The wrapper's plug-in structure is its own writable member; only the lookup is replaced.
        moduleGetExtension = plugin->get_extension;
        const_cast<clap_plugin*> (plugin)->get_extension = extension;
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

extern "C" CLAP_EXPORT const clap_plugin_entry clap_entry { CLAP_VERSION_INIT, init, deinit, getFactory };
