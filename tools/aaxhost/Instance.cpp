/*
 * Loads an AAX binary and runs an effect from it. Plugin loads the binary, starts it with the Host
 * and keeps the Collection that registration returns; Controller answers the data model and queues
 * what it posts; Instance creates the data model, drives its parameters and chunks, and feeds
 * audio to the algorithm. Value requests wait for settle and packets for the next buffer, so
 * neither takes effect inside the call that posted it. Call prepare once before process;
 * parameters and chunks work without it. A Plugin must outlive its Instances, whose destructors
 * still call into the binary.
 */
#include "Instance.h"

#include "AAX_Errors.h"
#include "AAX_UIDs.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace aaxhost
{

namespace
{
// With -1 as the length MultiByteToWideChar counts the terminator too: "abc" gives n = 4, and the
// last resize takes the string back to 3.
std::wstring wide (const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int n = MultiByteToWideChar (CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring out (static_cast<size_t> (n), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
    out.resize (static_cast<size_t> (n - 1));
    return out;
}

bool isFolder (const std::string& path)
{
    struct stat s {};
    return stat (path.c_str(), &s) == 0 && (s.st_mode & S_IFDIR) != 0;
}

// F is a function pointer type, or void* for an export that need only exist. An export not found
// throws, so callers get no null.
template <typename F>
F entry (HMODULE module, const char* name)
{
    auto* p = GetProcAddress (module, name);
    if (p == nullptr)
        throw std::runtime_error (std::string ("the binary does not export ") + name);
    return reinterpret_cast<F> (reinterpret_cast<void*> (p));
}

std::string text (const char* s) { return s != nullptr ? s : ""; }

// How long the host lets a data model go on answering its own requests.
constexpr int maxRequestsPerSettle = 100000;
} // namespace

// A file path comes back unchanged; a bundle folder leads to the binary of the same name inside
// it. The folder "plugs/Gain.aaxplugin/" gives "plugs/Gain.aaxplugin/Contents/x64/Gain.aaxplugin".
std::string binaryInBundle (const std::string& path)
{
    if (! isFolder (path))
        return path;
    auto name = path;
    while (! name.empty() && (name.back() == '/' || name.back() == '\\'))
        name.pop_back();
    const auto slash = name.find_last_of ("/\\");
    const auto base = slash == std::string::npos ? name : name.substr (slash + 1);
    const std::string separator = name.find ('\\') != std::string::npos ? "\\" : "/";
    return name + separator + "Contents" + separator + "x64" + separator + base;
}

//==============================================================================
Plugin::Plugin (const std::string& path) : binary (binaryInBundle (path))
{
    module = LoadLibraryW (wide (binary).c_str());
    if (module == nullptr)
        throw std::runtime_error ("cannot load " + binary + " (error " + std::to_string (GetLastError()) + ")");

    using Register = ACFRESULT (ACFAPICALLTYPE*) (IACFUnknown*, IACFPluginDefinition**);
    using Version = ACFRESULT (ACFAPICALLTYPE*) (acfUInt64*);
    auto registerPlugin = entry<Register> (module, "ACFRegisterPlugin");
    auto getVersion = entry<Version> (module, "ACFGetSDKVersion");
    startup = entry<decltype (startup)> (module, "ACFStartup");
    shutdown = entry<decltype (shutdown)> (module, "ACFShutdown");
    canUnload = entry<decltype (canUnload)> (module, "ACFCanUnloadNow");
    entry<void*> (module, "ACFRegisterComponent");
    entry<void*> (module, "ACFGetClassFactory");

    acfUInt64 version = 0;
    if (getVersion (&version) != ACF_OK)
        throw std::runtime_error ("ACFGetSDKVersion failed");
    sdkVersion = version;

    // Startup comes before registration, and both get the same Host, whose factory makes the
    // objects the description fills in.
    if (const auto result = startup (&host); result != ACF_OK)
        throw std::runtime_error ("ACFStartup failed with " + std::to_string (result));
    started = true;

    IACFPluginDefinition* definition = nullptr;
    if (const auto result = registerPlugin (&host, &definition); result != ACF_OK)
        throw std::runtime_error ("ACFRegisterPlugin failed with " + std::to_string (result));
    // The answer must be the collection this host made; an object of the plug-in's own gives null
    // here. The pointer is borrowed from the host.
    collection = ownObject<Collection> (definition);
    if (collection == nullptr)
        throw std::runtime_error ("ACFRegisterPlugin answered no collection of the host's");
}

// Shutdown runs first, since it is code in the module that FreeLibrary takes away. Failures are
// recorded because a destructor must not throw.
Plugin::~Plugin()
{
    if (started && shutdown (&host) != ACF_OK)
        fault ("ACFShutdown failed");
    if (module != nullptr && ! FreeLibrary (module))
        fault ("the binary cannot be unloaded");
}

int32_t Plugin::canUnloadNow() { return canUnload (&host); }

//==============================================================================
ACFRESULT Controller::QueryInterface (const acfIID& iid, void** out)
{
    if (out == nullptr)
        return ACF_E_POINTER;
    // These versions form one inheritance chain, so one pointer answers them all, and
    // IID_IACFUnknown gets the same address whichever interface it is asked through.
    if (sameUid (iid, IID_IACFUnknown) || sameUid (iid, IID_IAAXControllerV1) || sameUid (iid, IID_IAAXControllerV2)
        || sameUid (iid, IID_IAAXControllerV3))
    {
        *out = static_cast<AAX_IACFController_V3*> (this);
        AddRef();
        return ACF_OK;
    }
    if (sameUid (iid, IID_IAAXAutomationDelegateV1))
    {
        *out = static_cast<AAX_IACFAutomationDelegate*> (this);
        AddRef();
        return ACF_OK;
    }
    if (sameUid (iid, IID_IACFComponentFactory) && host != nullptr)
        return host->QueryInterface (iid, out);
    // No AddRef: ownObject, which asks for this ID, releases nothing.
    if (sameUid (iid, IID_HostSelf))
    {
        *out = static_cast<HostObject*> (this);
        return ACF_OK;
    }
    *out = nullptr;
    return ACF_E_NOINTERFACE;
}

AAX_Result Controller::GetEffectID (AAX_IString* id) const
{
    if (id == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    id->Set (effectId.c_str());
    return AAX_SUCCESS;
}

AAX_Result Controller::GetSampleRate (AAX_CSampleRate* rate) const
{
    if (rate == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *rate = sampleRate;
    return AAX_SUCCESS;
}

AAX_Result Controller::GetInputStemFormat (AAX_EStemFormat* format) const
{
    if (format == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *format = inputStem;
    return AAX_SUCCESS;
}

AAX_Result Controller::GetOutputStemFormat (AAX_EStemFormat* format) const
{
    if (format == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *format = outputStem;
    return AAX_SUCCESS;
}

AAX_Result Controller::GetSignalLatency (int32_t* samples) const
{
    if (samples == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *samples = latency;
    return AAX_SUCCESS;
}

AAX_Result Controller::GetCycleCount (AAX_EProperty, AAX_CPropertyValue*) const { return AAX_ERROR_UNIMPLEMENTED; }

// The position counts samples and moves in endBuffer, so the answer stands still within a buffer;
// two buffers of 512 move it on by 1024.
AAX_Result Controller::GetTODLocation (AAX_CTimeOfDay* location) const
{
    if (location == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *location = position;
    return AAX_SUCCESS;
}

AAX_Result Controller::SetSignalLatency (int32_t samples)
{
    if (samples < 0)
        fault ("the data model reports a negative latency " + std::to_string (samples));
    latency = samples;
    return AAX_SUCCESS;
}

// Cycle counts matter to DSP hosts only.
AAX_Result Controller::SetCycleCount (AAX_EProperty*, AAX_CPropertyValue*, int32_t) { return AAX_SUCCESS; }

// Checks a packet against the port it names and queues a copy, so the data model may reuse its
// buffer after the call. The bytes reach the algorithm's context in deliverPackets at the start of
// a later buffer.
AAX_Result Controller::PostPacket (AAX_CFieldIndex field, const void* payload, uint32_t size)
{
    const auto port = std::find_if (dataPorts.begin(), dataPorts.end(), [&] (const Field& f) { return f.index == field; });
    if (port == dataPorts.end())
    {
        fault ("a packet posted to field " + std::to_string (field) + ", which is no data-in port");
        return AAX_ERROR_INVALID_FIELD_INDEX;
    }
    // The size check belongs here: deliverPackets copies into a block of port->size bytes without
    // testing again. For an 8-byte port, 1 to 8 bytes pass; 0 and 9 are refused.
    if (payload == nullptr || size == 0 || size > port->size)
    {
        fault ("a packet of " + std::to_string (size) + " bytes posted to port " + std::to_string (field) + " of "
               + std::to_string (port->size) + "-byte packets");
        return AAX_ERROR_INVALID_ARGUMENT;
    }
    const auto* bytes = static_cast<const char*> (payload);
    packets.push_back ({ field, std::vector<char> (bytes, bytes + size) });
    return AAX_SUCCESS;
}

// The components described here declare no meters and no MIDI.
AAX_Result Controller::GetCurrentMeterValue (AAX_CTypeID, float*) const { return AAX_ERROR_INVALID_METER_INDEX; }
AAX_Result Controller::GetMeterPeakValue (AAX_CTypeID, float*) const { return AAX_ERROR_INVALID_METER_INDEX; }
AAX_Result Controller::ClearMeterPeakValue (AAX_CTypeID) const { return AAX_ERROR_INVALID_METER_INDEX; }
AAX_Result Controller::GetMeterClipped (AAX_CTypeID, AAX_CBoolean*) const { return AAX_ERROR_INVALID_METER_INDEX; }
AAX_Result Controller::ClearMeterClipped (AAX_CTypeID) const { return AAX_ERROR_INVALID_METER_INDEX; }

AAX_Result Controller::GetMeterCount (uint32_t* count) const
{
    if (count == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *count = 0;
    return AAX_SUCCESS;
}

AAX_Result Controller::GetNextMIDIPacket (AAX_CFieldIndex*, AAX_CMidiPacket*) { return AAX_ERROR_UNIMPLEMENTED; }

AAX_Result Controller::SendNotification (AAX_CTypeID type, const void*, uint32_t)
{
    trace ("notification " + fourCharCode (type) + " from the data model");
    return AAX_SUCCESS;
}

AAX_Result Controller::GetHybridSignalLatency (int32_t* samples) const
{
    if (samples == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *samples = 0;
    return AAX_SUCCESS;
}

AAX_Result Controller::GetCurrentAutomationTimestamp (AAX_CTransportCounter* timestamp) const
{
    if (timestamp == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *timestamp = position;
    return AAX_SUCCESS;
}

AAX_Result Controller::GetHostName (AAX_IString* name) const
{
    if (name == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    name->Set ("aaxhost");
    return AAX_SUCCESS;
}

AAX_Result Controller::GetPlugInTargetPlatform (AAX_CTargetPlatform* platform) const
{
    if (platform == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *platform = kAAX_eTargetPlatform_Native;
    return AAX_SUCCESS;
}

AAX_Result Controller::GetIsAudioSuite (AAX_CBoolean* isAudioSuite) const
{
    if (isAudioSuite == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *isAudioSuite = audioSuite ? 1 : 0;
    return AAX_SUCCESS;
}

// The set built here decides which identifiers PostSetValueRequest accepts and which automatable
// parameters parameters() reports as unregistered. A second registration shows as a failed insert.
AAX_Result Controller::RegisterParameter (AAX_CParamID id)
{
    if (id == nullptr || ! registered.insert (id).second)
        fault ("parameter " + text (id) + " registered twice or without an identifier");
    return AAX_SUCCESS;
}

AAX_Result Controller::UnregisterParameter (AAX_CParamID id)
{
    if (id == nullptr || registered.erase (id) == 0)
        fault ("parameter " + text (id) + " unregistered but never registered");
    return AAX_SUCCESS;
}

// Does no more than queue the request; settle applies it once the data model's call has returned.
// The method is const, so the queue has to be mutable.
AAX_Result Controller::PostSetValueRequest (AAX_CParamID id, double value) const
{
    if (id == nullptr || registered.count (id) == 0)
    {
        fault ("a value request for the unregistered parameter " + text (id));
        return AAX_ERROR_INVALID_PARAMETER_ID;
    }
    // The source is fixed now because the flags have changed when settle replays the request. One
    // posted from SetChunk is replayed after inChunk is cleared, yet still arrives as a chunk
    // update; one posted from UpdateParameterNormalizedValue counts as a parameter update, and
    // others as unspecified.
    const auto source = inChunk ? AAX_eUpdateSource_Chunk : inUpdate ? AAX_eUpdateSource_Parameter : AAX_eUpdateSource_Unspecified;
    requests.push_back ({ id, value, source });
    return AAX_SUCCESS;
}

AAX_Result Controller::PostCurrentValue (AAX_CParamID id, double) const
{
    if (id == nullptr || registered.count (id) == 0)
        fault ("a current value posted for the unregistered parameter " + text (id));
    return AAX_SUCCESS;
}

AAX_Result Controller::PostTouchRequest (AAX_CParamID id)
{
    if (id != nullptr)
        touched.insert (id);
    return AAX_SUCCESS;
}

AAX_Result Controller::PostReleaseRequest (AAX_CParamID id)
{
    if (id == nullptr || touched.erase (id) == 0)
        fault ("parameter " + text (id) + " released without a touch");
    return AAX_SUCCESS;
}

AAX_Result Controller::GetTouchState (AAX_CParamID id, AAX_CBoolean* isTouched)
{
    if (isTouched == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *isTouched = id != nullptr && touched.count (id) != 0 ? 1 : 0;
    return AAX_SUCCESS;
}

//==============================================================================
Instance::Instance (Plugin& plugin, const std::string& effectId, const EffectDescriptor& effect, const ProcessProc& p,
                    const ComponentDescriptor& c, double sampleRate, bool audioSuite)
    : proc (p), component (c), identity (p.properties)
{
    // identity is a copy of the procedure's properties, so changing the ID here leaves the
    // declared ones alone. fillIdentity reads the native ID property, and with the AudioSuite ID
    // stored under it chunks need no case of their own.
    if (audioSuite)
    {
        const auto id = identity.find (AAX_eProperty_PlugInID_AudioSuite);
        if (id == identity.end())
            throw std::runtime_error ("the component has no AudioSuite plug-in ID");
        // Chunks carry the ID of the variant that runs.
        identity[AAX_eProperty_PlugInID_Native] = id->second;
        controller.audioSuite = true;
    }
    // Effect ID, sample rate, stem formats and data ports are set before Initialize, since the
    // data model may already ask for them or post packets there.
    controller.host = &plugin.host;
    controller.effectId = effectId;
    controller.sampleRate = static_cast<AAX_CSampleRate> (sampleRate);
    const auto stem = [&] (AAX_EProperty property) {
        const auto found = identity.find (property);
        if (found == identity.end())
            throw std::runtime_error ("the process procedure has no stem format property " + std::to_string (property));
        return static_cast<AAX_EStemFormat> (found->second);
    };
    controller.inputStem = stem (AAX_eProperty_InputStemFormat);
    controller.outputStem = stem (AAX_eProperty_OutputStemFormat);
    for (const auto& f : component.fields)
        if (f.kind == Field::Kind::dataIn)
            controller.dataPorts.push_back (f);

    const auto create = effect.procPtrs.find (kAAX_ProcPtrID_Create_EffectParameters);
    if (create == effect.procPtrs.end() || create->second == nullptr)
        throw std::runtime_error ("the effect has no effect-parameters creation procedure");
    auto* made = reinterpret_cast<AAXCreateObjectProc> (create->second)();
    if (made == nullptr)
        throw std::runtime_error ("the effect-parameters creation procedure made nothing");
    if (made->QueryInterface (IID_IAAXEffectParametersV1, reinterpret_cast<void**> (&parameters_)) != ACF_OK || parameters_ == nullptr)
        throw std::runtime_error ("the data model has no effect-parameters interface");

    // Controller has two interface bases that each lead to IACFUnknown; the cast settles which one
    // the data model gets.
    if (const auto result = parameters_->Initialize (static_cast<AAX_IACFController_V3*> (&controller)); result != AAX_SUCCESS)
        throw std::runtime_error ("the data model's Initialize answered " + std::to_string (result));
    // Applies what the data model posted while initialising, so a caller's first read sees settled
    // values.
    settle();
}

Instance::~Instance()
{
    // Undoes the AddingNewInstance call of prepare, while the context and its blocks still exist.
    // An Instance that was not prepared has nothing to remove.
    if (prepared && proc.instanceInit != nullptr)
    {
        void* const instance = context.data();
        proc.instanceInit (instance, AAX_eComponentInstanceInitAction_RemovingInstance);
    }
    if (parameters_ != nullptr)
    {
        check (parameters_->Uninitialize(), "Uninitialize");
        parameters_->Release();
    }
    // The host's own reference is the 1; a count of 3 means the data model kept two.
    if (controller.references != 1)
        fault ("the data model holds " + std::to_string (controller.references - 1)
               + " references to the controller after Uninitialize and Release");
}

// For answers the host can carry on after. Recording instead of throwing also lets the destructor
// use it.
void Instance::check (AAX_Result result, const std::string& call)
{
    if (result != AAX_SUCCESS)
        fault (call + " answered " + std::to_string (result));
}

// Brings the data model to rest: applies queued requests in posting order, including those that
// applying others brings in, then has the coefficients computed once from the final values.
void Instance::settle()
{
    for (int n = 0; ! controller.requests.empty(); ++n)
    {
        // n counts the requests already applied. A data model that answers each with a new one
        // gets 100000 of them, then the rest is dropped with a fault instead of looping for ever.
        if (n == maxRequestsPerSettle)
        {
            fault ("the data model keeps posting value requests");
            controller.requests.clear();
            break;
        }
        // Copied and taken off the queue before the call, because the call may push new requests
        // onto the same queue.
        const auto request = controller.requests.front();
        controller.requests.pop_front();
        controller.inUpdate = true;
        check (parameters_->UpdateParameterNormalizedValue (request.id.c_str(), request.value, request.source),
               "UpdateParameterNormalizedValue (" + request.id + ")");
        controller.inUpdate = false;
    }
    check (parameters_->GenerateCoefficients(), "GenerateCoefficients");
}

// The set call may do no more than post a request; the settle after it applies that request before
// this method returns.
void Instance::setNormalised (const std::string& id, double value)
{
    // Asked by index first: a data model may answer a set for any identifier.
    int32_t index = -1;
    // index starts at -1, so an answer of success that leaves it unwritten is refused as well.
    if (parameters_->GetParameterIndex (id.c_str(), &index) != AAX_SUCCESS || index < 0)
        throw std::runtime_error ("the data model has no parameter " + id);
    check (parameters_->SetParameterNormalizedValue (id.c_str(), value), "SetParameterNormalizedValue (" + id + ")");
    settle();
}

double Instance::valueFromText (const std::string& id, const std::string& text)
{
    double value = 0.0;
    HostString s (text);
    const auto result = parameters_->GetParameterValueFromString (id.c_str(), &value, s);
    if (result != AAX_SUCCESS)
        throw std::runtime_error ("parameter " + id + " does not take the text \"" + text + "\" (" + std::to_string (result) + ")");
    return value;
}

std::string Instance::textAt (const std::string& id, double value)
{
    HostString s;
    check (parameters_->GetParameterStringFromValue (id.c_str(), value, &s, 32), "GetParameterStringFromValue (" + id + ")");
    return s.text;
}

double Instance::value (const std::string& id)
{
    double v = 0.0;
    check (parameters_->GetParameterNormalizedValue (id.c_str(), &v), "GetParameterNormalizedValue (" + id + ")");
    return v;
}

std::string Instance::masterBypass()
{
    HostString s;
    check (parameters_->GetMasterBypassParameter (&s), "GetMasterBypassParameter");
    return s.text;
}

// Walks the parameters by index and looks each one up again by identifier, so both ways into the
// data model are compared. A failed count leaves 0 and gives an empty list.
std::vector<ParameterInfo> Instance::parameters()
{
    int32_t count = 0;
    check (parameters_->GetNumberOfParameters (&count), "GetNumberOfParameters");
    std::vector<ParameterInfo> list;
    for (int32_t i = 0; i < count; ++i)
    {
        ParameterInfo info;
        HostString id, name;
        check (parameters_->GetParameterIDFromIndex (i, &id), "GetParameterIDFromIndex");
        info.id = id.text;
        const auto* cid = info.id.c_str();
        int32_t index = -1;
        check (parameters_->GetParameterIndex (cid, &index), "GetParameterIndex (" + info.id + ")");
        // Index and identifier must lead to each other: if entry 3 names a parameter that says it
        // is at 5, this records it.
        if (index != i)
            fault ("parameter " + info.id + " is listed at " + std::to_string (i) + " but says it is at " + std::to_string (index));
        check (parameters_->GetParameterName (cid, &name), "GetParameterName (" + info.id + ")");
        info.name = name.text;
        check (parameters_->GetParameterDefaultNormalizedValue (cid, &info.defaultValue), "GetParameterDefaultNormalizedValue");
        check (parameters_->GetParameterNumberOfSteps (cid, &info.steps), "GetParameterNumberOfSteps");
        AAX_EParameterType type {};
        check (parameters_->GetParameterType (cid, &type), "GetParameterType");
        info.type = static_cast<int32_t> (type);
        AAX_CBoolean automatable = 0;
        check (parameters_->GetParameterIsAutomatable (cid, &automatable), "GetParameterIsAutomatable");
        info.automatable = automatable != 0;
        info.value = value (info.id);
        info.text = textAt (info.id, info.value);
        // The data model's own text for the current value, next to info.text, which is made from
        // the number; kept apart so the two can be compared.
        HostString current;
        check (parameters_->GetParameterValueString (cid, &current, 32), "GetParameterValueString (" + info.id + ")");
        info.valueString = current.text;
        if (info.automatable && controller.registered.count (info.id) == 0)
            fault ("the automatable parameter " + info.id + " was never registered with the automation delegate");
        list.push_back (std::move (info));
    }
    return list;
}

std::vector<AAX_CTypeID> Instance::chunkIds()
{
    int32_t count = 0;
    check (parameters_->GetNumberOfChunks (&count), "GetNumberOfChunks");
    std::vector<AAX_CTypeID> ids;
    for (int32_t i = 0; i < count; ++i)
    {
        AAX_CTypeID id = 0;
        check (parameters_->GetChunkIDFromIndex (i, &id), "GetChunkIDFromIndex");
        ids.push_back (id);
    }
    return ids;
}

namespace
{
constexpr size_t chunkHeader = offsetof (AAX_SPlugInChunk, fData);
constexpr size_t guardBytes = 64;
// Other than zero, the value the storage starts with, so that zeros written too far show up as
// well.
constexpr char guard = 0x5a;

// Stamps the three IDs that tell whose chunk it is, alike for reading and writing. A property that
// was not declared gives 0.
void fillIdentity (AAX_SPlugInChunk& chunk, const Properties& identity)
{
    auto get = [&] (AAX_EProperty p) {
        const auto found = identity.find (p);
        return found == identity.end() ? AAX_CTypeID (0) : static_cast<AAX_CTypeID> (found->second);
    };
    chunk.fManufacturerID = get (AAX_eProperty_ManufacturerID);
    chunk.fProductID = get (AAX_eProperty_ProductID);
    chunk.fPlugInID = get (AAX_eProperty_PlugInID_Native);
}
} // namespace

// Works in two steps: the data model names a size, then fills a buffer with room for that payload.
// A refusal of either, or an overrun, throws, since there is no usable chunk to return then.
Chunk Instance::getChunk (AAX_CTypeID id)
{
    uint32_t size = 0;
    const auto sizeResult = parameters_->GetChunkSize (id, &size);
    if (sizeResult != AAX_SUCCESS)
        throw std::runtime_error ("GetChunkSize (" + fourCharCode (id) + ") answered " + std::to_string (sizeResult));
    // The plug-in writes behind the header; a guard behind its size shows an overrun.
    std::vector<uint64_t> storage ((chunkHeader + size + guardBytes + 7) / 8);
    // Words of 8 bytes align the header and start zeroed. The count rounds up: 101 bytes in all
    // need (101 + 7) / 8 = 13 words, which is 104 bytes.
    auto* bytes = reinterpret_cast<char*> (storage.data());
    std::memset (bytes + chunkHeader + size, guard, guardBytes);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*> (bytes);
    chunk->fSize = static_cast<int32_t> (size);
    chunk->fChunkID = id;
    fillIdentity (*chunk, identity);
    const auto result = parameters_->GetChunk (id, chunk);
    if (result != AAX_SUCCESS)
        throw std::runtime_error ("GetChunk (" + fourCharCode (id) + ") answered " + std::to_string (result));
    for (size_t i = 0; i < guardBytes; ++i)
        if (bytes[chunkHeader + size + i] != guard)
            throw std::runtime_error ("GetChunk (" + fourCharCode (id) + ") wrote past the " + std::to_string (size) + " bytes it asked for");
    if (chunk->fSize < 0 || static_cast<uint32_t> (chunk->fSize) != size)
        fault ("GetChunk (" + fourCharCode (id) + ") reports " + std::to_string (chunk->fSize) + " bytes after asking for "
               + std::to_string (size));
    Chunk out;
    out.id = id;
    out.version = chunk->fVersion;
    // Takes the smaller of the size asked for and the size reported, with a negative one as 0. For
    // a size of 100, a report of 80 keeps 80 bytes, 120 keeps 100 and -1 keeps none.
    const auto n = std::min<size_t> (size, static_cast<size_t> (std::max (chunk->fSize, 0)));
    out.data.assign (bytes + chunkHeader, bytes + chunkHeader + n);
    return out;
}

AAX_Result Instance::setChunk (const Chunk& c)
{
    // Leaves at least nine zero bytes behind the data. With 100 bytes of header and data, (100 +
    // 8) / 8 + 1 = 14 words, or 112 bytes.
    std::vector<uint64_t> storage ((chunkHeader + c.data.size() + 8) / 8 + 1);
    auto* bytes = reinterpret_cast<char*> (storage.data());
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*> (bytes);
    chunk->fSize = static_cast<int32_t> (c.data.size());
    chunk->fVersion = c.version;
    chunk->fChunkID = c.id;
    fillIdentity (*chunk, identity);
    // The data pointer of an empty vector may be null, which memcpy does not allow even for 0
    // bytes.
    if (! c.data.empty())
        std::memcpy (bytes + chunkHeader, c.data.data(), c.data.size());
    controller.inChunk = true;
    const auto result = parameters_->SetChunk (c.id, chunk);
    controller.inChunk = false;
    // Runs after a refusal too, so requests posted before it do not linger until a later call.
    settle();
    return result;
}

//==============================================================================
int Instance::inputChannels() const { return AAX_STEM_FORMAT_CHANNEL_COUNT (controller.inputStem); }
int Instance::outputChannels() const { return AAX_STEM_FORMAT_CHANNEL_COUNT (controller.outputStem); }

// Builds the array of pointers that the algorithm receives as its context, one slot a field. The
// algorithm keeps reading through these pointers, so the buffers, blocks and counters behind them
// are members and are not resized afterwards.
void Instance::prepare (int bufferSize)
{
    if (prepared)
        throw std::runtime_error ("the context is laid out once");
    if (! proc.native || proc.process == nullptr)
        throw std::runtime_error ("the component has no native process procedure");

    // Every field from 0 to the last, each once: the context has no gaps.
    int32_t last = -1;
    for (const auto& f : component.fields)
        last = std::max (last, f.index);
    context.assign (static_cast<size_t> (last + 1), nullptr);
    std::vector<const Field*> byIndex (context.size(), nullptr);
    for (const auto& f : component.fields)
        byIndex[static_cast<size_t> (f.index)] = &f;
    for (size_t i = 0; i < byIndex.size(); ++i)
        if (byIndex[i] == nullptr)
            throw std::runtime_error ("the algorithm context has no field " + std::to_string (i));

    const auto frames = static_cast<size_t> (bufferSize);
    inBuffers.assign (static_cast<size_t> (inputChannels()), std::vector<float> (frames));
    outBuffers.assign (static_cast<size_t> (outputChannels()), std::vector<float> (frames));
    for (auto& b : inBuffers)
        inPointers.push_back (b.data());
    for (auto& b : outBuffers)
        outPointers.push_back (b.data());
    bufferLength = bufferSize;
    contextRate = controller.sampleRate;
    blocks.reserve (byIndex.size());

    // Zeroed storage rounded up to 8-byte elements: 12 bytes take (12 + 7) / 8 = 2 of them. A
    // data-in port therefore reads as zeros until its first packet.
    auto block = [&] (int64_t bytes) {
        blocks.emplace_back (static_cast<size_t> ((bytes + 7) / 8), 0);
        return static_cast<void*> (blocks.back().data());
    };
    for (size_t i = 0; i < byIndex.size(); ++i)
    {
        const auto& f = *byIndex[i];
        switch (f.kind)
        {
            case Field::Kind::audioIn: context[i] = inPointers.data(); break;
            case Field::Kind::audioOut: context[i] = outPointers.data(); break;
            case Field::Kind::bufferLength: context[i] = &bufferLength; break;
            case Field::Kind::sampleRate: context[i] = &contextRate; break;
            case Field::Kind::clock: context[i] = &clock; break;
            case Field::Kind::dataIn: context[i] = block (f.size); break;
            case Field::Kind::privateData: context[i] = block (f.size); break;
            default:
                throw std::runtime_error (std::string ("this host runs no component with a field of the kind ") + kindName (f.kind));
        }
    }

    // Private data is the data model's to fill, field by field, before the
    // instance's initialisation sees it.
    for (size_t i = 0; i < byIndex.size(); ++i)
        if (byIndex[i]->kind == Field::Kind::privateData)
            check (parameters_->ResetFieldData (static_cast<AAX_CFieldIndex> (i), context[i], static_cast<uint32_t> (byIndex[i]->size)),
                   "ResetFieldData (" + std::to_string (i) + ")");
    if (proc.instanceInit != nullptr)
    {
        const auto result = proc.instanceInit (context.data(), AAX_eComponentInstanceInitAction_AddingNewInstance);
        if (result != AAX_SUCCESS)
            throw std::runtime_error ("the instance initialisation answered " + std::to_string (result));
    }
    // Set once the initialisation has accepted the context, so the destructor sends
    // RemovingInstance just to instances that were added.
    prepared = true;
    settle();
}

// The queue mixes the ports' packets in posting order, and one pass a port picks out its own. With
// three packets waiting, an incremental port spreads them over three buffers, while another port
// copies all three and ends with the third.
void Instance::deliverPackets()
{
    auto& queue = controller.packets;
    for (const auto& port : controller.dataPorts)
    {
        auto* target = static_cast<char*> (context[static_cast<size_t> (port.index)]);
        // An incremental port takes one packet a buffer, in order; the others
        // take everything posted, so the latest packet is what the buffer sees.
        const bool onePerBuffer = port.option == AAX_eDataInPortType_Incremental;
        for (auto it = queue.begin(); it != queue.end();)
        {
            if (it->field != port.index)
            {
                ++it;
                continue;
            }
            // A packet shorter than the port overwrites its first bytes and leaves the rest as it
            // was.
            std::memcpy (target, it->bytes.data(), it->bytes.size());
            it = queue.erase (it);
            if (onePerBuffer)
                break;
        }
    }
}

void Instance::beginBuffer (const std::vector<const float*>& in)
{
    if (! prepared)
        throw std::runtime_error ("process before prepare");
    // Order matters: settle may make the data model post packets, and delivering after it lets
    // them count for this very buffer.
    settle();
    deliverPackets();
    for (size_t c = 0; c < inBuffers.size(); ++c)
        std::memcpy (inBuffers[c].data(), in[c], inBuffers[c].size() * sizeof (float));
    bufferLength = static_cast<int32_t> (inBuffers.empty() ? outBuffers.front().size() : inBuffers.front().size());
}

void Instance::endBuffer (const std::vector<float*>& out)
{
    for (size_t c = 0; c < outBuffers.size(); ++c)
        std::memcpy (out[c], outBuffers[c].data(), outBuffers[c].size() * sizeof (float));
    // The controller's position and the context's clock advance together, so the data model and
    // the algorithm are told the same progress.
    controller.position += bufferLength;
    clock += bufferLength;
}

void Instance::process (const std::vector<const float*>& in, const std::vector<float*>& out)
{
    processTogether ({ this }, { in }, { out });
}

// Runs several instances in one call of the shared process procedure, as process does with a list
// of one. Needs at least one instance, and an input and output list for each at the same position.
void Instance::processTogether (const std::vector<Instance*>& instances, const std::vector<std::vector<const float*>>& in,
                                const std::vector<std::vector<float*>>& out)
{
    std::vector<void*> contexts;
    for (size_t i = 0; i < instances.size(); ++i)
    {
        // The call goes through the first instance's procedure, so the others must have the same
        // one for their context layout to fit.
        if (instances[i]->proc.process != instances.front()->proc.process)
            throw std::runtime_error ("instances of different components run in separate calls");
        instances[i]->beginBuffer (in[i]);
        contexts.push_back (instances[i]->context.data());
    }
    // The procedure gets the contexts as a range from the first to one past the last: three
    // instances pass three context pointers and an end pointer behind them.
    instances.front()->proc.process (contexts.data(), contexts.data() + contexts.size());
    for (size_t i = 0; i < instances.size(); ++i)
        instances[i]->endBuffer (out[i]);
}

} // namespace aaxhost
