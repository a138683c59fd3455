#pragma once

// Real files in a private place: a fresh folder for a test, and a HOME of its own.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <iterator>

namespace testsupport
{
/** A fresh folder under the system's temporary folder, removed with everything in it afterwards.
    The name is unique: tests run as parallel processes, and a free name found by one may be taken
    by another before it is created. */
struct TemporaryFolder
{
    explicit TemporaryFolder (const juce::String& prefix = "gallivant-test-")
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    const juce::File folder;
};

/** Points HOME at a fresh folder for the object's life (the framework reads it for "~", and
    programs started meanwhile inherit it), with the XDG folders that could lead elsewhere unset;
    everything comes back afterwards. */
class TemporaryHome
{
public:
    TemporaryHome()
    {
        for (auto& saved : variables)
            if (const char* value = std::getenv (saved.name))
                saved.previous = value, saved.wasSet = true;
        setenv ("HOME", home.folder.getFullPathName().toRawUTF8(), 1);
        for (size_t k = 1; k < std::size (variables); ++k)
            unsetenv (variables[k].name);
    }

    ~TemporaryHome()
    {
        for (const auto& saved : variables)
            if (saved.wasSet)
                setenv (saved.name, saved.previous.toRawUTF8(), 1);
            else
                unsetenv (saved.name);
    }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

    const juce::File& getFolder() const noexcept { return home.folder; }

private:
    struct Saved
    {
        const char* name;
        juce::String previous {};
        bool wasSet = false;
    };
    Saved variables[4] { { "HOME" }, { "XDG_CONFIG_HOME" }, { "XDG_CACHE_HOME" }, { "XDG_DATA_HOME" } };
    TemporaryFolder home { "gallivant-home-" };
};
} // namespace testsupport
