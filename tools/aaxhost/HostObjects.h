/*
 * Records a plug-in's description of itself as plain data that an Instance can run from. The
 * description code fills host objects through their AAX interfaces and passes them to one another
 * as IACFUnknown pointers; ownObject turns such a pointer back into the concrete class. The result
 * is a tree: a Collection lists effects, an effect lists components, and a component holds its
 * context fields and its process procedures. The links are raw pointers, because Host::make keeps
 * ownership in one list, so the tree must not be used after its Host is gone.
 */
#pragma once

// The objects the plug-in's description code asks the host to make through
// IACFComponentFactory::CreateComponent: the collection, effect descriptors,
// component descriptors and property maps, each recording what it is told.

#include "AAX.h"
#include "AAX_Callbacks.h"
#include "AAX_IACFCollection.h"
#include "AAX_IACFComponentDescriptor.h"
#include "AAX_IACFEffectDescriptor.h"
#include "AAX_IACFHostServices.h"
#include "AAX_IACFPropertyMap.h"
#include "AAX_IString.h"
#include "acfbaseapi.h"
#include "acfresult.h"
#include "acfunknown.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace aaxhost
{

bool sameUid (const acfUID& a, const acfUID& b);
std::string uidText (const acfUID& uid);
std::string fourCharCode (int64_t code);

// What went wrong on the plug-in's side of a call. Callbacks never throw (an
// exception must not cross the plug-in's frames); they record here, and the
// command fails when anything was recorded.
void fault (const std::string& what);
const std::vector<std::string>& faults();
void trace (const std::string& what);
void setVerbose (bool verbose);

// Lets the host find its own object behind an interface pointer the plug-in
// hands back (a property map given to a component, a component to an effect).
extern const acfIID IID_HostSelf;

// The base that ownObject casts from and that Host deletes through; both need it polymorphic,
// hence the virtual destructor. The AAX interfaces are separate bases, so a pointer to this one
// may differ in address from the interface pointer the plug-in holds.
class HostObject
{
public:
    virtual ~HostObject() = default;
};

// Reference counts are kept and checked, but nothing the host made is freed
// before the host ends: a plug-in that releases once too often trips a fault
// instead of freeing memory under the host.
#define AAXHOST_REFERENCES                                                                   \
    acfUInt32 ACFMETHODCALLTYPE AddRef() override { return ++references; }                   \
    acfUInt32 ACFMETHODCALLTYPE Release() override                                           \
    {                                                                                        \
        if (references == 0)                                                                 \
        {                                                                                    \
            fault (std::string ("released once too often: ") + objectName());               \
            return 0;                                                                        \
        }                                                                                    \
        return --references;                                                                 \
    }                                                                                        \
    acfUInt32 references = 1;

// Asks for the HostObject base and casts from there to T. A null pointer, an object that refuses
// the private ID and a host object of another class all give nullptr, so a caller has one case to
// test. The query writes through a void**, which adjusts no address: a QueryInterface answering
// IID_HostSelf must store a HostObject*, or the dynamic_cast would read a wrong address.
template <typename T>
T* ownObject (IACFUnknown* unknown)
{
    HostObject* self = nullptr;
    // No reference is given back here, so the answer to IID_HostSelf must not count one, as in
    // Controller::QueryInterface.
    if (unknown == nullptr || unknown->QueryInterface (IID_HostSelf, reinterpret_cast<void**> (&self)) != ACF_OK)
        return nullptr;
    return dynamic_cast<T*> (self);
}

class HostString final : public AAX_IString
{
public:
    HostString() = default;
    explicit HostString (std::string s) : text (std::move (s)) {}
    uint32_t Length() const override { return static_cast<uint32_t> (text.size()); }
    uint32_t MaxLength() const override { return 4096; }
    const char* Get() const override { return text.c_str(); }
    // Null counts as empty text, since a std::string must not be assigned a null pointer.
    void Set (const char* s) override { text = s != nullptr ? s : ""; }
    // Reads through the virtual Get, so the source may be another implementation of AAX_IString,
    // such as the plug-in's own string class.
    AAX_IString& operator= (const AAX_IString& other) override
    {
        text = other.Get();
        return *this;
    }
    AAX_IString& operator= (const char* s) override
    {
        Set (s);
        return *this;
    }
    std::string text;
};

using Properties = std::map<int32_t, int64_t>;

class PropertyMap final : public AAX_IACFPropertyMap_V3, public HostObject
{
public:
    ACFRESULT ACFMETHODCALLTYPE QueryInterface (const acfIID& iid, void** out) override;
    // The macro's Release names the object through objectName, so a class using it must define
    // that method. The count starts at 1 for whoever receives the new object: after one AddRef it
    // is 2, two Releases bring it to 0, and a third records a fault.
    AAXHOST_REFERENCES
    const char* objectName() const { return "property map"; }

    AAX_CBoolean GetProperty (AAX_EProperty p, AAX_CPropertyValue* out) const override;
    AAX_Result AddProperty (AAX_EProperty p, AAX_CPropertyValue v) override;
    AAX_Result RemoveProperty (AAX_EProperty p) override;
    AAX_Result AddPropertyWithIDArray (AAX_EProperty p, const AAX_SPlugInIdentifierTriad* ids, uint32_t count) override;
    AAX_CBoolean GetPropertyWithIDArray (AAX_EProperty p, const AAX_SPlugInIdentifierTriad** ids, uint32_t* count) const override;
    AAX_CBoolean GetProperty64 (AAX_EProperty p, AAX_CPropertyValue64* out) const override;
    AAX_Result AddProperty64 (AAX_EProperty p, AAX_CPropertyValue64 v) override;

    // Keyed by the AAX_EProperty number, so a property has one value; 64 bits hold what either
    // width of AddProperty passes.
    Properties values;
    // The vectors own their triads, so a recorded array does not depend on the caller's storage.
    std::map<int32_t, std::vector<AAX_SPlugInIdentifierTriad>> idArrays;
};

// One field of the algorithm's context, as the component declares it.
struct Field
{
    // Instance::prepare lays out audioIn, audioOut, bufferLength, sampleRate, clock, dataIn and
    // privateData; a component with a field of another kind can be described here but is refused
    // there.
    enum class Kind { audioIn, audioOut, bufferLength, sampleRate, clock, sideChainIn, dataIn, auxOut, privateData,
                      temporaryData, dma, midiNode, meters, reserved };
    Kind kind;
    // The slot in the algorithm's context array that gets this field's pointer. Instance::prepare
    // counts the slots from the highest index, so indices 0, 1 and 3 make four slots and are
    // refused for the gap at 2.
    int32_t index;
    int64_t size = 0;     // packet, block or element size in bytes; meter count
    uint32_t option = 0;  // data-in port type, private data options, node type
    std::string name;
};
const char* kindName (Field::Kind kind);

// One way to run a component. Stem formats and plug-in IDs are read from the properties here, so
// two procedures of one component can serve different channel layouts.
struct ProcessProc
{
    bool native = true;
    // Addresses inside the plug-in's binary, callable while Plugin keeps it loaded.
    // Instance::prepare needs process and skips a null instanceInit.
    AAX_CProcessProc process = nullptr;
    AAX_CInstanceInitProc instanceInit = nullptr;
    AAX_CBackgroundProc background = nullptr;
    Properties properties;
    AAX_CSelector id = 0;
};

// Keeps the layout and the procedures apart: the procs share one set of fields, and an Instance is
// made from one entry of procs together with its descriptor.
class ComponentDescriptor final : public AAX_IACFComponentDescriptor_V3, public HostObject
{
public:
    ACFRESULT ACFMETHODCALLTYPE QueryInterface (const acfIID& iid, void** out) override;
    AAXHOST_REFERENCES
    const char* objectName() const { return "component descriptor"; }

    AAX_Result Clear() override;
    AAX_Result AddReservedField (AAX_CFieldIndex index, uint32_t type) override;
    AAX_Result AddAudioIn (AAX_CFieldIndex index) override;
    AAX_Result AddAudioOut (AAX_CFieldIndex index) override;
    AAX_Result AddAudioBufferLength (AAX_CFieldIndex index) override;
    AAX_Result AddSampleRate (AAX_CFieldIndex index) override;
    AAX_Result AddClock (AAX_CFieldIndex index) override;
    AAX_Result AddSideChainIn (AAX_CFieldIndex index) override;
    AAX_Result AddDataInPort (AAX_CFieldIndex index, uint32_t packetSize, AAX_EDataInPortType type) override;
    AAX_Result AddAuxOutputStem (AAX_CFieldIndex index, int32_t stemFormat, const char name[]) override;
    AAX_Result AddPrivateData (AAX_CFieldIndex index, int32_t size, uint32_t options) override;
    AAX_Result AddDmaInstance (AAX_CFieldIndex index, AAX_IDma::EMode mode) override;
    AAX_Result AddMIDINode (AAX_CFieldIndex index, AAX_EMIDINodeType type, const char name[], uint32_t mask) override;
    AAX_Result AddProcessProc_Native (AAX_CProcessProc process, IACFUnknown* properties, AAX_CInstanceInitProc init,
                                      AAX_CBackgroundProc background, AAX_CSelector* id) override;
    AAX_Result AddProcessProc_TI (const char dll[], const char process[], IACFUnknown* properties, const char init[],
                                  const char background[], AAX_CSelector* id) override;
    AAX_Result AddMeters (AAX_CFieldIndex index, const AAX_CTypeID* ids, const uint32_t count) override;
    AAX_Result AddTemporaryData (AAX_CFieldIndex index, uint32_t elementSize) override;
    AAX_Result AddProcessProc (IACFUnknown* properties, AAX_CSelector* ids, int32_t idsSize) override;

    std::vector<Field> fields;
    std::vector<ProcessProc> procs;

private:
    AAX_Result add (Field field);
    AAX_Result addProc (ProcessProc proc, AAX_CSelector* id);
};

class EffectDescriptor final : public AAX_IACFEffectDescriptor_V2, public HostObject
{
public:
    ACFRESULT ACFMETHODCALLTYPE QueryInterface (const acfIID& iid, void** out) override;
    AAXHOST_REFERENCES
    const char* objectName() const { return "effect descriptor"; }

    AAX_Result AddComponent (IACFUnknown* component) override;
    AAX_Result AddName (const char* name) override;
    AAX_Result AddCategory (uint32_t category) override;
    AAX_Result AddCategoryBypassParameter (uint32_t category, AAX_CParamID id) override;
    AAX_Result AddProcPtr (void* proc, AAX_CProcPtrID id) override;
    AAX_Result SetProperties (IACFUnknown* properties) override;
    AAX_Result AddResourceInfo (AAX_EResourceType type, const char* info) override;
    AAX_Result AddMeterDescription (AAX_CTypeID id, const char* name, IACFUnknown* properties) override;
    AAX_Result AddControlMIDINode (AAX_CTypeID id, AAX_EMIDINodeType type, const char name[], uint32_t mask) override;

    std::vector<ComponentDescriptor*> components;
    std::vector<std::string> names;
    std::vector<uint32_t> categories;
    std::vector<std::pair<uint32_t, std::string>> bypassParameters;
    // The ID decides the real type behind the void*: Instance takes the entry for
    // kAAX_ProcPtrID_Create_EffectParameters and casts it to AAXCreateObjectProc before calling
    // it.
    std::map<int32_t, void*> procPtrs;
    Properties properties;
    std::vector<std::pair<int32_t, std::string>> resources;
    std::vector<std::pair<AAX_CTypeID, std::string>> meters;
    std::vector<std::string> midiNodes;
};

// Doubles as the plug-in definition that ACFRegisterPlugin answers; the Plugin constructor gets it
// back as an IACFPluginDefinition and finds this class again through ownObject.
class Collection final : public AAX_IACFCollection, public HostObject
{
public:
    ACFRESULT ACFMETHODCALLTYPE QueryInterface (const acfIID& iid, void** out) override;
    AAXHOST_REFERENCES
    const char* objectName() const { return "collection"; }

    ACFRESULT ACFMETHODCALLTYPE DefineAttribute (const acfUID&, const acfUID&, const void*, acfUInt32) override;
    ACFRESULT ACFMETHODCALLTYPE GetAttributeInfo (const acfUID&, acfUID*, acfUInt32*) override;
    ACFRESULT ACFMETHODCALLTYPE CopyAttribute (const acfUID&, const acfUID&, void*, acfUInt32) override;
    ACFRESULT ACFMETHODCALLTYPE InitializePlugin (const acfUID&, acfUInt32, acfUInt32, const acfWChar*, const acfUID&,
                                                  const acfWChar*, acfUInt32, acfBool) override;

    AAX_Result AddEffect (const char* id, IACFUnknown* descriptor) override;
    AAX_Result SetManufacturerName (const char* name) override;
    AAX_Result AddPackageName (const char* name) override;
    AAX_Result SetPackageVersion (uint32_t version) override;
    AAX_Result SetProperties (IACFUnknown* properties) override;

    std::vector<std::pair<std::string, EffectDescriptor*>> effects;
    std::string manufacturer;
    std::vector<std::string> packageNames;
    uint32_t packageVersion = 0;
    // Tells a version set to 0 from one not set, since packageVersion starts at 0.
    bool versionSet = false;
    Properties properties;
};

// Asserts and traces of the plug-in's AAX library: an assert is a fault.
class HostServices final : public AAX_IACFHostServices_V3, public HostObject
{
public:
    ACFRESULT ACFMETHODCALLTYPE QueryInterface (const acfIID& iid, void** out) override;
    AAXHOST_REFERENCES
    const char* objectName() const { return "host services"; }

    AAX_Result Assert (const char* file, int32_t line, const char* note) override;
    AAX_Result Trace (int32_t priority, const char* message) override;
    AAX_Result StackTrace (int32_t priority, int32_t stackPriority, const char* message) override;
    AAX_Result HandleAssertFailure (const char* file, int32_t line, const char* note, int32_t flags) const override;
};

// The host's unknown, handed to every ACF entry point: the component factory.
class Host final : public IACFComponentFactory, public HostObject
{
public:
    ACFRESULT ACFMETHODCALLTYPE QueryInterface (const acfIID& iid, void** out) override;
    AAXHOST_REFERENCES
    const char* objectName() const { return "host"; }

    ACFRESULT ACFMETHODCALLTYPE CreateComponent (const acfUID& id, IACFUnknown* outer, const acfIID& iid, void** out) override;
    ACFRESULT ACFMETHODCALLTYPE CreateInstance (const acfCLSID& id, IACFUnknown* outer, const acfIID& iid, void** out) override;
    ACFRESULT ACFMETHODCALLTYPE GetClassFactory (const acfCLSID& id, const acfIID& iid, void** out) override;
    ACFRESULT ACFMETHODCALLTYPE FindDefinition (const acfUID& id, const acfIID& iid, IACFDefinition** out) override;
    ACFRESULT ACFMETHODCALLTYPE EnumDefinitions (const acfUID& id, IACFEnumDefinitions** out) override;

    // Creates a T that lives as long as this Host, whatever its reference count does. T must
    // derive from HostObject and need no constructor arguments.
    template <typename T>
    T* make()
    {
        auto object = std::make_unique<T>();
        // Taken before the move, which leaves object empty.
        auto* raw = object.get();
        objects.push_back (std::move (object));
        return raw;
    }

    // Components asked for that this host does not make.
    std::vector<std::string> unanswered;
    HostServices services;

private:
    // The list holds pointers, so the objects keep their addresses when it grows.
    std::vector<std::unique_ptr<HostObject>> objects;
};

} // namespace aaxhost
