/*
 * Turns a plug-in path into a loaded library, its entry call and its factory pointer. The
 * constructor resolves a bundle folder to the binary for this platform, loads it, runs the entry
 * function and only then asks for the factory, throwing at the first step that fails. The
 * destructor goes the other way: factory, exit function, library. Small wrappers with the same
 * names on Windows and elsewhere keep the platform calls out of most of the class.
 */
#include "Module.h"

#include "pluginterfaces/base/ipluginbase.h"

#include <stdexcept>
#include <sys/stat.h>

#ifdef _WIN32
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

namespace vst3probe
{

namespace
{
// The bundle folder of this host's own architecture: a host loads only binaries built like itself.
#if defined(__aarch64__)
const char* const linuxArchitecture = "aarch64";
#else
const char* const linuxArchitecture = "x86_64";
#endif

bool isDirectory (const std::string& path)
{
    struct stat st {};
    return stat (path.c_str(), &st) == 0 && (st.st_mode & S_IFDIR) != 0;
}

// Strips trailing separators first, so "/plugs/Gain.vst3/" gives "Gain" and not an empty name.
// Only the last dot cuts, so "My.Synth.vst3" gives "My.Synth".
std::string stem (const std::string& bundle)
{
    auto name = bundle;
    while (! name.empty() && (name.back() == '/' || name.back() == '\\'))
        name.pop_back();
    if (auto slash = name.find_last_of ("/\\"); slash != std::string::npos)
        name = name.substr (slash + 1);
    if (auto dot = name.rfind ('.'); dot != std::string::npos)
        name = name.substr (0, dot);
    return name;
}

// A path that is not a directory, including one that does not exist, is returned as it stands, so
// a wrong path shows up as a load error. On x86_64 Linux the folder "Gain.vst3" becomes
// "Gain.vst3/Contents/x86_64-linux/Gain.so".
std::string resolveBinary (const std::string& path)
{
    if (! isDirectory (path))
        return path;

   #ifdef _WIN32
    return path + "/Contents/x86_64-win/" + stem (path) + ".vst3";
   #else
    return path + "/Contents/" + linuxArchitecture + "-linux/" + stem (path) + ".so";
   #endif
}

#ifdef _WIN32
std::wstring widen (const std::string& s)
{
    // With length -1 the count includes the terminating zero, which is cut off again below; a
    // count of 0 means failure and gives an empty string.
    const auto n = MultiByteToWideChar (CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w (static_cast<size_t> (n), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, s.c_str(), -1, w.data(), n);
    w.resize (static_cast<size_t> (n > 0 ? n - 1 : 0));
    return w;
}

void* openLibrary (const std::string& path)       { return LoadLibraryW (widen (path).c_str()); }
void* symbol (void* lib, const char* name)         { return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (lib), name)); }
void closeLibrary (void* lib)                      { FreeLibrary (static_cast<HMODULE> (lib)); }
std::string lastError()                            { return "error " + std::to_string (GetLastError()); }
#else
// RTLD_NOW makes unresolved symbols fail here instead of during a later call, and RTLD_LOCAL keeps
// the plug-in's symbols out of the lookup for other libraries.
void* openLibrary (const std::string& path)       { return dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void* symbol (void* lib, const char* name)         { return dlsym (lib, name); }
void closeLibrary (void* lib)                      { dlclose (lib); }
// dlerror clears its message when read, so this has to be called once, directly after the failing
// call.
std::string lastError()                            { const char* e = dlerror(); return e != nullptr ? e : "unknown error"; }
#endif

template <typename Fn>
Fn function (void* lib, const char* name)
{
    return reinterpret_cast<Fn> (symbol (lib, name));
}
} // namespace

Module::Module (const std::string& path)
    : binary_ (resolveBinary (path))
{
    handle_ = openLibrary (binary_);
    if (handle_ == nullptr)
        throw std::runtime_error ("cannot load " + binary_ + ": " + lastError());

   #ifdef _WIN32
    using EntryFn = bool (*)();
    if (auto entry = function<EntryFn> (handle_, "InitDll"))
        entered_ = entry();
    else
        throw std::runtime_error ("InitDll is not exported");
   #else
    using EntryFn = bool (*) (void*);
    if (auto entry = function<EntryFn> (handle_, "ModuleEntry"))
        entered_ = entry (handle_);
    else
        throw std::runtime_error ("ModuleEntry is not exported");
   #endif

    if (! entered_)
        throw std::runtime_error ("the module's entry function failed");

    using FactoryFn = Steinberg::IPluginFactory* (PLUGIN_API*)();
    auto getFactory = function<FactoryFn> (handle_, "GetPluginFactory");
    if (getFactory == nullptr)
        throw std::runtime_error ("GetPluginFactory is not exported");

    factory_ = getFactory();
    if (factory_ == nullptr)
        throw std::runtime_error ("GetPluginFactory returned no factory");
}

Module::~Module()
{
    // The factory's code lives in the library, so it is released before the exit function runs and
    // the library is unloaded.
    if (factory_ != nullptr)
        factory_->release();

    if (handle_ == nullptr)
        return;

    // The exit function is called only to balance an entry call that succeeded.
    if (entered_)
    {
       #ifdef _WIN32
        if (auto exit = function<bool (*)()> (handle_, "ExitDll"))
            exit();
       #else
        if (auto exit = function<bool (*)()> (handle_, "ModuleExit"))
            exit();
       #endif
    }

    closeLibrary (handle_);
}

} // namespace vst3probe
