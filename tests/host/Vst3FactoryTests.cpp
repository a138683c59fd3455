// What a VST3 host reads from the module before and beside JUCE's own view:
// the factory, its classes and IDs, and the program list. Where JUCE releases
// differ (the compatibility class, the SDK string) WrapperExpectations.h says
// what this build's release shows.
#include "HostFixture.h"
#include "WrapperExpectations.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <public.sdk/source/common/memorystream.h>
#if __has_include(<pluginterfaces/base/iplugincompatibility.h>)
 #include <pluginterfaces/base/iplugincompatibility.h>
 // Whether the SDK has this header is settled here once, because IPluginCompatibility can be named
 // only where it exists; the compatibility test compiles either its real body or a plain failure
 // from this value.
 #define GALLIVANT_SDK_HAS_COMPATIBILITY 1
#else
 #define GALLIVANT_SDK_HAS_COMPATIBILITY 0
#endif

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
    // Shifts of 24, 16, 8 and 0 take each word from its top byte down, so 0xABCDEF01 is stored as
    // AB CD EF 01 whatever the machine's own byte order.
    Tuid id {};
    const std::uint32_t words[] = { word1, word2, 0x51574c54u /* QWLT */, 0x67616c32u /* gal2 */ };
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b)
            id[static_cast<size_t> (4 * w + b)] = static_cast<unsigned char> (words[w] >> (24 - 8 * b));
    return id;
}

// TUID is an array type and so arrives here as a pointer: the length has to come from id. As a
// std::array the ID compares by content with ==, which the plain array would not.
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
    // A step that fails leaves the later members at their defaults instead of throwing, so a test
    // can assert handle, entered and factory in that order to see how far loading came.
    explicit Module (const juce::File& bundle)
    {
       #if defined(__aarch64__)
        const char* const folder = "Contents/aarch64-linux";
       #else
        const char* const folder = "Contents/x86_64-linux";
       #endif
        // The binary carries the bundle's own name: for Name.vst3 on x86-64 it is
        // Contents/x86_64-linux/Name.so.
        const auto binary = bundle.getChildFile (folder).getChildFile (bundle.getFileNameWithoutExtension() + ".so");
        // RTLD_NOW resolves the module's symbols at once, so a missing one fails here, where
        // dlerror can name it, and not in a later call. RTLD_LOCAL keeps the module's symbols from
        // serving libraries loaded later.
        handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*)();
        auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
        // A module without ModuleEntry, or whose entry returns false, counts as not entered: it is
        // asked for no factory and gets no ModuleExit.
        entered = entry != nullptr && entry (handle);
        if (entered && getFactory != nullptr)
            factory = getFactory();
    }

    ~Module()
    {
        // The order matters: release and ModuleExit both run code inside the module, so dlclose
        // comes last. ModuleExit pairs with a successful ModuleEntry and is skipped otherwise.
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

    // Sub-categories, vendor and version are in PClassInfo2, which needs the second factory
    // interface. The query hands out a reference of its own, released at the end of the test while
    // the module is still loaded.
    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (module.factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)), kResultOk);

    using gallivant::wrapperExpectations;
    static_assert (GALLIVANT_JUCE_VERSION == JUCE_VERSION, "the table row must be the one of the JUCE compiled here");

    struct Expected
    {
        const char* category;
        Tuid id;
        const char* subCategories;
    };
    // The index is the class's place in the factory, so the order counts. With a class count of 2
    // the loop below stops before the third row; the IDs differ in their second word alone.
    const Expected classes[] = { { kVstAudioEffectClass, classId (0xABCDEF01u, 0x9182FAEBu), "Fx|Distortion" },
                                 { kVstComponentControllerClass, classId (0xABCDEF01u, 0x1234ABCDu), "Fx|Distortion" },
                                 { "Plugin Compatibility Class", classId (0xABCDEF01u, 0xC0DEF00Du), "" } };
    ASSERT_EQ (module.factory->countClasses(), wrapperExpectations.vst3ClassCount) << "JUCE " << wrapperExpectations.juceRelease;

    for (int i = 0; i < wrapperExpectations.vst3ClassCount; ++i)
    {
        SCOPED_TRACE (classes[i].category);
        // Cleared for each class, so that nothing left from the one before can satisfy a check.
        PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
        EXPECT_STREQ (info.category, classes[i].category);
        EXPECT_EQ (toTuid (info.cid), classes[i].id);
        EXPECT_STREQ (info.name, "Gallivant v2");
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_STREQ (info.subCategories, classes[i].subCategories);
        EXPECT_STREQ (info.vendor, "Quillwort");
        EXPECT_STREQ (info.version, "2.0.4");
        EXPECT_STREQ (info.sdkVersion, wrapperExpectations.vst3SdkVersion);
    }
    factory2->release();
}

TEST (Vst3Factory, CompatibilityClassDeclaresNoOlderPlugins)
{
    if (gallivant::wrapperExpectations.vst3ClassCount < 3)
        GTEST_SKIP() << "JUCE " << gallivant::wrapperExpectations.juceRelease << " registers no compatibility class";
#if GALLIVANT_SDK_HAS_COMPATIBILITY
    Module module { juce::File (GALLIVANT_VST3_BUNDLE) };
    ASSERT_NE (module.factory, nullptr);

    const auto cid = classId (0xABCDEF01u, 0xC0DEF00Du);
    TUID tuid {};
    std::memcpy (tuid, cid.data(), cid.size());
    void* object = nullptr;
    ASSERT_EQ (module.factory->createInstance (tuid, IPluginCompatibility::iid, &object), kResultOk);
    ASSERT_NE (object, nullptr);
    auto* compatibility = static_cast<IPluginCompatibility*> (object);

    // The stream must start empty: the JSON is the whole of what is written.
    MemoryStream stream;
    ASSERT_EQ (compatibility->getCompatibilityJSON (&stream), kResultOk);
    const juce::String json (stream.getData(), static_cast<size_t> (stream.getSize()));
    const auto parsed = juce::JSON::parse (json);
    // An empty text parses to a void value, not to an array, so a class that writes nothing fails
    // here; "[]" passes both checks.
    ASSERT_TRUE (parsed.isArray()) << json;
    EXPECT_EQ (parsed.size(), 0) << json;
    compatibility->release();
#else
    FAIL() << "the VST3 SDK of this JUCE has no IPluginCompatibility, but the table expects the class";
#endif
}

namespace
{
// A type of its own makes a separate suite, instantiated below for VST3 alone; tests under
// HostedPlugin itself run for LV2 as well.
class Vst3Plugin : public HostedPlugin
{
};
} // namespace

TEST_P (Vst3Plugin, KeepsItsOneProgramOutOfTheHostsProgramList)
{
    auto instance = create();
    ASSERT_NE (instance, nullptr);

    // JUCE hands out the native component through a visitor. The pointer stays null for a host
    // format other than VST3, and it is borrowed from the instance, so it is used while that lives
    // and not released here.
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
