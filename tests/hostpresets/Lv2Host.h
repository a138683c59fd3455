#pragma once

// A small LV2 host on lilv, the library Ardour and jalv load plug-ins with: it
// instantiates a plug-in with the features and options a host offers, restores
// presets, runs stereo audio and reads back the plug-in's own saved state.

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hostpresets
{
/** One option a host offers: its key, and a value of the given atom type and size. */
struct OfferedOption
{
    std::string key, type;
    std::vector<unsigned char> value;
};

/** What a host offers at instantiation: feature URIs (the URID map and unmap are
    always real) and options (none means the options feature is not offered). */
struct HostOffer
{
    std::vector<std::string> features;
    std::vector<OfferedOption> options;
    bool offersOptions = true;

    /** What jalv and Ardour offer: options with a 32-bit maximum block length, bounded blocks. */
    static HostOffer boundedBlocks (int32_t maxBlockLength);
};

OfferedOption intOption (const std::string& key, int32_t value);

class Lv2Host
{
public:
    /** Loads the given bundles (folders) into a fresh world. */
    explicit Lv2Host (const std::vector<std::string>& bundles);
    ~Lv2Host();

    Lv2Host (const Lv2Host&) = delete;
    Lv2Host& operator= (const Lv2Host&) = delete;

    const LilvPlugin* findPlugin (const std::string& uri) const;
    /** The presets hosts list for the plug-in: URI and label. */
    std::map<std::string, std::string> listPresets (const LilvPlugin& plugin) const;

    /** Instantiates with what `offer` offers; false when the plug-in gives no instance. */
    bool instantiate (const LilvPlugin& plugin, double sampleRate, const HostOffer& offer);
    bool hasInstance() const { return instance != nullptr; }

    /** Restores a preset of the world, as a host's preset menu does. */
    bool restorePreset (const std::string& presetUri);

    /** A state as a host saves it (port values and the plug-in's own), as Turtle; and restored from Turtle. */
    std::string stateAsTurtle();
    bool restoreState (const std::string& turtle);

    /** Sets the value the host keeps for a control input port; false when there is no such port. */
    bool setControl (const std::string& symbol, float value);

    /** Runs one stereo block in place (frames no more than the maximum block length). */
    void run (float* left, float* right, uint32_t frames);

    /** The value the plug-in stores under `key` when the host saves its state. */
    std::string savedState (const std::string& key);

    LV2_URID map (const std::string& uri);

private:
    struct Ports;

    bool restore (LilvState* state);
    /** Where the host keeps a control port's value, by symbol; nullptr when there is none. */
    float* control (const char* symbol);

    LilvWorld* world = nullptr;
    LilvInstance* instance = nullptr;
    const LilvPlugin* instancePlugin = nullptr;
    std::vector<std::string> uris;
    LV2_URID_Map mapFeature;
    LV2_URID_Unmap unmapFeature;
    std::vector<LV2_Feature> featureStorage;
    std::vector<const LV2_Feature*> features;
    std::vector<OfferedOption> optionStorage;
    std::vector<LV2_Options_Option> options;
    std::unique_ptr<Ports> ports;
};
} // namespace hostpresets
