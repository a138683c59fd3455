// What a VST3 host reads from the module before and beside JUCE's own view:
// the factory, its classes and IDs, and the program list. Debian's JUCE 7.0.5
// wrapper differs from newer JUCE here: no "Plugin Compatibility Class", SDK
// "VST 3.7.2", and a program list with one program.
#include "HostFixture.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <dlfcn.h>

#include <array>
#include <cstring>

namespace
{
using namespace Steinberg;
using Tuid = std::array<unsigned char, 16>;

// Two fixed words, then "QWLT" and "gal2"; every word big-endian on Linux.
Tuid classId (std::uint32_t word1, std::uint32_t word2)
{
    Tuid id {};
    const std::uint32_t words[] = { word1, word2, 0x51574c54u /* QWLT */, 0x67616c32u /* gal2 */ };
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b)
            id[static_cast<size_t> (4 * w + b)] = static_cast<unsigned char> (words[w] >> (24 - 8 * b));
    return id;
}

Tuid toTuid (const TUID cid)
{
    Tuid id {};
    std::memcpy (id.data(), cid, id.size());
    return id;
}

juce::String toString (const Vst::String128 text) { return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text))); }

/** The module as a host opens it: dlopen, ModuleEntry, GetPluginFactory; closed in reverse. */
class Module
{
public:
    explicit Module (const juce::File& bundle)
    {
        const auto binary = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
        handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*)();
        auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
        entered = entry != nullptr && entry (handle);
        if (entered && getFactory != nullptr)
            factory = getFactory();
    }

    ~Module()
    {
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                exit();
        if (handle != nullptr)
            dlclose (handle);
    }

    void* handle = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
};
} // namespace

TEST (Vst3Factory, PublishesTheWrapperClassesWithIdsFromTheTwoCodes)
{
    Module module { juce::File (GALLIVANT_VST3_BUNDLE) };
    ASSERT_NE (module.handle, nullptr) << dlerror();
    ASSERT_TRUE (module.entered);
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo factoryInfo {};
    ASSERT_EQ (module.factory->getFactoryInfo (&factoryInfo), kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Quillwort");
    EXPECT_STREQ (factoryInfo.url, "https://quillwort.audio");
    EXPECT_STREQ (factoryInfo.email, "");
    EXPECT_EQ (factoryInfo.flags, PFactoryInfo::kUnicode);

    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (module.factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)), kResultOk);

    struct Expected
    {
        const char* category;
        Tuid id;
    };
    // JUCE 7.0.5 registers no "Plugin Compatibility Class" (ABCDEF01 C0DEF00D ...): two classes.
    const Expected classes[] = { { kVstAudioEffectClass, classId (0xABCDEF01u, 0x9182FAEBu) },
                                 { kVstComponentControllerClass, classId (0xABCDEF01u, 0x1234ABCDu) } };
    ASSERT_EQ (module.factory->countClasses(), 2);

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (classes[i].category);
        PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
        EXPECT_STREQ (info.category, classes[i].category);
        EXPECT_EQ (toTuid (info.cid), classes[i].id);
        EXPECT_STREQ (info.name, "Gallivant v2");
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_STREQ (info.subCategories, "Fx|Distortion");
        EXPECT_STREQ (info.vendor, "Quillwort");
        EXPECT_STREQ (info.version, "2.0.4");
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.2"); // the SDK inside Debian's JUCE 7.0.5
    }
    factory2->release();
}

namespace
{
class Vst3Plugin : public HostedPlugin
{
};
} // namespace

TEST_P (Vst3Plugin, KeepsItsOneProgramOutOfTheHostsProgramList)
{
    auto instance = create();
    ASSERT_NE (instance, nullptr);

    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Vst::IComponent* component = nullptr;
    } visitor;
    instance->getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);

    // No program-change parameter, so hosts list no programs ...
    EXPECT_EQ (instance->getNumPrograms(), 0);

    // ... though the unit info still describes a list holding the one program, which carries the
    // current preset's name (validators reject an empty one).
    Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (visitor.component->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)), kResultOk);
    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (list.programCount, 1);
    Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultOk);
    EXPECT_EQ (toString (name), "Default");
    units->release();
}

INSTANTIATE_TEST_SUITE_P (Formats, Vst3Plugin, ::testing::Values (PluginFormat::vst3),
                          [] (const auto&) { return std::string ("VST3"); });
