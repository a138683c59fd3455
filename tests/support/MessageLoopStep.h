#pragma once

// The framework's single message-loop step, for tests that drive the message
// thread themselves: JUCE_MODAL_LOOPS_PERMITTED=0 compiles out the public
// wrapper. Releases after 7.0.5 keep the function in juce::detail.
#include <juce_core/juce_core.h>

namespace juce
{
#if JUCE_VERSION > 0x070005
namespace detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
using detail::dispatchNextMessageOnSystemQueue;
#else
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
#endif
} // namespace juce
