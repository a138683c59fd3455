#include "engine/dsp/FastEngine.h"

#include <cstdlib>
#include <cstring>

namespace quillwort::fast
{
bool cpuHasAvx2() noexcept
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // Also false when the operating system does not save the wide registers.
    __builtin_cpu_init(); // may run before the runtime's own initialisation (static objects)
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

EnginePath supportedEnginePath (EnginePath requested) noexcept
{
    if (requested == EnginePath::Avx2 && ! cpuHasAvx2())
        return EnginePath::Baseline;
    return requested;
}

EnginePath defaultEnginePath() noexcept
{
    // Read once per SignalChain, on the thread that constructs it.
    if (const char* forced = std::getenv ("GALLIVANT_ENGINE"))
    {
        if (std::strcmp (forced, "baseline") == 0)
            return EnginePath::Baseline;
        if (std::strcmp (forced, "straightforward") == 0)
            return EnginePath::Straightforward;
    }
    return supportedEnginePath (EnginePath::Avx2);
}
} // namespace quillwort::fast
