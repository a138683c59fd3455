// The editor as JUCE's wrapper makes it, given the wrapper's own instance, with
// the control ports kept in step with the parameters. A host that keeps control
// ports (Audacity) runs a new instance with its ports' values when it applies
// the effect, so what the editor sets must reach those ports: each idle writes
// the parameters that changed to the host, and a port value the host sends is
// set on the parameter (Audacity sends its values when it opens the editor,
// without running the instance the editor shows).

#include "plugin/lv2/Lv2Entry.h"

#include "parameters/ParameterCatalogue.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>

#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace gallivant::lv2
{
namespace
{
constexpr int kControls = quillwort::kNumParameters;

const LV2UI_Descriptor* moduleUi()
{
    static const LV2UI_Descriptor* descriptor = gallivant_lv2_module_ui_descriptor (0);
    return descriptor;
}

template <typename Interface>
const Interface* moduleInterface (const char* uri)
{
    return moduleUi()->extension_data != nullptr ? static_cast<const Interface*> (moduleUi()->extension_data (uri)) : nullptr;
}

struct Editor
{
    LV2UI_Handle inner = nullptr;
    void* processor = nullptr;
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    std::array<float, kControls> written {}; // what the host's ports hold, as far as this editor knows

    void writeChangedParameters()
    {
        if (processor == nullptr || write == nullptr)
            return;
        for (int row = 0; row < kControls; ++row)
        {
            const float value = readParameter (processor, row);
            auto& known = written[static_cast<size_t> (row)];
            if (value == known)
                continue;
            known = value;
            write (controller, kFirstControlPort + static_cast<uint32_t> (row), sizeof (float), 0, &value);
        }
    }
};

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char* bundle, LV2UI_Write_Function write,
                          LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    auto* self = new (std::nothrow) Editor;
    if (self == nullptr)
        return nullptr;

    // The host gives this entry's instance; the wrapper's editor takes the wrapper's.
    std::vector<LV2_Feature> copies;
    for (auto* f = features; f != nullptr && *f != nullptr; ++f)
    {
        copies.push_back (**f);
        if (std::strcmp ((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*f)->data != nullptr)
        {
            const auto& instance = *static_cast<const Instance*> ((*f)->data);
            copies.back().data = wrapperHandle (instance);
            self->processor = processorOf (instance);
        }
    }
    std::vector<const LV2_Feature*> pointers;
    for (auto& copy : copies)
        pointers.push_back (&copy);
    pointers.push_back (nullptr);

    self->inner = moduleUi()->instantiate (moduleUi(), pluginUri, bundle, write, controller, widget, pointers.data());
    if (self->inner == nullptr)
    {
        delete self;
        return nullptr;
    }
    self->write = write;
    self->controller = controller;
    for (int row = 0; row < kControls; ++row)
        self->written[static_cast<size_t> (row)] = readParameter (self->processor, row);
    return self;
}

void cleanup (LV2UI_Handle handle)
{
    auto* self = static_cast<Editor*> (handle);
    moduleUi()->cleanup (self->inner);
    delete self;
}

void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    auto* self = static_cast<Editor*> (handle);
    if (port >= kFirstControlPort && port < kFirstControlPort + kControls)
    {
        if (protocol != 0 || size != sizeof (float) || buffer == nullptr)
            return;
        float value;
        std::memcpy (&value, buffer, sizeof value);
        if (! std::isfinite (value))
            return;
        const int row = static_cast<int> (port - kFirstControlPort);
        self->written[static_cast<size_t> (row)] = value;
        writeParameter (self->processor, row, value);
        return;
    }
    if (moduleUi()->port_event != nullptr)
        moduleUi()->port_event (self->inner, port, size, protocol, buffer);
}

int idle (LV2UI_Handle handle)
{
    auto* self = static_cast<Editor*> (handle);
    const auto* inner = moduleInterface<LV2UI_Idle_Interface> (LV2_UI__idleInterface);
    const int closed = inner != nullptr ? inner->idle (self->inner) : 0;
    self->writeChangedParameters();
    return closed;
}

int resize (LV2UI_Feature_Handle handle, int width, int height)
{
    const auto* inner = moduleInterface<LV2UI_Resize> (LV2_UI__resize);
    return inner != nullptr ? inner->ui_resize (static_cast<Editor*> (handle)->inner, width, height) : 1;
}

uint32_t getOptions (LV2_Handle handle, LV2_Options_Option* options)
{
    const auto* inner = moduleInterface<LV2_Options_Interface> (LV2_OPTIONS__interface);
    return inner != nullptr ? inner->get (static_cast<Editor*> (handle)->inner, options) : static_cast<uint32_t> (LV2_OPTIONS_ERR_UNKNOWN);
}

uint32_t setOptions (LV2_Handle handle, const LV2_Options_Option* options)
{
    const auto* inner = moduleInterface<LV2_Options_Interface> (LV2_OPTIONS__interface);
    return inner != nullptr ? inner->set (static_cast<Editor*> (handle)->inner, options) : static_cast<uint32_t> (LV2_OPTIONS_ERR_UNKNOWN);
}

// The wrapper's interfaces take its editor's handle; these take this one's.
const void* extensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface { idle };
    static const LV2UI_Resize resizeInterface { nullptr, resize };
    static const LV2_Options_Interface optionsInterface { getOptions, setOptions };
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resizeInterface;
    if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
        return &optionsInterface;
    return moduleUi()->extension_data != nullptr ? moduleUi()->extension_data (uri) : nullptr;
}
} // namespace

const LV2UI_Descriptor* editorDescriptor()
{
    if (moduleUi() == nullptr)
        return nullptr;
    static const LV2UI_Descriptor descriptor { moduleUi()->URI, instantiate, cleanup, portEvent, extensionData };
    return &descriptor;
}
} // namespace gallivant::lv2
