#pragma once

// The host side of the CLAP C API, as small as a host can be: the library and
// its entry, one plug-in instance with the extensions a host uses, and the
// event lists and streams handed to it. Plain C++ on the CLAP headers alone.

#include <clap/clap.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace claphost
{

// A loaded .clap binary: the library, clap_entry's init/deinit and the factory.
class Library
{
public:
    explicit Library (const std::string& path);
    ~Library();

    Library (const Library&) = delete;
    Library& operator= (const Library&) = delete;

    const clap_plugin_factory& factory() const { return *factory_; }
    const clap_plugin_entry& entry() const { return *entry_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    const clap_plugin_entry* entry_ = nullptr;
    const clap_plugin_factory* factory_ = nullptr;
};

// Parameter events for one process() or flush() call, in time order.
class InputEvents
{
public:
    InputEvents();
    void clear() { events_.clear(); }
    bool empty() const { return events_.empty(); }
    void add (uint32_t time, const clap_param_info& param, double value);
    const clap_input_events* list() const { return &list_; }

private:
    std::vector<clap_event_param_value> events_;
    clap_input_events list_;
};

// Takes whatever the plug-in sends back (gesture and value events) and keeps a count.
class OutputEvents
{
public:
    OutputEvents();
    const clap_output_events* list() const { return &list_; }
    size_t count = 0;

private:
    clap_output_events list_;
};

// What one process() call is given: the audio of one stereo (or mono) port
// each way, the same buffers when processing in place, and the event lists.
class ProcessData
{
public:
    ProcessData (float** inputs, float** outputs, uint32_t channels, const InputEvents& in, const OutputEvents& out);
    const clap_process* block (uint32_t frames, int64_t steadyTime);

private:
    clap_audio_buffer inBuffer_ {}, outBuffer_ {};
    clap_process data_ {};
};

// The host object handed to every instance, with the host extensions the
// wrapper asks for. Messages the plug-in logs are counted by severity.
class Host
{
public:
    Host();
    const clap_host* get() const { return &host_; }

    int logged[8] {};
    bool quiet = false;
    // Raised by the plug-in's request_process (from any thread); a host takes it before
    // deciding to leave a sleeping plug-in alone.
    std::atomic<bool> processRequested { false };

private:
    clap_host host_;
};

// One plug-in instance and the extensions a host uses.
class Plugin
{
public:
    Plugin (const Library& library, Host& host, const char* id);
    ~Plugin();

    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    const clap_plugin* get() const { return plugin_; }
    const clap_plugin_params* params() const { return params_; }
    const clap_plugin_state* state() const { return state_; }
    const clap_plugin_audio_ports* audioPorts() const { return audioPorts_; }
    Host& host() const { return host_; }

    bool activate (double sampleRate, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    bool active() const { return active_; }

    // Parameters by index, and lookup by name or by the identifier the id is hashed from.
    std::vector<clap_param_info> parameters() const;
    clap_param_info parameter (const std::string& name) const;
    double value (clap_id id) const;
    std::string text (clap_id id, double value) const;
    bool valueForText (clap_id id, const std::string& text, double& value) const;
    void flush (const InputEvents& events) const;

    std::vector<char> saveState() const;
    bool loadState (const std::vector<char>& bytes) const;

private:
    Host& host_;
    const clap_plugin* plugin_ = nullptr;
    const clap_plugin_params* params_ = nullptr;
    const clap_plugin_state* state_ = nullptr;
    const clap_plugin_audio_ports* audioPorts_ = nullptr;
    bool active_ = false, processing_ = false;
};

// The id the wrapper gives a parameter: juce::String::hashCode of its
// identifier, all 32 bits (the VST3 wrapper clears the top one).
clap_id idFromIdentifier (const std::string& identifier);

const clap_plugin_descriptor* firstDescriptor (const Library& library);

} // namespace claphost
