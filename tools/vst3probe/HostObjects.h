/*
 * Supplies the minimal host side that a VST3 plug-in talks to: an application object, an edit
 * handler, a byte stream for state and containers for parameter changes. Each class answers
 * interface queries through one shared template and has fixed reference counts, so the code that
 * creates an object must keep it alive for as long as the plug-in may use it. The stream and the
 * change lists hold their data in vectors, and pointers or references into them last only until
 * that data is changed or cleared.
 */
#pragma once

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <cstring>
#include <utility>
#include <vector>

namespace vst3probe
{

// The host's objects live on the stack for the whole run, so reference counts
// are not used to free them.
#define VST3PROBE_UNKNOWN_METHODS                                                    \
    Steinberg::uint32 PLUGIN_API addRef() override  { return 1; }                    \
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

// Recognises only the class's one interface and FUnknown; for anything else it clears *obj, so the
// caller is not left with a stale pointer. No reference is added, because the counts are fixed.
template <typename Interface>
Steinberg::tresult answerQuery (Interface* self, const Steinberg::TUID iid, void** obj)
{
    if (Steinberg::FUnknownPrivate::iidEqual (iid, Interface::iid)
        || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
    {
        *obj = self;
        return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

class HostApplication final : public Steinberg::Vst::IHostApplication
{
public:
    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    // The host creates no objects for the plug-in; clearing the result makes the refusal plain
    // even to a caller that ignores the code.
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override { return answerQuery (this, iid, obj); }
    VST3PROBE_UNKNOWN_METHODS
};

// Accepts each edit notification and discards it, so changes reported this way do not reach the
// host's parameter lists.
class ComponentHandler final : public Steinberg::Vst::IComponentHandler
{
public:
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override { return answerQuery (this, iid, obj); }
    VST3PROBE_UNKNOWN_METHODS
};

// Reading and writing share one position. After a write it stands behind the new bytes, so the
// stream must be rewound or sought back before they can be read.
class MemoryStream final : public Steinberg::IBStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<char> bytes) : data_ (std::move (bytes)) {}

    // A reference to the live data, not a copy: later writes show through it.
    const std::vector<char>& data() const { return data_; }
    void rewind() { position_ = 0; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override { return answerQuery (this, iid, obj); }
    VST3PROBE_UNKNOWN_METHODS

private:
    std::vector<char> data_;
    // May lie beyond the end of data_ after a seek; read and write both allow for that.
    Steinberg::int64 position_ = 0;
};

// Holds the changes of one parameter as pairs of sample offset and value. The identifier is fixed
// at construction, and ParameterChanges uses it to find the queue again.
class ParamValueQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
    explicit ParamValueQueue (Steinberg::Vst::ParamID id) : id_ (id) {}

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32> (points_.size()); }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 offset, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override { return answerQuery (this, iid, obj); }
    VST3PROBE_UNKNOWN_METHODS

private:
    Steinberg::Vst::ParamID id_;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points_;
};

// Keeps at most one queue per parameter: asking again for a known identifier returns the existing
// queue, so its points collect in one place.
class ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    // Sets how many different parameters can change at once. addParameterData refuses to go past
    // the reserved capacity, so this number is a limit and not just an optimisation.
    ParameterChanges() { queues_.reserve (64); }

    bool empty() const { return queues_.empty(); }
    // Destroys the queues, so pointers to them must no longer be used. The vector keeps its
    // capacity, which lets the object be filled again without another reserve.
    void clear() { queues_.clear(); }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32> (queues_.size()); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override { return answerQuery (this, iid, obj); }
    VST3PROBE_UNKNOWN_METHODS

private:
    // reserve() above keeps the queues from moving while the plug-in holds them
    std::vector<ParamValueQueue> queues_;
};

} // namespace vst3probe
