// Kept apart from the JUCE headers: <windows.h> and JUCE's own Windows headers
// do not mix well in one translation unit.
#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace quillwort::accessibility
{
bool systemReportsScreenReader()
{
#if defined(_WIN32)
    BOOL running = FALSE;
    return SystemParametersInfoW (SPI_GETSCREENREADER, 0, &running, 0) != 0 && running != FALSE;
#else
    // Neither macOS nor Linux has one switch for this.
    return false;
#endif
}
} // namespace quillwort::accessibility
