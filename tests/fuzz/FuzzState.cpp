// setStateInformation on arbitrary bytes: no crash, no sanitizer report, parameters in
// range, and what the processor then writes reads back to the same state.
#include "FuzzSupport.h"

namespace
{
fuzz::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new fuzz::Harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = harness->processor;
    processor.setStateInformation (data, (int) std::min<size_t> (size, 1 << 24));
    fuzz::checkParameters (processor);

    juce::MemoryBlock written;
    processor.getStateInformation (written);
    const auto values = fuzz::valuesOf (processor);
    const auto path = processor.presetManager.getCurrentPresetPath();

    processor.setStateInformation (written.getData(), (int) written.getSize());
    if (! fuzz::sameValues (processor, values) || processor.presetManager.getCurrentPresetPath() != path)
        fuzz::fail ("written state does not read back", path);

    harness->deliverMessages();
    return 0;
}
