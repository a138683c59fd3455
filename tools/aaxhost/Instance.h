#pragma once

// A loaded AAX binary and one running instance of one of its components: the
// controller the data model is initialised with (which is also its automation
// delegate), the algorithm context laid out from the component's fields, the
// packets the data model posts, delivered to their ports before each buffer.

#include "HostObjects.h"

#include "AAX_IACFAutomationDelegate.h"
#include "AAX_IACFController.h"
#include "AAX_IACFEffectParameters.h"

#include <deque>
#include <set>
#include <string>
#include <vector>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

namespace aaxhost
{

// The binary: loaded, started and registered on construction; shut down and
// unloaded on destruction.
class Plugin
{
public:
    explicit Plugin (const std::string& path);
    ~Plugin();
    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    // What ACFCanUnloadNow answers: 0 once every object the plug-in made is gone.
    int32_t canUnloadNow();

    std::string binary;
    Host host;
    Collection* collection = nullptr;
    uint64_t sdkVersion = 0;

private:
    HMODULE module = nullptr;
    ACFRESULT (ACFAPICALLTYPE* startup) (IACFUnknown*) = nullptr;
    ACFRESULT (ACFAPICALLTYPE* shutdown) (IACFUnknown*) = nullptr;
    ACFRESULT (ACFAPICALLTYPE* canUnload) (IACFUnknown*) = nullptr;
    bool started = false;
};

// The path to the binary inside an .aaxplugin bundle, or the path itself.
std::string binaryInBundle (const std::string& path);

struct Packet
{
    AAX_CFieldIndex field;
    std::vector<char> bytes;
};

struct ValueRequest
{
    std::string id;
    double value;
    AAX_EUpdateSource source;
};

class Controller final : public AAX_IACFController_V3, public AAX_IACFAutomationDelegate, public HostObject
{
public:
    ACFRESULT ACFMETHODCALLTYPE QueryInterface (const acfIID& iid, void** out) override;
    AAXHOST_REFERENCES
    const char* objectName() const { return "controller"; }

    AAX_Result GetEffectID (AAX_IString* id) const override;
    AAX_Result GetSampleRate (AAX_CSampleRate* rate) const override;
    AAX_Result GetInputStemFormat (AAX_EStemFormat* format) const override;
    AAX_Result GetOutputStemFormat (AAX_EStemFormat* format) const override;
    AAX_Result GetSignalLatency (int32_t* samples) const override;
    AAX_Result GetCycleCount (AAX_EProperty which, AAX_CPropertyValue* cycles) const override;
    AAX_Result GetTODLocation (AAX_CTimeOfDay* location) const override;
    AAX_Result SetSignalLatency (int32_t samples) override;
    AAX_Result SetCycleCount (AAX_EProperty* which, AAX_CPropertyValue* values, int32_t count) override;
    AAX_Result PostPacket (AAX_CFieldIndex field, const void* payload, uint32_t size) override;
    AAX_Result GetCurrentMeterValue (AAX_CTypeID id, float* value) const override;
    AAX_Result GetMeterPeakValue (AAX_CTypeID id, float* value) const override;
    AAX_Result ClearMeterPeakValue (AAX_CTypeID id) const override;
    AAX_Result GetMeterClipped (AAX_CTypeID id, AAX_CBoolean* clipped) const override;
    AAX_Result ClearMeterClipped (AAX_CTypeID id) const override;
    AAX_Result GetMeterCount (uint32_t* count) const override;
    AAX_Result GetNextMIDIPacket (AAX_CFieldIndex* port, AAX_CMidiPacket* packet) override;
    AAX_Result SendNotification (AAX_CTypeID type, const void* data, uint32_t size) override;
    AAX_Result GetHybridSignalLatency (int32_t* samples) const override;
    AAX_Result GetCurrentAutomationTimestamp (AAX_CTransportCounter* timestamp) const override;
    AAX_Result GetHostName (AAX_IString* name) const override;
    AAX_Result GetPlugInTargetPlatform (AAX_CTargetPlatform* platform) const override;
    AAX_Result GetIsAudioSuite (AAX_CBoolean* isAudioSuite) const override;

    AAX_Result RegisterParameter (AAX_CParamID id) override;
    AAX_Result UnregisterParameter (AAX_CParamID id) override;
    AAX_Result PostSetValueRequest (AAX_CParamID id, double value) const override;
    AAX_Result PostCurrentValue (AAX_CParamID id, double value) const override;
    AAX_Result PostTouchRequest (AAX_CParamID id) override;
    AAX_Result PostReleaseRequest (AAX_CParamID id) override;
    AAX_Result GetTouchState (AAX_CParamID id, AAX_CBoolean* touched) override;

    Host* host = nullptr;
    std::string effectId;
    AAX_CSampleRate sampleRate = 48000.0f;
    AAX_EStemFormat inputStem = AAX_eStemFormat_Stereo, outputStem = AAX_eStemFormat_Stereo;
    std::vector<Field> dataPorts;
    int32_t latency = 0;
    int64_t position = 0;
    bool audioSuite = false;

    // Where requests come from: inside SetChunk, inside an update, or elsewhere.
    bool inChunk = false, inUpdate = false;
    mutable std::deque<ValueRequest> requests;
    std::deque<Packet> packets;
    std::set<std::string> registered, touched;
};

struct ParameterInfo
{
    std::string id, name, text, valueString;
    double defaultValue = 0, value = 0;
    int32_t steps = 0, type = 0;
    bool automatable = false;
};

struct Chunk
{
    AAX_CTypeID id = 0;
    int32_t version = 0;
    std::vector<char> data;
};

class Instance
{
public:
    // audioSuite: the instance runs as the component's AudioSuite (offline) variant.
    Instance (Plugin& plugin, const std::string& effectId, const EffectDescriptor& effect, const ProcessProc& proc,
              const ComponentDescriptor& component, double sampleRate, bool audioSuite = false);
    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    // Hands the requests the data model posted back to it, as the host's
    // automation system does, then lets it post its coefficient packets.
    void settle();

    void setNormalised (const std::string& id, double value);
    double valueFromText (const std::string& id, const std::string& text);
    std::string textAt (const std::string& id, double value);
    double value (const std::string& id);
    std::string masterBypass();
    std::vector<ParameterInfo> parameters();

    std::vector<AAX_CTypeID> chunkIds();
    Chunk getChunk (AAX_CTypeID id);
    AAX_Result setChunk (const Chunk& chunk);

    // Lays the context out for buffers of the given size, resets its private
    // data and runs the instance initialisation, once before the first buffer.
    void prepare (int bufferSize);
    // One buffer through the process procedure, packets delivered first.
    void process (const std::vector<const float*>& in, const std::vector<float*>& out);
    // Instances of one component in one call of its process procedure, as a
    // host runs the mono instances of a multi-mono insert: in[i] and out[i]
    // are instance i's channels.
    static void processTogether (const std::vector<Instance*>& instances, const std::vector<std::vector<const float*>>& in,
                                 const std::vector<std::vector<float*>>& out);

    int inputChannels() const;
    int outputChannels() const;

    Controller controller;
    AAX_IACFEffectParameters* parameters_ = nullptr;

private:
    void check (AAX_Result result, const std::string& call);
    void deliverPackets();
    void beginBuffer (const std::vector<const float*>& in);
    void endBuffer (const std::vector<float*>& out);

    const ProcessProc& proc;
    const ComponentDescriptor& component;
    Properties identity;
    std::vector<void*> context;
    std::vector<std::vector<float>> inBuffers, outBuffers;
    std::vector<float*> inPointers, outPointers;
    std::vector<std::vector<uint64_t>> blocks;
    int32_t bufferLength = 0;
    AAX_CSampleRate contextRate = 0;
    AAX_CTimestamp clock = 0;
    bool prepared = false;
};

} // namespace aaxhost
