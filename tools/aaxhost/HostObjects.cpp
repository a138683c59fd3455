/*
 * Implements the host's side of the AAX plug-in interfaces, so that a plug-in binary can describe
 * itself and the host can inspect the description afterwards. A plug-in asks Host::CreateComponent
 * for property maps, component descriptors, effect descriptors and a collection, fills them, then
 * links them through AddComponent and AddEffect. Linked descriptors are shared by reference count,
 * while property maps are copied when handed over, so a map must be filled before it is passed on.
 * Objects the host made are told from foreign ones by a private interface id. Misuse goes into one
 * process-wide fault list, and requests the host cannot meet go into the Host's unanswered list.
 */
#include "HostObjects.h"

#include "AAX_Errors.h"
#include "AAX_UIDs.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace aaxhost
{

// {7a1c0d35-4f61-4c4e-9b3e-2d5a6c1f0e77}: no plug-in knows it.
const acfIID IID_HostSelf = { 0x7a1c0d35, 0x4f61, 0x4c4e, { 0x9b, 0x3e, 0x2d, 0x5a, 0x6c, 0x1f, 0x0e, 0x77 } };

namespace
{
// Shared by the whole process rather than held per Host. fault() appends to it and nothing here
// empties it, so faults from several binaries loaded in turn would accumulate.
std::vector<std::string> recordedFaults;
bool verboseTraces = false;

// The answer to QueryInterface: the interface asked for, counted.
template <typename Interface, typename Object>
ACFRESULT answer (Object* object, void** out)
{
    *out = static_cast<Interface*> (object);
    // The cast above goes through Interface rather than straight to void*, because the caller will
    // use the pointer as that interface and a base class may sit at a different address from the
    // object. The reference added here belongs to the caller, who has to Release it.
    object->AddRef();
    return ACF_OK;
}

// Clears the result as well as refusing, so a caller that ignores the code finds null and not a
// stale pointer. A null out is tolerated because CreateInstance and GetClassFactory pass theirs on
// unchecked.
ACFRESULT noInterface (void** out)
{
    if (out != nullptr)
        *out = nullptr;
    return ACF_E_NOINTERFACE;
}

// The answer to IID_HostSelf. The parameter type converts the object to HostObject* before it
// becomes a void*, so the reader must cast back to HostObject* first and only then to the concrete
// class. Unlike answer(), this adds no reference, so the result must not be released.
ACFRESULT self (HostObject* object, void** out)
{
    *out = object;
    return ACF_OK;
}

// Plug-ins may pass null names, and constructing a std::string from a null pointer is undefined
// behaviour; null becomes an empty string instead.
std::string text (const char* s) { return s != nullptr ? s : ""; }
} // namespace

// Comparing raw bytes works because the fields, 4 + 2 + 2 + 8 bytes, lie together without padding.
bool sameUid (const acfUID& a, const acfUID& b) { return std::memcmp (&a, &b, sizeof (acfUID)) == 0; }

std::string uidText (const acfUID& uid)
{
    // The text is 36 characters, 8-4-4-4-12 with four dashes, plus the terminating zero, so 40
    // bytes are enough. IID_HostSelf, for instance, comes out as
    // 7a1c0d35-4f61-4c4e-9b3e-2d5a6c1f0e77.
    char out[40];
    std::snprintf (out, sizeof out, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", (unsigned) uid.Data1, uid.Data2,
                   uid.Data3, uid.Data4[0], uid.Data4[1], uid.Data4[2], uid.Data4[3], uid.Data4[4], uid.Data4[5],
                   uid.Data4[6], uid.Data4[7]);
    return out;
}

// Reads the low 32 bits as four characters, highest byte first: 0x41424344 gives "ABCD". If one
// byte is not printable ASCII the whole code is shown in hex instead, so 0x41420001 gives
// "0x41420001" and never a half-readable mix.
std::string fourCharCode (int64_t code)
{
    const auto v = static_cast<uint32_t> (code);
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const auto c = static_cast<char> ((v >> shift) & 0xff);
        // Bytes from 0x80 up are refused whether char is signed or not: as signed they are
        // negative and fall below 0x20, as unsigned they exceed 0x7e.
        if (c < 0x20 || c > 0x7e)
            return "0x" + [v] { char hex[16]; std::snprintf (hex, sizeof hex, "%08x", (unsigned) v); return std::string (hex); }();
        s += c;
    }
    return s;
}

// Only records and prints; it neither throws nor stops anything. Callers decide for themselves
// whether to return an error as well, and several carry on with AAX_SUCCESS.
void fault (const std::string& what)
{
    recordedFaults.push_back (what);
    std::cerr << "aaxhost: " << what << "\n";
}

// Returns the live list, not a copy, so later faults show up through the same reference, and
// iterators into it may be invalidated by the next fault().
const std::vector<std::string>& faults() { return recordedFaults; }

// Unlike a fault, a trace is not stored: with verbose off the message is lost.
void trace (const std::string& what)
{
    if (verboseTraces)
        std::cerr << "aaxhost: " << what << "\n";
}

void setVerbose (bool verbose) { verboseTraces = verbose; }

const char* kindName (Field::Kind kind)
{
    // There is no default case, so compilers that check enum switches can point out a Kind added
    // without a name. The "?" below is reached only by a value outside the cases.
    switch (kind)
    {
        case Field::Kind::audioIn: return "audio in";
        case Field::Kind::audioOut: return "audio out";
        case Field::Kind::bufferLength: return "buffer length";
        case Field::Kind::sampleRate: return "sample rate";
        case Field::Kind::clock: return "clock";
        case Field::Kind::sideChainIn: return "side-chain in";
        case Field::Kind::dataIn: return "data in";
        case Field::Kind::auxOut: return "aux output stem";
        case Field::Kind::privateData: return "private data";
        case Field::Kind::temporaryData: return "temporary data";
        case Field::Kind::dma: return "dma";
        case Field::Kind::midiNode: return "midi node";
        case Field::Kind::meters: return "meters";
        case Field::Kind::reserved: return "reserved";
    }
    return "?";
}

//==============================================================================
ACFRESULT PropertyMap::QueryInterface (const acfIID& iid, void** out)
{
    if (out == nullptr)
        return ACF_E_POINTER;
    // The versions of the interface extend one another, so one pointer to the newest serves a
    // plug-in that asks for an older one.
    if (sameUid (iid, IID_IACFUnknown) || sameUid (iid, IID_IAAXPropertyMapV1) || sameUid (iid, IID_IAAXPropertyMapV2)
        || sameUid (iid, IID_IAAXPropertyMapV3))
        return answer<AAX_IACFPropertyMap_V3> (this, out);
    if (sameUid (iid, IID_HostSelf))
        return self (this, out);
    return noInterface (out);
}

// The return value says whether the property exists; out may be null when that is all the caller
// wants. Values are stored in one table shared with the 64-bit calls, so one set through
// AddProperty64 can be read here, narrowed to AAX_CPropertyValue.
AAX_CBoolean PropertyMap::GetProperty (AAX_EProperty p, AAX_CPropertyValue* out) const
{
    const auto found = values.find (p);
    if (found == values.end())
        return 0;
    if (out != nullptr)
        *out = static_cast<AAX_CPropertyValue> (found->second);
    return 1;
}

AAX_Result PropertyMap::AddProperty (AAX_EProperty p, AAX_CPropertyValue v)
{
    // Adding a property again replaces its value; it is not an error.
    values[p] = v;
    return AAX_SUCCESS;
}

AAX_Result PropertyMap::RemoveProperty (AAX_EProperty p)
{
    values.erase (p);
    return AAX_SUCCESS;
}

AAX_Result PropertyMap::AddPropertyWithIDArray (AAX_EProperty p, const AAX_SPlugInIdentifierTriad* ids, uint32_t count)
{
    // A null array is acceptable with a count of 0 and stores an empty list, which
    // GetPropertyWithIDArray still reports as present.
    if (ids == nullptr && count > 0)
        return AAX_ERROR_NULL_ARGUMENT;
    // The identifiers are copied, so the plug-in's array need not outlive the call. They live in a
    // table of their own, apart from the plain values.
    idArrays[p].assign (ids, ids + count);
    return AAX_SUCCESS;
}

// Hands out a pointer into the map's own storage. It stays usable only while the map exists and
// until the same property is given a new array, so callers must neither free nor keep it.
AAX_CBoolean PropertyMap::GetPropertyWithIDArray (AAX_EProperty p, const AAX_SPlugInIdentifierTriad** ids, uint32_t* count) const
{
    const auto found = idArrays.find (p);
    if (found == idArrays.end() || ids == nullptr || count == nullptr)
        return 0;
    *ids = found->second.data();
    *count = static_cast<uint32_t> (found->second.size());
    return 1;
}

AAX_CBoolean PropertyMap::GetProperty64 (AAX_EProperty p, AAX_CPropertyValue64* out) const
{
    const auto found = values.find (p);
    if (found == values.end())
        return 0;
    if (out != nullptr)
        *out = found->second;
    return 1;
}

AAX_Result PropertyMap::AddProperty64 (AAX_EProperty p, AAX_CPropertyValue64 v)
{
    values[p] = v;
    return AAX_SUCCESS;
}

//==============================================================================
ACFRESULT ComponentDescriptor::QueryInterface (const acfIID& iid, void** out)
{
    if (out == nullptr)
        return ACF_E_POINTER;
    if (sameUid (iid, IID_IACFUnknown) || sameUid (iid, IID_IAAXComponentDescriptorV1)
        || sameUid (iid, IID_IAAXComponentDescriptorV2) || sameUid (iid, IID_IAAXComponentDescriptorV3))
        return answer<AAX_IACFComponentDescriptor_V3> (this, out);
    if (sameUid (iid, IID_HostSelf))
        return self (this, out);
    return noInterface (out);
}

// The single gate for the Add... field methods: a field enters the list only with an index of 0 or
// more that is not already taken. A refused field is dropped and the list stays as it was.
AAX_Result ComponentDescriptor::add (Field field)
{
    if (field.index < 0)
    {
        fault ("a component field has the negative index " + std::to_string (field.index));
        return AAX_ERROR_INVALID_FIELD_INDEX;
    }
    for (const auto& f : fields)
    {
        // The exemption looks at the new field only: an aux output stem may reuse an index already
        // present, but another kind of field arriving after a stem with the same index is refused.
        if (f.index == field.index && field.kind != Field::Kind::auxOut)
        {
            fault ("the component declares field " + std::to_string (field.index) + " twice");
            return AAX_ERROR_INVALID_FIELD_INDEX;
        }
    }
    fields.push_back (std::move (field));
    return AAX_SUCCESS;
}

AAX_Result ComponentDescriptor::Clear()
{
    fields.clear();
    // With the procedures gone, addProc numbers from 1 again, so selectors given out before Clear
    // no longer identify anything reliably.
    procs.clear();
    return AAX_SUCCESS;
}

AAX_Result ComponentDescriptor::AddReservedField (AAX_CFieldIndex index, uint32_t type)
{
    // Field's two numbers mean different things by kind. The first holds a packet size, stem
    // format, byte count, meter count or element size; the second a type, option set or DMA mode.
    // Both are 0 where a kind has nothing to say, and here only the second is used.
    return add ({ Field::Kind::reserved, index, 0, type, {} });
}
AAX_Result ComponentDescriptor::AddAudioIn (AAX_CFieldIndex index) { return add ({ Field::Kind::audioIn, index, 0, 0, {} }); }
AAX_Result ComponentDescriptor::AddAudioOut (AAX_CFieldIndex index) { return add ({ Field::Kind::audioOut, index, 0, 0, {} }); }
AAX_Result ComponentDescriptor::AddAudioBufferLength (AAX_CFieldIndex index) { return add ({ Field::Kind::bufferLength, index, 0, 0, {} }); }
AAX_Result ComponentDescriptor::AddSampleRate (AAX_CFieldIndex index) { return add ({ Field::Kind::sampleRate, index, 0, 0, {} }); }
AAX_Result ComponentDescriptor::AddClock (AAX_CFieldIndex index) { return add ({ Field::Kind::clock, index, 0, 0, {} }); }
AAX_Result ComponentDescriptor::AddSideChainIn (AAX_CFieldIndex index) { return add ({ Field::Kind::sideChainIn, index, 0, 0, {} }); }

AAX_Result ComponentDescriptor::AddDataInPort (AAX_CFieldIndex index, uint32_t packetSize, AAX_EDataInPortType type)
{
    // An empty packet is reported but the field is still added, so the fault list, not the return
    // value, tells of it. AddPrivateData treats sizes of 0 or less the same way.
    if (packetSize == 0)
        fault ("data-in port " + std::to_string (index) + " has packets of 0 bytes");
    return add ({ Field::Kind::dataIn, index, packetSize, static_cast<uint32_t> (type), {} });
}

AAX_Result ComponentDescriptor::AddAuxOutputStem (AAX_CFieldIndex index, int32_t stemFormat, const char name[])
{
    return add ({ Field::Kind::auxOut, index, stemFormat, 0, text (name) });
}

AAX_Result ComponentDescriptor::AddPrivateData (AAX_CFieldIndex index, int32_t size, uint32_t options)
{
    if (size <= 0)
        fault ("private data field " + std::to_string (index) + " has " + std::to_string (size) + " bytes");
    return add ({ Field::Kind::privateData, index, size, options, {} });
}

AAX_Result ComponentDescriptor::AddDmaInstance (AAX_CFieldIndex index, AAX_IDma::EMode mode)
{
    return add ({ Field::Kind::dma, index, 0, static_cast<uint32_t> (mode), {} });
}

AAX_Result ComponentDescriptor::AddMIDINode (AAX_CFieldIndex index, AAX_EMIDINodeType type, const char name[], uint32_t)
{
    return add ({ Field::Kind::midiNode, index, 0, static_cast<uint32_t> (type), text (name) });
}

AAX_Result ComponentDescriptor::AddMeters (AAX_CFieldIndex index, const AAX_CTypeID*, const uint32_t count)
{
    // Only the number of meters is kept here; the type ids are not.
    return add ({ Field::Kind::meters, index, count, 0, {} });
}

AAX_Result ComponentDescriptor::AddTemporaryData (AAX_CFieldIndex index, uint32_t elementSize)
{
    return add ({ Field::Kind::temporaryData, index, elementSize, 0, {} });
}

AAX_Result ComponentDescriptor::addProc (ProcessProc proc, AAX_CSelector* id)
{
    // Selectors are the position in the list plus one: the first procedure gets 1, the second 2.
    // Zero is therefore never a selector, which lets AddProcessProc use it to end its list.
    proc.id = static_cast<AAX_CSelector> (procs.size() + 1);
    if (id != nullptr)
        *id = proc.id;
    procs.push_back (std::move (proc));
    return AAX_SUCCESS;
}

AAX_Result ComponentDescriptor::AddProcessProc_Native (AAX_CProcessProc process, IACFUnknown* properties,
                                                       AAX_CInstanceInitProc init, AAX_CBackgroundProc background,
                                                       AAX_CSelector* id)
{
    auto* map = ownObject<PropertyMap> (properties);
    // Two cases look alike after the lookup: no map at all, which is allowed and leaves the
    // procedure without properties, and a map from elsewhere, which cannot be read and is refused.
    if (properties != nullptr && map == nullptr)
    {
        fault ("a process procedure came with a property map the host did not make");
        return AAX_ERROR_INVALID_ARGUMENT;
    }
    if (process == nullptr)
    {
        fault ("a native process procedure is null");
        return AAX_ERROR_NULL_ARGUMENT;
    }
    ProcessProc proc;
    proc.process = process;
    proc.instanceInit = init;
    proc.background = background;
    if (map != nullptr)
        proc.properties = map->values;
    return addProc (std::move (proc), id);
}

// Notes that a TI variant exists, marked as not native, with its properties and a selector. The
// file and procedure names are ignored and there is no function pointer to call.
AAX_Result ComponentDescriptor::AddProcessProc_TI (const char[], const char[], IACFUnknown* properties, const char[],
                                                   const char[], AAX_CSelector* id)
{
    ProcessProc proc;
    proc.native = false;
    if (auto* map = ownObject<PropertyMap> (properties))
        proc.properties = map->values;
    return addProc (std::move (proc), id);
}

// Registers the procedures that one property map describes: the ids present in the map decide
// which variants are made, and the function pointers come from the map too. It can yield none, one
// or two procedures.
AAX_Result ComponentDescriptor::AddProcessProc (IACFUnknown* properties, AAX_CSelector* ids, int32_t idsSize)
{
    auto* map = ownObject<PropertyMap> (properties);
    if (map == nullptr)
    {
        fault ("AddProcessProc without a property map of the host's");
        return AAX_ERROR_NULL_ARGUMENT;
    }
    const auto& v = map->values;
    auto has = [&] (AAX_EProperty p) { return v.count (p) != 0; };
    // Function addresses travel in the map as integers and are turned back into pointers here. A
    // missing property becomes null, which AddProcessProc_Native refuses for the process procedure
    // but accepts for the init and background ones.
    auto pointer = [&] (AAX_EProperty p) { return has (p) ? reinterpret_cast<void*> (static_cast<intptr_t> (v.at (p))) : nullptr; };
    std::vector<AAX_CSelector> made;
    // Native and AudioSuite share one entry: a map with both ids still registers a single
    // procedure.
    if (has (AAX_eProperty_PlugInID_Native) || has (AAX_eProperty_PlugInID_AudioSuite))
    {
        AAX_CSelector id = 0;
        const auto result = AddProcessProc_Native (reinterpret_cast<AAX_CProcessProc> (pointer (AAX_eProperty_NativeProcessProc)),
                                                   properties,
                                                   reinterpret_cast<AAX_CInstanceInitProc> (pointer (AAX_eProperty_NativeInstanceInitProc)),
                                                   reinterpret_cast<AAX_CBackgroundProc> (pointer (AAX_eProperty_NativeBackgroundProc)),
                                                   &id);
        if (result != AAX_SUCCESS)
            return result;
        made.push_back (id);
    }
    if (has (AAX_eProperty_PlugInID_TI))
    {
        AAX_CSelector id = 0;
        // The result needs no check, since the TI path ends in addProc, which always succeeds.
        AddProcessProc_TI (nullptr, nullptr, properties, nullptr, nullptr, &id);
        made.push_back (id);
    }
    if (ids != nullptr)
    {
        // The array needs room for the selectors and a closing 0. With native and TI both made on
        // an empty descriptor, a size of 2 is refused, while a size of 3 receives 1, 2, 0.
        if (idsSize <= static_cast<int32_t> (made.size()))
            return AAX_ERROR_ARGUMENT_BUFFER_OVERFLOW;
        for (size_t i = 0; i < made.size(); ++i)
            ids[i] = made[i];
        ids[made.size()] = 0;
    }
    return AAX_SUCCESS;
}

//==============================================================================
ACFRESULT EffectDescriptor::QueryInterface (const acfIID& iid, void** out)
{
    if (out == nullptr)
        return ACF_E_POINTER;
    if (sameUid (iid, IID_IACFUnknown) || sameUid (iid, IID_IAAXEffectDescriptorV1) || sameUid (iid, IID_IAAXEffectDescriptorV2))
        return answer<AAX_IACFEffectDescriptor_V2> (this, out);
    if (sameUid (iid, IID_HostSelf))
        return self (this, out);
    return noInterface (out);
}

AAX_Result EffectDescriptor::AddComponent (IACFUnknown* component)
{
    auto* c = ownObject<ComponentDescriptor> (component);
    if (c == nullptr)
    {
        fault ("AddComponent with a component descriptor the host did not make");
        return AAX_ERROR_NULL_ARGUMENT;
    }
    // The effect takes its own reference, so the component survives the plug-in releasing its
    // pointer. As the object is shared and not copied, fields added to it later are seen through
    // the effect as well.
    c->AddRef();
    components.push_back (c);
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddName (const char* name)
{
    names.push_back (text (name));
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddCategory (uint32_t category)
{
    categories.push_back (category);
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddCategoryBypassParameter (uint32_t category, AAX_CParamID id)
{
    bypassParameters.emplace_back (category, text (id));
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddProcPtr (void* proc, AAX_CProcPtrID id)
{
    // A null procedure is reported yet still stored, so readers of procPtrs must expect null
    // entries. A second procedure with the same id replaces the first.
    if (proc == nullptr)
        fault ("procedure " + std::to_string (id) + " is null");
    procPtrs[id] = proc;
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::SetProperties (IACFUnknown* map)
{
    auto* p = ownObject<PropertyMap> (map);
    if (p == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    // Replaces the whole set, so properties from an earlier call are not merged in. A null or
    // foreign map leaves the old set untouched and is reported only through the return value.
    properties = p->values;
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddResourceInfo (AAX_EResourceType type, const char* info)
{
    resources.emplace_back (static_cast<int32_t> (type), text (info));
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddMeterDescription (AAX_CTypeID id, const char* name, IACFUnknown*)
{
    meters.emplace_back (id, text (name));
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddControlMIDINode (AAX_CTypeID, AAX_EMIDINodeType, const char name[], uint32_t)
{
    midiNodes.push_back (text (name));
    return AAX_SUCCESS;
}

//==============================================================================
ACFRESULT Collection::QueryInterface (const acfIID& iid, void** out)
{
    if (out == nullptr)
        return ACF_E_POINTER;
    // The ACF definition interfaces are bases of the collection interface, so the same pointer
    // answers all four ids.
    if (sameUid (iid, IID_IACFUnknown) || sameUid (iid, IID_IACFDefinition) || sameUid (iid, IID_IACFPluginDefinition)
        || sameUid (iid, IID_IAAXCollectionV1))
        return answer<AAX_IACFCollection> (this, out);
    if (sameUid (iid, IID_HostSelf))
        return self (this, out);
    return noInterface (out);
}

// The definition's attributes are the ACF loader's business, not the plug-in's.
ACFRESULT Collection::DefineAttribute (const acfUID&, const acfUID&, const void*, acfUInt32) { return ACF_E_NOTIMPL; }
ACFRESULT Collection::GetAttributeInfo (const acfUID&, acfUID*, acfUInt32*) { return ACF_E_NOTIMPL; }
ACFRESULT Collection::CopyAttribute (const acfUID&, const acfUID&, void*, acfUInt32) { return ACF_E_NOTIMPL; }
ACFRESULT Collection::InitializePlugin (const acfUID&, acfUInt32, acfUInt32, const acfWChar*, const acfUID&, const acfWChar*,
                                        acfUInt32, acfBool)
{
    return ACF_E_NOTIMPL;
}

AAX_Result Collection::AddEffect (const char* id, IACFUnknown* descriptor)
{
    auto* d = ownObject<EffectDescriptor> (descriptor);
    // Both are checked before the loop below, which compares id with the stored identifiers and
    // would not stand a null.
    if (d == nullptr || id == nullptr)
    {
        fault ("AddEffect without an identifier or with an effect descriptor the host did not make");
        return AAX_ERROR_NULL_ARGUMENT;
    }
    // A repeated identifier is reported, but the effect is added all the same, so effects can hold
    // the same identifier more than once and a lookup must not assume it is unique.
    for (const auto& e : effects)
        if (e.first == id)
            fault (std::string ("the effect ") + id + " is added twice");
    d->AddRef();
    effects.emplace_back (id, d);
    return AAX_SUCCESS;
}

AAX_Result Collection::SetManufacturerName (const char* name)
{
    manufacturer = text (name);
    return AAX_SUCCESS;
}

AAX_Result Collection::AddPackageName (const char* name)
{
    packageNames.push_back (text (name));
    return AAX_SUCCESS;
}

AAX_Result Collection::SetPackageVersion (uint32_t version)
{
    packageVersion = version;
    // Kept separately so that a version explicitly set to 0 can be told from one never set.
    versionSet = true;
    return AAX_SUCCESS;
}

AAX_Result Collection::SetProperties (IACFUnknown* map)
{
    auto* p = ownObject<PropertyMap> (map);
    if (p == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    properties = p->values;
    return AAX_SUCCESS;
}

//==============================================================================
ACFRESULT HostServices::QueryInterface (const acfIID& iid, void** out)
{
    if (out == nullptr)
        return ACF_E_POINTER;
    if (sameUid (iid, IID_IACFUnknown) || sameUid (iid, IID_IAAXHostServicesV1) || sameUid (iid, IID_IAAXHostServicesV2)
        || sameUid (iid, IID_IAAXHostServicesV3))
        return answer<AAX_IACFHostServices_V3> (this, out);
    return noInterface (out);
}

// A failed assertion becomes a fault and the call returns normally, so the plug-in keeps running
// and further problems can be collected. HandleAssertFailure does the same and ignores its flags.
AAX_Result HostServices::Assert (const char* file, int32_t line, const char* note)
{
    fault ("the plug-in's assertion failed at " + text (file) + ":" + std::to_string (line) + ": " + text (note));
    return AAX_SUCCESS;
}

AAX_Result HostServices::Trace (int32_t priority, const char* message)
{
    trace ("trace " + std::to_string (priority) + ": " + text (message));
    return AAX_SUCCESS;
}

// No stack is captured; the message is treated as an ordinary trace at the first priority, and the
// second is ignored.
AAX_Result HostServices::StackTrace (int32_t priority, int32_t, const char* message) { return Trace (priority, message); }

AAX_Result HostServices::HandleAssertFailure (const char* file, int32_t line, const char* note, int32_t) const
{
    fault ("the plug-in's assertion failed at " + text (file) + ":" + std::to_string (line) + ": " + text (note));
    return AAX_SUCCESS;
}

//==============================================================================
ACFRESULT Host::QueryInterface (const acfIID& iid, void** out)
{
    if (out == nullptr)
        return ACF_E_POINTER;
    if (sameUid (iid, IID_IACFUnknown) || sameUid (iid, IID_IACFComponentFactory))
        return answer<IACFComponentFactory> (this, out);
    if (sameUid (iid, IID_HostSelf))
        return self (this, out);
    return noInterface (out);
}

// The plug-in's way to obtain host objects. The result is cleared before anything else, so
// failures that return early leave null behind, and a refused component or interface is noted in
// unanswered to show what the plug-in wanted.
ACFRESULT Host::CreateComponent (const acfUID& id, IACFUnknown* outer, const acfIID& iid, void** out)
{
    if (out == nullptr)
        return ACF_E_POINTER;
    *out = nullptr;
    if (outer != nullptr)
    {
        fault ("CreateComponent with an outer object: the host's components do not aggregate");
        return ACF_E_INVALIDARG;
    }
    // One set of host services for the whole binary: its library asks for it on start-up.
    if (sameUid (id, AAXCompID_HostServices))
    {
        // Each request gets the same services object with its count raised, not a new one.
        const auto result = services.QueryInterface (iid, out);
        if (result != ACF_OK)
            unanswered.push_back ("interface " + uidText (iid) + " of the host services");
        return result;
    }
    IACFUnknown* made = nullptr;
    if (sameUid (id, AAXCompID_AAXCollection))
        made = make<Collection>();
    else if (sameUid (id, AAXCompID_AAXEffectDescriptor))
        made = make<EffectDescriptor>();
    else if (sameUid (id, AAXCompID_AAXComponentDescriptor))
        made = make<ComponentDescriptor>();
    else if (sameUid (id, AAXCompID_AAXPropertyMap))
        made = make<PropertyMap>();
    // Still null when the id matched none of the four classes above.
    if (made == nullptr)
    {
        unanswered.push_back ("component " + uidText (id));
        return ACF_E_CLASSNOTREG;
    }
    const auto result = made->QueryInterface (iid, out);
    if (result != ACF_OK)
        unanswered.push_back ("interface " + uidText (iid) + " of component " + uidText (id));
    return result;
}

// Creating by class id, class factories and definitions are not offered. These four methods note
// the request, clear the result if there is somewhere to write it, and return an error the plug-in
// can handle.
ACFRESULT Host::CreateInstance (const acfCLSID& id, IACFUnknown*, const acfIID&, void** out)
{
    unanswered.push_back ("instance " + uidText (id));
    noInterface (out);
    return ACF_E_CLASSNOTREG;
}

ACFRESULT Host::GetClassFactory (const acfCLSID& id, const acfIID&, void** out)
{
    unanswered.push_back ("class factory " + uidText (id));
    noInterface (out);
    return ACF_E_CLASSNOTREG;
}

ACFRESULT Host::FindDefinition (const acfUID& id, const acfIID&, IACFDefinition** out)
{
    unanswered.push_back ("definition " + uidText (id));
    // Cleared by hand because an IACFDefinition** does not convert to the void** that noInterface
    // takes.
    if (out != nullptr)
        *out = nullptr;
    return ACF_E_UNKNOWNDEFINITION;
}

ACFRESULT Host::EnumDefinitions (const acfUID& id, IACFEnumDefinitions** out)
{
    unanswered.push_back ("definitions of " + uidText (id));
    if (out != nullptr)
        *out = nullptr;
    return ACF_E_NOTIMPL;
}

} // namespace aaxhost
