#pragma once

#include <string>

namespace Steinberg { class IPluginFactory; }

namespace vst3probe
{

// A loaded VST3 module: the library, its entry/exit calls and its factory.
class Module
{
public:
    // Accepts a bundle folder (…/Name.vst3) or the binary inside it.
    explicit Module (const std::string& path);
    ~Module();

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    Steinberg::IPluginFactory* factory() const { return factory_; }
    const std::string& binaryPath() const { return binary_; }

private:
    std::string binary_;
    void* handle_ = nullptr;
    bool entered_ = false;
    Steinberg::IPluginFactory* factory_ = nullptr;
};

} // namespace vst3probe
