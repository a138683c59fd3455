#pragma once

// What the LV2 entry's parts share: the DSP entry (Lv2Entry.cpp), the editor's
// descriptors (Lv2Ui.cpp, Lv2GtkUi.cpp) and the door to the processor
// (Lv2Parameters.cpp).

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstdint>

extern "C" const LV2_Descriptor* gallivant_lv2_module_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* gallivant_lv2_module_ui_descriptor (uint32_t index);

namespace gallivant::lv2
{
// The wrapper's ports: stereo audio in and out, the event input and output,
// latency, free-wheeling and enabled. The control ports, one per catalogue row
// in catalogue order, follow them (cmake/Lv2.cmake lists them in dsp.ttl).
constexpr uint32_t kWrapperPorts = 9;
constexpr uint32_t kFirstControlPort = kWrapperPorts;

struct Instance;

// The wrapper's own instance, and the processor inside it.
LV2_Handle wrapperHandle (const Instance&);
void* processorOf (const Instance&);

// The processor JUCE's factory made last on this thread.
void* processorMadeOnThisThread();

// A parameter by catalogue row, in real units; writing it is one gesture and
// clamps to the range. For the message thread.
float readParameter (void* processor, int row);
void writeParameter (void* processor, int row, float value);

// The editor as JUCE makes it, with the control ports kept in step with the
// parameters; and the same editor in a GTK 3 widget.
const LV2UI_Descriptor* editorDescriptor();
const LV2UI_Descriptor* gtkEditorDescriptor (const char* editorUri);
} // namespace gallivant::lv2
