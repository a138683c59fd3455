/*
 * Loads a CLAP binary, creates a plug-in instance from it and wraps the C function tables in C++
 * objects that throw when a required step fails. A Library yields the factory, and a Plugin is
 * built from that factory and a Host. The C callbacks find their C++ object through a stored
 * pointer (ctx or host_data), so those objects must stay at one address while the plug-in can call
 * them. Use runs from library to instance, activation and processing, and teardown goes the
 * opposite way.
 */
#include "ClapHost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

namespace claphost
{

namespace
{
#ifdef _WIN32
void* loadLibrary (const std::string& path)
{
    // A length of -1 makes the returned size include the terminating null, so the buffer filled by
    // the second call is already a terminated string.
    const auto size = MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide (static_cast<size_t> (size), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, wide.data(), size);
    return LoadLibraryW (wide.c_str());
}
void* findSymbol (void* library, const char* name) { return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (library), name)); }
void unloadLibrary (void* library) { FreeLibrary (static_cast<HMODULE> (library)); }
std::string loadError() { return "error " + std::to_string (GetLastError()); }
#else
// RTLD_NOW resolves symbols here, so a missing one fails the load instead of a later call;
// RTLD_LOCAL keeps this binary's symbols out of the lookup for libraries loaded afterwards.
void* loadLibrary (const std::string& path) { return dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void* findSymbol (void* library, const char* name) { return dlsym (library, name); }
void unloadLibrary (void* library) { dlclose (library); }
std::string loadError()
{
    // dlerror returns null when no error is pending, and a std::string cannot be built from null.
    const char* text = dlerror();
    return text != nullptr ? text : "unknown error";
}
#endif

const Host& hostOf (const clap_host* host) { return *static_cast<const Host*> (host->host_data); }

// The host extensions: logging is kept, the rest is accepted and needs no answer
// from a host that renders offline.
const clap_host_log hostLog {
    [] (const clap_host* host, clap_log_severity severity, const char* message)
    {
        auto& self = const_cast<Host&> (hostOf (host));
        // The severity comes from the plug-in and indexes an array of eight, so a value outside 0
        // to 7 is not counted.
        if (severity >= 0 && severity < 8)
            ++self.logged[severity];
        if (! self.quiet || severity >= CLAP_LOG_ERROR)
            std::fprintf (stderr, "claphost: plug-in log (%d): %s\n", static_cast<int> (severity), message);
    }
};
const clap_host_params hostParams {
    [] (const clap_host*, clap_param_rescan_flags) {},
    [] (const clap_host*, clap_id, clap_param_clear_flags) {},
    [] (const clap_host*) {}
};
const clap_host_state hostState { [] (const clap_host*) {} };
const clap_host_latency hostLatency { [] (const clap_host*) {} };

struct ByteReader
{
    clap_istream stream;
    const std::vector<char>* bytes;
    size_t position = 0;
};

struct ByteWriter
{
    clap_ostream stream;
    std::vector<char> bytes;
};
} // namespace

Library::Library (const std::string& path) : path_ (path)
{
    handle_ = loadLibrary (path);
    if (handle_ == nullptr)
        throw std::runtime_error ("cannot load " + path + ": " + loadError());
    entry_ = static_cast<const clap_plugin_entry*> (findSymbol (handle_, "clap_entry"));
    if (entry_ == nullptr)
        throw std::runtime_error (path + " exports no clap_entry");
    if (! clap_version_is_compatible (entry_->clap_version))
        throw std::runtime_error ("clap_entry has an incompatible CLAP version");
    if (! entry_->init (path.c_str()))
    {
        entry_ = nullptr;
        throw std::runtime_error ("clap_entry.init failed");
    }
    factory_ = static_cast<const clap_plugin_factory*> (entry_->get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (factory_ == nullptr)
        throw std::runtime_error ("the entry offers no plug-in factory");
}

Library::~Library()
{
    // deinit is code inside the library, so the entry is shut down before the library is unloaded.
    // Plug-in instances must be destroyed before either happens.
    if (entry_ != nullptr)
        entry_->deinit();
    if (handle_ != nullptr)
        unloadLibrary (handle_);
}

const clap_plugin_descriptor* firstDescriptor (const Library& library)
{
    const auto& factory = library.factory();
    return factory.get_plugin_count (&factory) > 0 ? factory.get_plugin_descriptor (&factory, 0) : nullptr;
}

InputEvents::InputEvents()
{
    events_.reserve (64);
    list_.ctx = this;
    list_.size = [] (const clap_input_events* list)
    { return static_cast<uint32_t> (static_cast<const InputEvents*> (list->ctx)->events_.size()); };
    list_.get = [] (const clap_input_events* list, uint32_t index) -> const clap_event_header*
    {
        const auto& events = static_cast<const InputEvents*> (list->ctx)->events_;
        // The header is the first member of the event, so its address is also that of the whole
        // event, which the plug-in casts back to according to the type.
        return index < events.size() ? &events[index].header : nullptr;
    };
}

void InputEvents::add (uint32_t time, const clap_param_info& param, double value)
{
    clap_event_param_value event {};
    event.header.size = sizeof (event);
    event.header.time = time;
    event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    event.header.type = CLAP_EVENT_PARAM_VALUE;
    event.param_id = param.id;
    event.cookie = param.cookie;
    // -1 is CLAP's wildcard: the value applies to the parameter as a whole, not to one note, port,
    // channel or key.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    // upper_bound finds the first event later than time, so events at equal times keep the order
    // in which they were added: adding 5 to times 0, 5, 5, 9 inserts at index 3.
    const auto later = std::upper_bound (events_.begin(), events_.end(), time,
                                         [] (uint32_t t, const clap_event_param_value& e) { return t < e.header.time; });
    events_.insert (later, event);
}

OutputEvents::OutputEvents()
{
    list_.ctx = this;
    list_.try_push = [] (const clap_output_events* list, const clap_event_header*)
    {
        ++static_cast<OutputEvents*> (list->ctx)->count;
        return true;
    };
}

// Keeps pointers to the channel arrays and event lists, not copies. They must outlive this object,
// and a caller can refill them between blocks without building it again.
ProcessData::ProcessData (float** inputs, float** outputs, uint32_t channels, const InputEvents& in, const OutputEvents& out)
{
    inBuffer_.data32 = inputs;
    inBuffer_.channel_count = channels;
    outBuffer_.data32 = outputs;
    outBuffer_.channel_count = channels;
    data_.audio_inputs = &inBuffer_;
    data_.audio_outputs = &outBuffer_;
    data_.audio_inputs_count = 1;
    data_.audio_outputs_count = 1;
    data_.in_events = in.list();
    data_.out_events = out.list();
}

// Returns the same structure on each call, with only the length and time changed. The audio
// pointers do not advance, so the caller places each block at the start of its buffers.
const clap_process* ProcessData::block (uint32_t frames, int64_t steadyTime)
{
    data_.frames_count = frames;
    data_.steady_time = steadyTime;
    return &data_;
}

Host::Host()
{
    host_.clap_version = CLAP_VERSION;
    host_.host_data = this;
    host_.name = "claphost";
    host_.vendor = "Quillwort";
    host_.url = "";
    host_.version = "1";
    host_.get_extension = [] (const clap_host*, const char* id) -> const void*
    {
        if (std::strcmp (id, CLAP_EXT_LOG) == 0) return &hostLog;
        if (std::strcmp (id, CLAP_EXT_PARAMS) == 0) return &hostParams;
        if (std::strcmp (id, CLAP_EXT_STATE) == 0) return &hostState;
        if (std::strcmp (id, CLAP_EXT_LATENCY) == 0) return &hostLatency;
        return nullptr;
    };
    host_.request_restart = [] (const clap_host*) {};
    host_.request_process = [] (const clap_host* h) { static_cast<Host*> (h->host_data)->processRequested = true; };
    host_.request_callback = [] (const clap_host*) {};
}

Plugin::Plugin (const Library& library, Host& host, const char* id) : host_ (host)
{
    const auto& factory = library.factory();
    plugin_ = factory.create_plugin (&factory, host.get(), id);
    if (plugin_ == nullptr)
        throw std::runtime_error (std::string ("the factory makes no plug-in ") + id);
    // A failed instance is destroyed here because ~Plugin does not run when the constructor
    // throws.
    if (! plugin_->init (plugin_))
    {
        plugin_->destroy (plugin_);
        plugin_ = nullptr;
        throw std::runtime_error ("the plug-in failed to initialise");
    }
    params_ = static_cast<const clap_plugin_params*> (plugin_->get_extension (plugin_, CLAP_EXT_PARAMS));
    state_ = static_cast<const clap_plugin_state*> (plugin_->get_extension (plugin_, CLAP_EXT_STATE));
    audioPorts_ = static_cast<const clap_plugin_audio_ports*> (plugin_->get_extension (plugin_, CLAP_EXT_AUDIO_PORTS));
    // All three are required, so the other methods use these pointers without a null check.
    if (params_ == nullptr || state_ == nullptr || audioPorts_ == nullptr)
    {
        plugin_->destroy (plugin_);
        plugin_ = nullptr;
        throw std::runtime_error ("the plug-in lacks the params, state or audio-ports extension");
    }
}

Plugin::~Plugin()
{
    if (plugin_ == nullptr)
        return;
    deactivate();
    plugin_->destroy (plugin_);
}

bool Plugin::activate (double sampleRate, uint32_t maxFrames)
{
    // Blocks may then be 1 to maxFrames long. The result is remembered so that deactivate() skips
    // a plug-in whose activation failed.
    active_ = plugin_->activate (plugin_, sampleRate, 1, maxFrames);
    return active_;
}

void Plugin::deactivate()
{
    // Processing has to stop before deactivation. Both flags are checked and cleared, so a
    // repeated call, such as the one from the destructor, does nothing more.
    stopProcessing();
    if (active_)
        plugin_->deactivate (plugin_);
    active_ = false;
}

bool Plugin::startProcessing()
{
    processing_ = plugin_->start_processing (plugin_);
    return processing_;
}

void Plugin::stopProcessing()
{
    if (processing_)
        plugin_->stop_processing (plugin_);
    processing_ = false;
}

std::vector<clap_param_info> Plugin::parameters() const
{
    std::vector<clap_param_info> list (params_->count (plugin_));
    for (uint32_t i = 0; i < list.size(); ++i)
        if (! params_->get_info (plugin_, i, &list[i]))
            throw std::runtime_error ("no information for parameter " + std::to_string (i));
    return list;
}

// Multiplies by 31 and adds each byte, wrapping at 32 bits: "ab" gives 31 * 97 + 98 = 3105, and an
// empty identifier gives 0.
clap_id idFromIdentifier (const std::string& identifier)
{
    uint32_t hash = 0;
    for (unsigned char c : identifier)
        hash = 31u * hash + c;
    return hash;
}

clap_param_info Plugin::parameter (const std::string& name) const
{
    // Each parameter is tested against both its name and the hashed id, and the first match in
    // index order wins.
    for (const auto& info : parameters())
        if (name == info.name || info.id == idFromIdentifier (name))
            return info;
    throw std::runtime_error ("no parameter " + name);
}

double Plugin::value (clap_id id) const
{
    double result = 0.0;
    if (! params_->get_value (plugin_, id, &result))
        throw std::runtime_error ("no value for parameter " + std::to_string (id));
    return result;
}

std::string Plugin::text (clap_id id, double value) const
{
    char text[256] = {};
    if (! params_->value_to_text (plugin_, id, value, text, sizeof (text)))
        return "<refused>";
    // strnlen stops at the buffer's end should the plug-in fill all 256 bytes without a
    // terminator.
    return std::string (text, strnlen (text, sizeof (text)));
}

bool Plugin::valueForText (clap_id id, const std::string& text, double& value) const
{
    return params_->text_to_value (plugin_, id, text.c_str(), &value);
}

void Plugin::flush (const InputEvents& events) const
{
    OutputEvents out;
    params_->flush (plugin_, events.list(), out.list());
}

std::vector<char> Plugin::saveState() const
{
    ByteWriter writer {};
    writer.stream.ctx = &writer;
    writer.stream.write = [] (const clap_ostream* stream, const void* buffer, uint64_t size) -> int64_t
    {
        auto& bytes = static_cast<ByteWriter*> (stream->ctx)->bytes;
        bytes.insert (bytes.end(), static_cast<const char*> (buffer), static_cast<const char*> (buffer) + size);
        return static_cast<int64_t> (size);
    };
    if (! state_->save (plugin_, &writer.stream))
        throw std::runtime_error ("the plug-in did not save its state");
    return writer.bytes;
}

bool Plugin::loadState (const std::vector<char>& bytes) const
{
    // Handed over in small pieces, as a host reading a project file may.
    ByteReader reader { {}, &bytes };
    reader.stream.ctx = &reader;
    reader.stream.read = [] (const clap_istream* stream, void* buffer, uint64_t size) -> int64_t
    {
        auto& self = *static_cast<ByteReader*> (stream->ctx);
        // Takes the smallest of the request, 1000 and what is left, so position cannot pass the
        // end. With 2500 bytes and requests of 4096, the reads return 1000, 1000, 500 and then 0,
        // which marks the end of the stream.
        const auto n = std::min<uint64_t> ({ size, 1000, self.bytes->size() - self.position });
        std::memcpy (buffer, self.bytes->data() + self.position, n);
        self.position += n;
        return static_cast<int64_t> (n);
    };
    // False means the plug-in refused the bytes; unlike saveState() this does not throw, so the
    // caller must check.
    return state_->load (plugin_, &reader.stream);
}

} // namespace claphost
